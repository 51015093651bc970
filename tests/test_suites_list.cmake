# Included by ctest for each program registered with vorn_add_test_suites
# (tests/test_suites.cmake), with the vorn_suites_* variables set: reads
# the program's suites (again only when the program is newer than the list
# made from them) and adds their tests.
if(NOT EXISTS "${vorn_suites_program}")
  add_test(${vorn_suites_target}_NOT_BUILT ${vorn_suites_target}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${vorn_suites_list}" OR "${vorn_suites_program}" IS_NEWER_THAN "${vorn_suites_list}")
  # A path relative to the working directory means the same file to a
  # Windows program under Wine.
  get_filename_component(list_dir "${vorn_suites_list}" DIRECTORY)
  get_filename_component(json_name "${vorn_suites_list}.json" NAME)
  set(json "${list_dir}/${json_name}")
  file(REMOVE "${json}")
  execute_process(
    COMMAND ${vorn_suites_emulator} "${vorn_suites_program}" --gtest_list_tests
            "--gtest_output=json:${json_name}"
    WORKING_DIRECTORY "${list_dir}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 300)
  if(NOT result EQUAL 0 OR NOT EXISTS "${json}")
    message(FATAL_ERROR "${vorn_suites_program} did not list its tests (${result}):\n${output}")
  endif()
  file(READ "${json}" listing)

  set(command "")
  foreach(word IN LISTS vorn_suites_emulator ITEMS "${vorn_suites_program}")
    string(APPEND command " [==[${word}]==]")
  endforeach()
  set(code "")
  set(kernels "")
  set(kernel_suites "")
  string(JSON suite_count LENGTH "${listing}" testsuites)
  math(EXPR last "${suite_count} - 1")
  foreach(i RANGE ${last})
    string(JSON suite GET "${listing}" testsuites ${i} name)
    string(JSON file GET "${listing}" testsuites ${i} testsuite 0 file)
    # The folder below tests/ of the suite's file.
    set(folder ${vorn_suites_target})
    string(LENGTH "${vorn_suites_tests_dir}/" prefix_length)
    string(SUBSTRING "${file}" 0 ${prefix_length} file_prefix)
    if(file_prefix STREQUAL "${vorn_suites_tests_dir}/")
      string(SUBSTRING "${file}" ${prefix_length} -1 relative)
      string(REGEX REPLACE "/.*" "" folder "${relative}")
    endif()

    set(labels ${vorn_suites_labels} ${folder})
    set(pairs ${vorn_suites_suite_labels})
    while(pairs)
      list(POP_FRONT pairs labelled label)
      if(labelled STREQUAL suite)
        list(APPEND labels ${label})
      endif()
    endwhile()

    set(name "${folder}.${suite}")
    string(APPEND code
      "add_test([==[${name}]==]${command} [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==])\n")

    # The kernel rows name their kernel last (KernelParamName).
    if(suite MATCHES "^Kernels/")
      string(JSON test_count LENGTH "${listing}" testsuites ${i} testsuite)
      math(EXPR last_test "${test_count} - 1")
      foreach(t RANGE ${last_test})
        string(JSON test GET "${listing}" testsuites ${i} testsuite ${t} name)
        string(REGEX REPLACE ".*/" "" kernel "${test}")
        list(APPEND kernels ${kernel})
      endforeach()
    elseif(folder STREQUAL vorn_suites_kernel_runs)
      list(APPEND kernel_suites "${suite}.*")
    endif()
  endforeach()

  list(REMOVE_DUPLICATES kernels)
  if(kernel_suites)
    string(REPLACE ";" ":" filter "${kernel_suites}")
    foreach(kernel IN LISTS kernels)
      set(name "${vorn_suites_kernel_runs}.under_${kernel}")
      string(APPEND code
        "add_test([==[${name}]==]${command} [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES"
        " ENVIRONMENT [==[VORN_TEST_KERNEL=${kernel}]==]"
        " LABELS [==[${vorn_suites_labels};${vorn_suites_kernel_runs}]==])\n")
    endforeach()
  endif()
  file(WRITE "${vorn_suites_list}" "${code}")
endif()
include("${vorn_suites_list}")
