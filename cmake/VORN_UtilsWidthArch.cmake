# Sets _vorn_arch to the folder of the consumer's architecture in a
# Windows tree that holds several: x86, x64 or arm64. The compiler's
# architecture where CMake knows it (Visual Studio, clang-cl), else the
# target processor; the pointer size tells x86 apart.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_vorn_arch x86)
else()
  set(_vorn_arch "${CMAKE_C_COMPILER_ARCHITECTURE_ID}${CMAKE_CXX_COMPILER_ARCHITECTURE_ID}")
  if(NOT _vorn_arch)
    set(_vorn_arch "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  if(_vorn_arch MATCHES "^(ARM64|arm64|aarch64|AARCH64)")
    set(_vorn_arch arm64)
  else()
    set(_vorn_arch x64)
  endif()
endif()
