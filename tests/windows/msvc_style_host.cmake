# Builds msvc_style_host.c as a Visual Studio user's host and runs it:
# clang for the MSVC target of ARCH (x86 or x64), lld-link with nothing but
# the object, LIB (VORN_Utils.lib) and a kernel32.lib written here from a
# three-line .def, then RUN (the Wine runner) on the program next to DLL.
if(ARCH STREQUAL x86)
  set(target i686-pc-windows-msvc)
  set(machine i386)
  set(kernel32 "ExitProcess@4\nGetStdHandle@4\nWriteFile@20\n")
else()
  set(target x86_64-pc-windows-msvc)
  set(machine i386:x86-64)
  set(kernel32 "ExitProcess\nGetStdHandle\nWriteFile\n")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n${kernel32}")
get_filename_component(dll_dir ${DLL} DIRECTORY)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nexited with ${rc}\n${out}${err}")
  endif()
  if(NOT "${out}${err}" STREQUAL "")
    message(STATUS "${out}${err}")
  endif()
endfunction()

run(${DLLTOOL} -m ${machine} -k -d kernel32.def -l kernel32.lib)
run(${CLANG} --target=${target} -O2 -ffreestanding -Wall -Wextra -Werror
    -I${SOURCE_DIR}/include -c ${SOURCE_DIR}/tests/windows/msvc_style_host.c -o host.obj)
run(${LLD_LINK} host.obj ${LIB} kernel32.lib)
# Windows finds the DLL beside the program.
file(COPY ${DLL} DESTINATION ${WORK_DIR})
run(${RUN} ${WORK_DIR}/host.exe)
