# A configure-only toolchain for a machine this one cannot link for: clang
# compiles for VORN_TEST_TARGET (a clang --target triple, given with
# -DVORN_TEST_TARGET=... and VORN_TEST_SYSTEM, the CMAKE_SYSTEM_NAME), and
# every check CMake makes compiles without linking, since neither the
# target's libraries nor its linker are here. It writes the build files;
# nothing is built with it.
set(CMAKE_SYSTEM_NAME ${VORN_TEST_SYSTEM})
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${VORN_TEST_TARGET}")
set(VORN_CLANG_TARGET ${VORN_TEST_TARGET})
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ClangTarget.cmake)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The archive tools of the build machine do for archives that no one links.
find_program(VORN_TEST_AR NAMES llvm-ar llvm-ar-14 llvm-ar-15 ar REQUIRED)
set(CMAKE_AR ${VORN_TEST_AR} CACHE FILEPATH "")
set(CMAKE_RANLIB true CACHE FILEPATH "")
if(VORN_TEST_SYSTEM STREQUAL Windows)
  find_program(VORN_TEST_RC NAMES llvm-rc llvm-rc-14 llvm-rc-15 REQUIRED)
  find_program(VORN_TEST_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 REQUIRED)
  set(CMAKE_RC_COMPILER ${VORN_TEST_RC})
  set(CMAKE_DLLTOOL ${VORN_TEST_DLLTOOL})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
