# An aligned AVX move (vmovdqa, vmovaps, vmovapd, and AVX-512's vmovdqa32 and
# vmovdqa64) of a ymm or zmm register faults unless its address is a
# multiple of 32 or 64, and on the stack nothing promises
# that: x64 Windows aligns it to 16 and GCC does not realign a frame there;
# on x86 only a function that realigns its own frame has it. The DLL must
# hold no such move: disassemble it and look.
execute_process(COMMAND ${OBJDUMP} -d ${DLL} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(REGEX MATCHALL "[^\n]*vmov(dqa|aps|apd)[^\n]*%[yz]mm[^\n]*" aligned "${out}")
list(LENGTH aligned count)
if(count GREATER 0)
  list(GET aligned 0 first)
  message(FATAL_ERROR "${count} aligned ymm or zmm moves in ${DLL}, the first:\n${first}")
endif()
string(REGEX MATCHALL "%[yz]mm" any "${out}")
list(LENGTH any ymm)
message(STATUS "no aligned ymm or zmm moves (${ymm} ymm and zmm operands in all)")
