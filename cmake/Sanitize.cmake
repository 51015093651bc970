# VORN_SANITIZE=address,undefined or thread: every target of this project,
# GoogleTest included, is compiled and linked with those sanitizers, and
# any report stops the program. Through the INTERFACE target vorn_sanitize,
# which every target created after this file links (link_libraries applies
# to this directory and those below it, never to an enclosing project).
#
# With VORN_FUZZ_ENGINE (fuzz/CMakeLists.txt) the code is also instrumented
# for libFuzzer's coverage, so that the fuzz targets see the library's
# branches.
add_library(vorn_sanitize INTERFACE)
if(VORN_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "VORN_SANITIZE needs GCC or Clang")
  endif()
  string(REPLACE ";" "," vorn_sanitizers "${VORN_SANITIZE}")
  target_compile_options(vorn_sanitize INTERFACE
    -fsanitize=${vorn_sanitizers} -fno-omit-frame-pointer)
  if(NOT vorn_sanitizers STREQUAL "thread")
    target_compile_options(vorn_sanitize INTERFACE -fno-sanitize-recover=all)
  endif()
  # A report needs the line tables alone; the full debug information of
  # RelWithDebInfo makes these builds a fifth slower.
  target_compile_options(vorn_sanitize INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_link_options(vorn_sanitize INTERFACE -fsanitize=${vorn_sanitizers})
endif()
if(VORN_FUZZ_ENGINE)
  target_compile_options(vorn_sanitize INTERFACE -fsanitize=fuzzer-no-link)
endif()
link_libraries($<BUILD_INTERFACE:vorn_sanitize>)
