# Links SOURCE with the C compiler CC (for TARGET when set) against
# libVORN_Utils.a in LIBRARY_DIR, nothing else, as LINK (default: the compiler's
# default program; static: -static), with the header's define for a
# library that is not a DLL, then runs PROGRAM (under RUN when set).
set(flags)
if(TARGET)
  list(APPEND flags --target=${TARGET})
endif()
if(LINK STREQUAL "static")
  list(APPEND flags -static)
endif()
execute_process(
  COMMAND ${CC} ${flags} -DVORN_UTILS_NO_DLLIMPORT -I${INCLUDE_DIR} ${SOURCE} -L${LIBRARY_DIR} -lVORN_Utils -o ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a C host does not link with ${CC} and -lVORN_Utils alone")
endif()
execute_process(COMMAND ${RUN} ${PROGRAM} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C host failed: ${status}")
endif()
