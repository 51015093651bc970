# Cross build for IBM Z Linux (s390x, big-endian) with clang; programs run
# under qemu-s390x. See cmake/LinuxCross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VORN_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
