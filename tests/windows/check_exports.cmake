# Reads the export and import tables of DLL with OBJDUMP (objdump -p) and
# compares them with the thirteen exports, their ordinals, and the system
# DLLs that a host has.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REPLACE "\n" ";" lines "${out}")

set(base)
set(in_names OFF)
set(exports)
set(imports)
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table -- Ordinal Base ([0-9]+)")
    set(base ${CMAKE_MATCH_1})
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names ON)
  elseif(in_names AND line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${ordinal}:${CMAKE_MATCH_2}")
  elseif(in_names)
    set(in_names OFF)
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(expected
  1:VORN_GetCommand 2:VORN_GetExpression 3:VORN_GetToken 4:VORN_Base64Encode
  5:VORN_Base64Decode 6:VORN_Base64FreeMem 7:VORN_AddCommand 8:VORN_AddToken
  9:VORN_GetSyntaxStr 10:VORN_SyntaxFreeMem 11:VORN_GetContent
  12:VORN_AddContent 13:VORN_SetContent)
list(SORT exports)
list(SORT expected)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exported: ${exports}\nexpected: ${expected}")
endif()

string(TOLOWER "${imports}" imports)
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll")
  message(FATAL_ERROR "imports ${imports}; a host has only kernel32.dll and msvcrt.dll")
endif()
message(STATUS "thirteen exports at ordinals 1 to 13; imports kernel32.dll and msvcrt.dll")
