# What the Linux cross toolchain files share; they set CMAKE_SYSTEM_PROCESSOR
# and VORN_CROSS_TRIPLE (aarch64-linux-gnu, s390x-linux-gnu) first.
#
# clang builds for the target with --target=<triple>, against Debian's
# cross libraries (libstdc++-12-dev-<arch>-cross, libc6-dev-<arch>-cross),
# which live in /usr/<triple>, and links with the target's binutils
# (binutils-<triple>). Debian's cross gcc would work as well, but it cannot
# be installed beside gcc-multilib, which the 32-bit builds need.
set(CMAKE_SYSTEM_NAME Linux)

set(VORN_CLANG_TARGET ${VORN_CROSS_TRIPLE})
include(${CMAKE_CURRENT_LIST_DIR}/ClangTarget.cmake)
foreach(tool AR RANLIB NM OBJDUMP OBJCOPY STRIP READELF)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/${VORN_CROSS_TRIPLE}-${name} CACHE FILEPATH "")
endforeach()

# Libraries, headers and packages come from the target's tree only. The
# vorn tool's two libraries are headers alone, with nothing of a machine in
# them: tools/vorn looks for them on the build machine too.
set(VORN_CROSS_SYSROOT /usr/${VORN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${VORN_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, gtest_discover_tests and try_run start the target's programs under
# qemu-user, which loads their libraries from the target's tree.
find_program(VORN_CROSS_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_CROSS_QEMU} -L ${VORN_CROSS_SYSROOT})
