# Checks how cmake/gtest_suites.cmake registers a test binary's suites with
# CTest, on the fixture binary engine/test_main/test_registration_fixture:
# CTest is run on a folder of its own that includes the registration, once
# with GTEST_FILTER exported (as a developer narrowing a run leaves it) and
# once without, and each suite must get its own result: passed, skipped
# (a skipped case, none failing) or failed (a failing case beside a
# skipped one); a value with an unbalanced bracket in the listing loses no
# suite listed after it, and the exported filter narrows neither run.
#
# cmake -DFIXTURE=<binary> -DSCRIPT=<gtest_suites.cmake> -DWORK=<folder>
#       -DCTEST=<ctest> -P gtest_suites_check.cmake

cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/CTestTestfile.cmake"
"set(BINARY [=[${FIXTURE}]=])
set(WORKDIR [=[${WORK}]=])
set(LIST_FILE [=[${WORK}/suites.cmake]=])
include([=[${SCRIPT}]=])
")

get_filename_component(fixture_name "${FIXTURE}" NAME)
set(expected
  "Passing|Passed"
  "SkipsOne|Skipped"
  "SkipsBesideFailure|Failed"
  "Values/Bracketed|Passed"
  "Values/ListedLast|Passed")

set(failures "")
# A fresh list; a fresh list written with the filter exported; that list
# read again by a run without it.
foreach(run "fresh|" "fresh|GTEST_FILTER=Passing.*" "kept|")
  string(REPLACE "|" ";" run "${run}")
  list(GET run 0 list_state)
  list(GET run 1 filter)
  if(list_state STREQUAL "fresh")
    file(REMOVE "${WORK}/suites.cmake")
  endif()
  if(filter STREQUAL "")
    execute_process(COMMAND "${CTEST}" --test-dir "${WORK}" -j 1
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE ignored)
    set(label "a run on the ${list_state} list")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "${filter}" "${CTEST}" --test-dir "${WORK}" -j 1
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE ignored)
    set(label "a run on the ${list_state} list with ${filter} exported")
  endif()
  foreach(entry IN LISTS expected)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 suite)
    list(GET parts 1 outcome)
    string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${fixture_name}.${suite}")
    if(outcome STREQUAL "Passed")
      set(pattern "${pattern} \\.+ +Passed")
    elseif(outcome STREQUAL "Skipped")
      set(pattern "${pattern} \\.+\\*\\*\\*Skipped")
    else()
      set(pattern "${pattern} \\.+\\*\\*\\*Failed")
    endif()
    if(NOT output MATCHES "${pattern}")
      string(APPEND failures "${label}: ${fixture_name}.${suite} is not ${outcome}\n")
    endif()
  endforeach()
  string(REGEX MATCHALL "Test +#[0-9]+:" tests "${output}")
  list(LENGTH tests count)
  list(LENGTH expected wanted)
  if(NOT count EQUAL wanted)
    string(APPEND failures "${label}: ${count} tests registered, ${wanted} expected\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}CTest's output of the last run:\n${output}")
endif()
message(STATUS "every suite of the fixture registered and reported as it ended")
