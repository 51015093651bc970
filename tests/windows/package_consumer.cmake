# Builds tests/windows/package_consumer, a Visual Studio user's CMake
# project, with clang-cl and lld-link for ARCH (x86 with /SAFESEH, or x64)
# against the package in TREE (an installed or unzipped tree, given as
# CMAKE_PREFIX_PATH), and runs the host with RUN (the Wine runner for that
# width). With OTHER_ARCH set, a consumer of that width must be refused,
# the tree having none. WORK_DIR is this test's own; GENERATOR is CMake's;
# DLLTOOL is llvm-dlltool; SOURCE_DIR the source tree. With INSTALL_FROM
# (a build tree), that build is installed into TREE first.
set(toolchain ${SOURCE_DIR}/tests/windows/clang-cl-toolchain.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
if(INSTALL_FROM)
  file(REMOVE_RECURSE ${TREE})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${TREE}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install ${INSTALL_FROM} failed:\n${err}")
  endif()
endif()

# No Windows SDK here: kernel32.lib for the three functions the host calls.
function(write_kernel32 arch out)
  if(arch STREQUAL x86)
    set(machine i386)
    set(names "ExitProcess@4\nGetStdHandle@4\nWriteFile@20\n")
  else()
    set(machine i386:x86-64)
    set(names "ExitProcess\nGetStdHandle\nWriteFile\n")
  endif()
  file(WRITE ${WORK_DIR}/kernel32-${arch}.def "LIBRARY kernel32.dll\nEXPORTS\n${names}")
  execute_process(COMMAND ${DLLTOOL} -m ${machine} -k -d kernel32-${arch}.def
                          -l kernel32-${arch}.lib
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "llvm-dlltool could not write kernel32.lib for ${arch}")
  endif()
  set(${out} ${WORK_DIR}/kernel32-${arch}.lib PARENT_SCOPE)
endfunction()

function(configure arch result_var output_var)
  write_kernel32(${arch} kernel32)
  execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR}
      -S ${SOURCE_DIR}/tests/windows/package_consumer -B ${WORK_DIR}/${arch}
      -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DVORN_CONSUMER_ARCH=${arch}
      -DVORN_KERNEL32_LIB=${kernel32} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_PREFIX_PATH=${TREE}
      -DVORN_HOST_SOURCE=${SOURCE_DIR}/tests/windows/msvc_style_host.c
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${rc} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

configure(${ARCH} rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the ${ARCH} consumer failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/${ARCH}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the ${ARCH} consumer failed:\n${out}${err}")
endif()
# $<TARGET_RUNTIME_DLLS> put the package's DLL of that width beside it.
file(SHA256 ${WORK_DIR}/${ARCH}/VORN_Utils.dll copied)
file(SHA256 ${TREE}/bin/${ARCH}/VORN_Utils.dll packed)
if(NOT copied STREQUAL packed)
  message(FATAL_ERROR "the DLL beside the ${ARCH} consumer is not ${TREE}/bin/${ARCH}'s")
endif()
execute_process(COMMAND ${RUN} ${WORK_DIR}/${ARCH}/host.exe
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the ${ARCH} consumer exited with ${rc}:\n${out}${err}")
endif()
message(STATUS "${ARCH} consumer: ${out}")

if(OTHER_ARCH)
  configure(${OTHER_ARCH} rc out)
  if(rc EQUAL 0 OR NOT out MATCHES "no ${OTHER_ARCH} library in this tree")
    message(FATAL_ERROR "a ${OTHER_ARCH} consumer of a tree without ${OTHER_ARCH} was not "
                        "refused as such:\n${out}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
