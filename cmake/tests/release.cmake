# The release zip: the READMEs agree, the zip is reproducible, and signing
# can add a time stamp.
add_test(NAME release.docs
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/release/check_docs.py ${CMAKE_SOURCE_DIR})
add_test(NAME release.reproducible COMMAND ${TESSIVAR_LOWEST} ${CMAKE_SOURCE_DIR}/tests/release/check_release.sh)
set_tests_properties(release.reproducible PROPERTIES TIMEOUT 900)
add_test(NAME release.timestamp
  COMMAND ${CMAKE_SOURCE_DIR}/tests/release/check_timestamp.sh
          ${TESSIVAR_SHIPPED}/unsigned/TessivarCommand.exe)
