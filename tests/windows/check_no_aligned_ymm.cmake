# GCC does not realign the stack for 32-byte values on 32-bit Windows, so an
# aligned AVX load or store of a spilled ymm register may fault in a host's
# thread. The DLL must hold none: disassemble it and look.
execute_process(COMMAND ${OBJDUMP} -d ${DLL} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(REGEX MATCHALL "[^\n]*vmov(dqa|aps|apd)[^\n]*%ymm[^\n]*" aligned "${out}")
list(LENGTH aligned count)
if(count GREATER 0)
  list(GET aligned 0 first)
  message(FATAL_ERROR "${count} aligned ymm moves in ${DLL}, the first:\n${first}")
endif()
string(REGEX MATCHALL "%ymm" any "${out}")
list(LENGTH any ymm)
message(STATUS "no aligned ymm moves (${ymm} ymm operands in all)")
