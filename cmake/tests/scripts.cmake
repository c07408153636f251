# The scripts: shellcheck at warning level, every one of them; the cache's
# entries made whole or not at all; a namespace of scripts/lib/isolate ends whole;
# a timed case runs at the test command's priority, and scripts/lib/busy's loops at
# the lowest; an X server late to start is started again; a guest's job arrives
# whole, and spread gives each boot its share.
foreach(check shellcheck cache isolate priority display accel guest_job)
  add_test(NAME scripts.${check} COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/check_${check}.sh)
  set_tests_properties(scripts.${check} PROPERTIES LABELS quick)
endforeach()


# The settings table against what the scripts read.
add_test(NAME scripts.settings COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/scripts/check_settings.py ${CMAKE_SOURCE_DIR})
set_tests_properties(scripts.settings PROPERTIES LABELS quick)

# What the build job uploads, from the programs built; the release's tag
# check.
add_test(NAME scripts.stage COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/check_stage.sh)
set_tests_properties(scripts.stage PROPERTIES ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR})
add_test(NAME scripts.check-tag COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/check_tag.sh)
set_tests_properties(scripts.check-tag PROPERTIES LABELS quick)
