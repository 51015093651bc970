# Cross build for 64-bit Arm Linux (aarch64, little-endian) with clang;
# programs run under qemu-aarch64. See cmake/LinuxCross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORN_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
