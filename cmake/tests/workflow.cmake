# The Windows workflow (.github/workflows): linted, and its case list checked.
add_test(NAME workflow.windows
  COMMAND ${CMAKE_SOURCE_DIR}/tests/workflow/check.sh ${TESSIVAR_E2E_CASES})
set_tests_properties(workflow.windows PROPERTIES
  FIXTURES_REQUIRED wine-x86_64 ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 300)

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
