# Run by ctest before the tests: one test per suite of a test binary, listed
# again whenever the binary is newer than the list. A suite runs in one
# process: starting a sanitized binary costs more than most of its tests.
#
# In: WASTRIX_SUITE_BINARY, WASTRIX_SUITE_LIST (the list file to write and
# include), WASTRIX_SUITE_DIR (working folder), WASTRIX_SUITE_ENV and
# WASTRIX_SUITE_TIMEOUT.

if(NOT EXISTS "${WASTRIX_SUITE_BINARY}")
  return()
endif()
if(NOT EXISTS "${WASTRIX_SUITE_LIST}" OR "${WASTRIX_SUITE_BINARY}" IS_NEWER_THAN "${WASTRIX_SUITE_LIST}")
  execute_process(COMMAND "${WASTRIX_SUITE_BINARY}" --gtest_list_tests
                  WORKING_DIRECTORY "${WASTRIX_SUITE_DIR}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    # A test that fails is better than a binary that silently has none.
    file(WRITE "${WASTRIX_SUITE_LIST}"
         "add_test(\"${WASTRIX_SUITE_BINARY}-lists-its-tests\" \"${WASTRIX_SUITE_BINARY}\" --gtest_list_tests)\n")
  else()
    string(REPLACE "\n" ";" lines "${listing}")
    set(content "")
    foreach(line IN LISTS lines)
      # Suite lines stand at the left ("Suite." or "Prefix/Suite.  # TypeParam"),
      # test names under them are indented.
      if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
        set(suite "${CMAKE_MATCH_1}")
        string(APPEND content
          "add_test(\"${suite}\" \"${WASTRIX_SUITE_BINARY}\" \"--gtest_filter=${suite}.*\")\n"
          "set_tests_properties(\"${suite}\" PROPERTIES WORKING_DIRECTORY \"${WASTRIX_SUITE_DIR}\" "
          "ENVIRONMENT \"${WASTRIX_SUITE_ENV}\" TIMEOUT ${WASTRIX_SUITE_TIMEOUT} "
          "SKIP_REGULAR_EXPRESSION \"\\\\[  PASSED  \\\\] 0 tests\\\\.\")\n")
      endif()
    endforeach()
    file(WRITE "${WASTRIX_SUITE_LIST}" "${content}")
  endif()
endif()
include("${WASTRIX_SUITE_LIST}")
