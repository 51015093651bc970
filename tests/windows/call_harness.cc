/*
 * Enters a function from assembly under controlled register and stack state and reports what the
 * call changed. On 32-bit x86, the stub aligns ESP down to 16 bytes and pads it so that ESP modulo
 * 16 equals offset after the pushes: with offset 4 and two arguments, 4 + 8 = 12 gives 4 bytes of
 * padding. It then resets ESP from EBP, so it returns correctly whether or not the callee popped
 * its arguments. On x64, the stub saves its own caller's registers, loads the record's values,
 * calls, writes the results back and restores the saved ones. Neither touches the result register
 * after the call.
 */
#include "call_harness.h"

#if defined(__i386__)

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

#elif defined(__x86_64__)

// Entry: RCX fn, RDX args, R8 record. Frame below RBP: the seven saved
// registers (RBP-56 .. RBP-8), the record's address at RBP-72, the caller's
// XMM6..XMM15 at RBP-240 .. RBP-81, and the call area at RBP-288 = RSP at
// the call (16-byte aligned): 32 bytes of home area, then args[4], args[5].
asm(R"(
    .text
    .p2align 4
    .globl VornCallKeeping
    .def VornCallKeeping; .scl 2; .type 32; .endef
VornCallKeeping:
    pushq %rbp
    movq  %rsp, %rbp
    pushq %rbx
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq  $232, %rsp
    movdqu %xmm6, -240(%rbp)
    movdqu %xmm7, -224(%rbp)
    movdqu %xmm8, -208(%rbp)
    movdqu %xmm9, -192(%rbp)
    movdqu %xmm10, -176(%rbp)
    movdqu %xmm11, -160(%rbp)
    movdqu %xmm12, -144(%rbp)
    movdqu %xmm13, -128(%rbp)
    movdqu %xmm14, -112(%rbp)
    movdqu %xmm15, -96(%rbp)
    movq  %r8, -72(%rbp)
    movq  %rcx, %r11
    movq  %rdx, %r10
    movq  32(%r10), %rax
    movq  %rax, 32(%rsp)
    movq  40(%r10), %rax
    movq  %rax, 40(%rsp)
    movq  0(%r8), %rbx
    movq  8(%r8), %rsi
    movq  16(%r8), %rdi
    movq  24(%r8), %r12
    movq  32(%r8), %r13
    movq  40(%r8), %r14
    movq  48(%r8), %r15
    movdqu 56(%r8), %xmm6
    movdqu 72(%r8), %xmm7
    movdqu 88(%r8), %xmm8
    movdqu 104(%r8), %xmm9
    movdqu 120(%r8), %xmm10
    movdqu 136(%r8), %xmm11
    movdqu 152(%r8), %xmm12
    movdqu 168(%r8), %xmm13
    movdqu 184(%r8), %xmm14
    movdqu 200(%r8), %xmm15
    movq  0(%r10), %rcx
    movq  8(%r10), %rdx
    movq  16(%r10), %r8
    movq  24(%r10), %r9
    call  *%r11
    movq  -72(%rbp), %r8
    movq  %rsp, %rcx
    leaq  -288(%rbp), %rdx
    subq  %rdx, %rcx
    movq  %rcx, 216(%r8)
    movq  %rbx, 0(%r8)
    movq  %rsi, 8(%r8)
    movq  %rdi, 16(%r8)
    movq  %r12, 24(%r8)
    movq  %r13, 32(%r8)
    movq  %r14, 40(%r8)
    movq  %r15, 48(%r8)
    movdqu %xmm6, 56(%r8)
    movdqu %xmm7, 72(%r8)
    movdqu %xmm8, 88(%r8)
    movdqu %xmm9, 104(%r8)
    movdqu %xmm10, 120(%r8)
    movdqu %xmm11, 136(%r8)
    movdqu %xmm12, 152(%r8)
    movdqu %xmm13, 168(%r8)
    movdqu %xmm14, 184(%r8)
    movdqu %xmm15, 200(%r8)
    movdqu -240(%rbp), %xmm6
    movdqu -224(%rbp), %xmm7
    movdqu -208(%rbp), %xmm8
    movdqu -192(%rbp), %xmm9
    movdqu -176(%rbp), %xmm10
    movdqu -160(%rbp), %xmm11
    movdqu -144(%rbp), %xmm12
    movdqu -128(%rbp), %xmm13
    movdqu -112(%rbp), %xmm14
    movdqu -96(%rbp), %xmm15
    leaq  -56(%rbp), %rsp
    popq  %r15
    popq  %r14
    popq  %r13
    popq  %r12
    popq  %rdi
    popq  %rsi
    popq  %rbx
    popq  %rbp
    ret

    .p2align 4
    .globl VornClobberR13AndXmm9
    .def VornClobberR13AndXmm9; .scl 2; .type 32; .endef
VornClobberR13AndXmm9:
    movq  $7, %rax
    movq  %rax, %r13
    pxor  %xmm9, %xmm9
    ret
)");

// The stub addresses the record by number: gpr takes 7 * 8 = 56 bytes, xmm takes 10 * 16 = 160 and
// so starts at 56, and rsp_change sits at 216, which makes 224. As 56 is not a multiple of 16, the
// XMM values are moved with movdqu; an aligned move would fault. The assertion sees the total size
// only, so swapping gpr and xmm would still compile while the stub read the wrong fields.
static_assert(sizeof(vorn::test_support::CallRecord) == 224, "the offsets in the assembly");

#endif
