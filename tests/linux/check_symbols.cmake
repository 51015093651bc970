# Lists the defined dynamic symbols of LIBRARY and compares them with the
# thirteen exports.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
set(expected
  VORN_AddCommand VORN_AddContent VORN_AddToken VORN_Base64Decode
  VORN_Base64Encode VORN_Base64FreeMem VORN_GetCommand VORN_GetContent
  VORN_GetExpression VORN_GetSyntaxStr VORN_GetToken VORN_SetContent
  VORN_SyntaxFreeMem)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
message(STATUS "exactly the thirteen exports")
