# Run at test time (CTest includes it): registers one CTest test per
# GoogleTest suite of a test binary, named "<binary>.<suite>" (two binaries
# may hold suites of one name) and running "<binary> --gtest_filter=<suite>.*".
#
# A suite whose cases all pass shows as passed; one with a failing case
# fails, whatever else skipped beside it; one with a skipped case and none
# failing shows as skipped: the shared test main ends such a run with the
# code given by --skipped_exit_code, which is the test's SKIP_RETURN_CODE.
# (Matching "[  SKIPPED ]" in the output would mark a suite skipped even
# when a case beside the skipped one failed.)
#
# The binary is asked for its tests again when it is newer than the list
# written last time, or when that list was written by another version of
# this script. The listing is asked for with an explicit filter of every
# test: GoogleTest takes GTEST_FILTER from the environment, and one ctest
# run with it exported would otherwise write a list that misses every other
# suite until the next link.
#
# Called with BINARY, WORKDIR and LIST_FILE set.

set(_gtest_suites_format "# gtest_suites format 2")
set(_gtest_suites_skip_code 77)

if(NOT EXISTS "${BINARY}")
  add_test("${BINARY}_NOT_BUILT" "${BINARY}_NOT_BUILT")
  return()
endif()

set(_gtest_suites_fresh FALSE)
if(EXISTS "${LIST_FILE}" AND NOT "${BINARY}" IS_NEWER_THAN "${LIST_FILE}")
  file(STRINGS "${LIST_FILE}" _gtest_suites_first LIMIT_COUNT 1)
  if(_gtest_suites_first STREQUAL _gtest_suites_format)
    set(_gtest_suites_fresh TRUE)
  endif()
endif()

if(NOT _gtest_suites_fresh)
  execute_process(
    COMMAND "${BINARY}" --gtest_list_tests --gtest_filter=*
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result
    TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${BINARY} failed (${result}):\n${listing}")
  endif()
  # Suite lines start in the first column and end with a dot, perhaps
  # followed by a comment naming the type parameter; case lines are
  # indented and may end with a comment naming the value parameter. The
  # comments print values (a parameter's text may hold anything): they go
  # first. A '[' or ']' left in the text would nest the CMake list that the
  # lines become, so that one unbalanced bracket joined every later line
  # into one element; names never hold them, and they go too.
  string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
  string(REPLACE "[" "" listing "${listing}")
  string(REPLACE "]" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  get_filename_component(binary_name "${BINARY}" NAME)
  set(script "${_gtest_suites_format}\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ][^ ]*)\\. *$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_" AND NOT suite MATCHES "/DISABLED_")
        string(APPEND script
          "add_test([=[${binary_name}.${suite}]=] [=[${BINARY}]=] [=[--gtest_filter=${suite}.*]=]"
          " --skipped_exit_code=${_gtest_suites_skip_code})\n"
          "set_tests_properties([=[${binary_name}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
          " SKIP_RETURN_CODE ${_gtest_suites_skip_code})\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${LIST_FILE}" "${script}")
endif()
include("${LIST_FILE}")
