#include "call_harness.h"

// cdecl entry: [ebp+8] fn, [ebp+12] args, [ebp+16] count, [ebp+20] offset,
// [ebp+24] record. EBX keeps ESP from before the pushes across the call.
asm(R"(
    .text
    .p2align 4
    .globl _VornCallMeasured
    .def _VornCallMeasured; .scl 2; .type 32; .endef
_VornCallMeasured:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    movl  20(%ebp), %eax
    andl  $-16, %esp
    leal  (%eax,%ecx,4), %eax
    negl  %eax
    andl  $15, %eax
    subl  %eax, %esp
    movl  %esp, %ebx
    jecxz 2f
1:  pushl -4(%esi,%ecx,4)
    loop  1b
2:  movl  24(%ebp), %edi
    movl  %esp, 4(%edi)
    call  *8(%ebp)
    movl  %edi, %ecx
    movl  24(%ebp), %edi
    movl  %ecx, 12(%edi)
    movl  %esi, 8(%edi)
    movl  %esp, %edx
    subl  %ebx, %edx
    movl  %edx, (%edi)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");
