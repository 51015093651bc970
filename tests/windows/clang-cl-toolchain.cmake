# clang-cl and lld-link for the MSVC target of VORN_CONSUMER_ARCH (x86 or
# x64), driven by CMake as Visual Studio's compiler and linker are, on a
# machine that has neither the Windows SDK nor the MSVC runtime. Programs
# are therefore built without both: no default libraries (/Zl), no
# security cookie (/GS-), and kernel32.lib alone, written by the test from
# a .def and given as VORN_KERNEL32_LIB. CMake's own check of the compiler
# builds a static library, which needs no runtime. On x86 the linker runs
# with /SAFESEH, as Visual Studio's Release builds do.
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-14 clang-cl-15 REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 lld-link-15 REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib llvm-lib-14 llvm-lib-15 REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14 llvm-mt-15)
if(VORN_CONSUMER_ARCH STREQUAL x86)
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(vorn_target i686-pc-windows-msvc)
  set(CMAKE_EXE_LINKER_FLAGS_INIT /SAFESEH)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(vorn_target x86_64-pc-windows-msvc)
endif()
# CMake 3.25 passes no CMAKE_C_COMPILER_TARGET to clang-cl: the target is
# a flag of its own.
set(CMAKE_C_FLAGS_INIT "--target=${vorn_target} /GS- /Zl")
set(CMAKE_C_STANDARD_LIBRARIES "${VORN_KERNEL32_LIB}" CACHE STRING "" FORCE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
