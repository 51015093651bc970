# vorn_add_test_suites(TARGET [LABELS label...] [SUITE_LABELS suite label ...]
#                      [KERNEL_RUNS folder])
#
# Registers the GoogleTest program TARGET with ctest as one test per test
# suite, named <folder>.<suite>: the folder below tests/ of the file that
# defines the suite (syntax.ParserCalls, base64.Kernels/Base64Kernel,
# reliability.Concurrency). A failing test prints the whole suite's log;
# one case alone: the program with --gtest_filter. The suites are read from
# the program when ctest starts, after the build, as gtest_discover_tests
# does with DISCOVERY_MODE PRE_TEST, so a new suite needs no line here.
#
# Every test is labelled with LABELS and its folder; SUITE_LABELS adds a
# label to the suite named before it (Concurrency threads).
#
# KERNEL_RUNS base64: the suites of that folder run once more under each
# Base64 kernel the machine has (the rows of the suites instantiated with
# VORN_INSTANTIATE_KERNEL_TESTS, which run every kernel themselves and are
# left out), as base64.under_<kernel>, with VORN_TEST_KERNEL=<kernel> in the
# environment (tests/base64/kernels_test.cc).
function(vorn_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KERNEL_RUNS" "LABELS;SUITE_LABELS")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(emulator)
  if(CMAKE_CROSSCOMPILING)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  file(GENERATE OUTPUT ${ctest_file} CONTENT
"set(vorn_suites_target [==[${target}]==])
set(vorn_suites_program [==[$<TARGET_FILE:${target}>]==])
set(vorn_suites_emulator [==[${emulator}]==])
set(vorn_suites_tests_dir [==[${PROJECT_SOURCE_DIR}/tests]==])
set(vorn_suites_labels [==[${arg_LABELS}]==])
set(vorn_suites_suite_labels [==[${arg_SUITE_LABELS}]==])
set(vorn_suites_kernel_runs [==[${arg_KERNEL_RUNS}]==])
set(vorn_suites_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_list.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/tests/test_suites_list.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()

# vorn_label_other_tests(LABEL): the tests added so far in this directory
# that have no label get LABEL.
function(vorn_label_other_tests label)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      set_tests_properties(${test} PROPERTIES LABELS ${label})
    endif()
  endforeach()
endfunction()
