# Makes the Windows zip of BUILD_DIR (a build configured with
# VORN_PACKAGE_WITH, the other width's build) and checks what it holds:
# both DLLs, each of its own width and the very file its build made, the
# import libraries and .def of each, the CMake package of each and the one
# at the top that picks the width, the header, the README, every file of
# SOURCE_DIR's docs/ and bindings/ (the bindings' tests left out, the VBA
# module with CR LF), the examples; and nothing else (no test program, no
# GoogleTest library).
set(work ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}${err}")
endif()
file(GLOB zips ${work}/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip in ${work}, found: ${zips}")
endif()
get_filename_component(zip_name ${zips} NAME)
string(REGEX REPLACE "\\.zip$" "" top ${zip_name})
if(NOT top MATCHES "^VORN_Utils-[0-9.]+-windows$")
  message(FATAL_ERROR "${zip_name}: not VORN_Utils-<version>-windows.zip")
endif()
file(MAKE_DIRECTORY ${work}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips}
  WORKING_DIRECTORY ${work}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zips}")
endif()
set(root ${work}/unpacked/${top})
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)

set(required README.md include/VORN_Utils.h examples/c/typical_exchange.c
  examples/cpp/typical_exchange.cpp cmake/VORN_UtilsConfig.cmake
  cmake/VORN_UtilsConfigVersion.cmake cmake/VORN_UtilsWidthArch.cmake)
foreach(arch x86 x64)
  list(APPEND required bin/${arch}/VORN_Utils.dll lib/${arch}/VORN_Utils.lib
    lib/${arch}/libVORN_Utils.dll.a lib/${arch}/VORN_Utils.def
    lib/${arch}/cmake/VORN_Utils/VORN_UtilsConfig.cmake lib/${arch}/pkgconfig/VORN_Utils.pc)
endforeach()
foreach(dir docs bindings)
  file(GLOB_RECURSE source_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*)
  list(FILTER source_files EXCLUDE REGEX "(__pycache__/|/node_modules/|\\.pyc$|/tests/|\\.gitignore$)")
  list(APPEND required ${source_files})
endforeach()
set(missing ${required})
list(REMOVE_ITEM missing ${files})
if(missing)
  message(FATAL_ERROR "missing from ${zip_name}: ${missing}")
endif()

# Beyond those, only the rest of the CMake package and the examples' folder.
set(extra ${files})
list(REMOVE_ITEM extra ${required})
list(FILTER extra EXCLUDE REGEX "^lib/x(86|64)/cmake/VORN_Utils/[^/]+\\.cmake$")
list(FILTER extra EXCLUDE REGEX "^examples/")
if(extra)
  message(FATAL_ERROR "not expected in ${zip_name}: ${extra}")
endif()

# The VBA editor needs CR LF: the zip keeps the checkout's line endings.
# Read as hex: the text itself would come without its CRs. In an ASCII
# file "0d" and "0a" can only be whole bytes.
file(READ ${root}/bindings/vba/VornUtils.bas bas HEX)
string(REPLACE "0d0a" "" bas "${bas}")
if(bas MATCHES "0a|0d")
  message(FATAL_ERROR "bindings/vba/VornUtils.bas in ${zip_name} has lines without CR LF")
endif()

# Each DLL is of its width (the machine field of its PE header) and is the
# file its build made.
foreach(arch_machine x86:4c01 x64:6486)
  string(REPLACE ":" ";" pair ${arch_machine})
  list(GET pair 0 arch)
  list(GET pair 1 machine)
  set(dll ${root}/bin/${arch}/VORN_Utils.dll)
  file(READ ${dll} pe_offset OFFSET 60 LIMIT 4 HEX)
  string(SUBSTRING ${pe_offset} 0 2 b0)
  string(SUBSTRING ${pe_offset} 2 2 b1)
  math(EXPR at "0x${b1}${b0} + 4")
  file(READ ${dll} found OFFSET ${at} LIMIT 2 HEX)
  if(NOT found STREQUAL machine)
    message(FATAL_ERROR "bin/${arch}/VORN_Utils.dll has machine ${found}, not ${machine}")
  endif()
  file(SHA256 ${dll} packed)
  set(built_by "")
  foreach(build ${BUILD_DIR} ${OTHER_BUILD_DIR})
    file(SHA256 ${build}/bin/VORN_Utils.dll built)
    if(built STREQUAL packed)
      set(built_by ${build})
    endif()
  endforeach()
  if(NOT built_by)
    message(FATAL_ERROR "bin/${arch}/VORN_Utils.dll is neither build's DLL")
  endif()
endforeach()

# With RUN_x86 and RUN_x64 (the Wine runners), a Visual Studio user's
# project of each width finds the package with CMAKE_PREFIX_PATH at the
# unzipped folder, links and runs (package_consumer.cmake).
foreach(arch x86 x64)
  if(RUN_${arch})
    execute_process(COMMAND ${CMAKE_COMMAND} -DARCH=${arch} -DTREE=${root}
        -DWORK_DIR=${work}/consumer "-DRUN=${RUN_${arch}}" -DGENERATOR=${GENERATOR}
        -DDLLTOOL=${DLLTOOL} -DSOURCE_DIR=${SOURCE_DIR}
        -P ${CMAKE_CURRENT_LIST_DIR}/package_consumer.cmake
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the ${arch} consumer of ${zip_name}:\n${out}${err}")
    endif()
    message(STATUS "${zip_name}, ${arch} consumer: ${out}")
  endif()
endforeach()

list(LENGTH files count)
message(STATUS "${zip_name}: ${count} files, both DLLs in place")
file(REMOVE_RECURSE ${work})
