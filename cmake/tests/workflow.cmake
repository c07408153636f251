# The Windows workflow (.github/workflows): linted; what the lint does not
# check, each rule its own check; the built harness lists the cases CTest
# runs; and the script that runs them on Windows, against stand-ins.
add_test(NAME workflow.lint COMMAND ${CMAKE_SOURCE_DIR}/tests/workflow/lint.sh)
set_tests_properties(workflow.lint PROPERTIES ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 300)
add_test(NAME workflow.rules COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/workflow/check_rules.py)
add_test(NAME workflow.case-list
  COMMAND ${CMAKE_SOURCE_DIR}/tests/workflow/check_case_list.sh ${TESSIVAR_E2E_CASES})
set_tests_properties(workflow.case-list PROPERTIES
  FIXTURES_REQUIRED wine-x86_64 ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR})
add_test(NAME workflow.windows-cases COMMAND ${CMAKE_SOURCE_DIR}/tests/workflow/check_windows_cases.sh)
set_tests_properties(workflow.rules workflow.windows-cases PROPERTIES LABELS quick)

# The job runner reads the workflow as GitHub does (scripts/machinery/gh-job runs the
# Linux jobs with it, before a tag).
add_test(NAME workflow.runner COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/workflow/check_runner.py)
set_tests_properties(workflow.runner PROPERTIES LABELS quick)
# The release path: one run of a tag at a time, nothing published replaced,
# the pinned package-manager client; and the publish script against the
# stand-in for GitHub's releases.
add_test(NAME workflow.release-path COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/workflow/check_release_path.py)
add_test(NAME workflow.publish COMMAND ${CMAKE_SOURCE_DIR}/tests/workflow/check_publish.sh)
set_tests_properties(workflow.release-path workflow.publish PROPERTIES LABELS quick)
