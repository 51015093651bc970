# Links SOURCE with the C compiler CC (for TARGET when set) against
# libVORN_Utils.a in LIBRARY_DIR, nothing else, as LINK (default: the compiler's
# default program; static: -static; rearchived: the default program, against
# the archive that AR makes again in WORK_DIR from the members it extracts),
# with the header's define for a library that is not a DLL, then runs
# PROGRAM (under RUN when set).
set(flags)
if(TARGET)
  list(APPEND flags --target=${TARGET})
endif()
if(LINK STREQUAL "static")
  list(APPEND flags -static)
elseif(LINK STREQUAL "rearchived")
  get_filename_component(archive ${LIBRARY_DIR}/libVORN_Utils.a ABSOLUTE)
  execute_process(COMMAND ${AR} t ${archive}
    OUTPUT_VARIABLE members RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${AR} t ${archive} failed")
  endif()
  string(REGEX REPLACE "\n$" "" members "${members}")
  string(REPLACE "\n" ";" members "${members}")
  set(seen)
  set(twice)
  foreach(member IN LISTS members)
    list(FIND seen ${member} at)
    if(at GREATER -1)
      list(APPEND twice ${member})
    endif()
    list(APPEND seen ${member})
  endforeach()
  if(twice)
    message(FATAL_ERROR "members of ${archive} that share a name, of which ar x keeps one: ${twice}")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR}/members ${WORK_DIR}/lib)
  execute_process(COMMAND ${AR} x ${archive} WORKING_DIRECTORY ${WORK_DIR}/members
    RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND ${AR} rcs ${WORK_DIR}/lib/libVORN_Utils.a ${members}
      WORKING_DIRECTORY ${WORK_DIR}/members RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${AR} x / ${AR} rcs failed to make the archive again")
  endif()
  set(LIBRARY_DIR ${WORK_DIR}/lib)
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
