# The developers' pages: their paths, links, versions and quoted limits are
# the sources'.
add_test(NAME docs.facts COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/docs/check_facts.py ${CMAKE_SOURCE_DIR})
set_tests_properties(docs.facts PROPERTIES LABELS quick)
