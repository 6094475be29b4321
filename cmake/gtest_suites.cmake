# Run at test time (CTest includes it): registers one CTest test per
# GoogleTest suite of a test binary, named "<binary>.<suite>" (two binaries
# may hold suites of one name) and running "<binary> --gtest_filter=<suite>.*". The binary is asked for its tests
# again only when it is newer than the list written last time.
#
# Called with BINARY, WORKDIR and LIST_FILE set.

if(NOT EXISTS "${BINARY}")
  add_test("${BINARY}_NOT_BUILT" "${BINARY}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR "${BINARY}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(
    COMMAND "${BINARY}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKDIR}"
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result
    TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${BINARY} failed (${result}):\n${listing}")
  endif()
  # Suite lines start in the first column and end with a dot, perhaps
  # followed by a comment naming the type parameter.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  get_filename_component(binary_name "${BINARY}" NAME)
  set(script "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_" AND NOT suite MATCHES "/DISABLED_")
        string(APPEND script
          "add_test([=[${binary_name}.${suite}]=] [=[${BINARY}]=] [=[--gtest_filter=${suite}.*]=])\n"
          "set_tests_properties([=[${binary_name}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=])\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${LIST_FILE}" "${script}")
endif()
include("${LIST_FILE}")
