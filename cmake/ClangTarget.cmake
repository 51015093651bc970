# The build machine's clang and clang++ as the compilers, for the clang
# --target triple VORN_CLANG_TARGET (set before including this file). The
# toolchain files that compile for another machine with clang share it.
find_program(VORN_CLANG NAMES clang clang-14 clang-15 REQUIRED)
find_program(VORN_CLANGXX NAMES clang++ clang++-14 clang++-15 REQUIRED)
set(CMAKE_C_COMPILER ${VORN_CLANG})
set(CMAKE_CXX_COMPILER ${VORN_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${VORN_CLANG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${VORN_CLANG_TARGET})
