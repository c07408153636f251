# End-to-end tests under Wine, and checks of the built executable. The Wine
# cases share one prefix, so one named-object namespace: they must not run at
# the same time.
set(TESSIVAR_E2E_CASES
  commands no-signal event overlap prompt many bad-command-lines bad-input long-line)

add_test(NAME e2e.wine-prefix COMMAND ${CMAKE_SOURCE_DIR}/scripts/e2e --prefix)
set_tests_properties(e2e.wine-prefix PROPERTIES
  FIXTURES_SETUP wine ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 300)

foreach(case IN LISTS TESSIVAR_E2E_CASES)
  add_test(NAME e2e.${case} COMMAND ${CMAKE_SOURCE_DIR}/scripts/e2e ${case})
  set_tests_properties(e2e.${case} PROPERTIES
    FIXTURES_REQUIRED wine RESOURCE_LOCK tessivar-names
    ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 300)
endforeach()

add_test(NAME exe.headers
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/exe/check_headers.py
          ${CMAKE_BINARY_DIR}/windows-i686/TessivarCommand.exe)

# The prompt in a real console window under Xvfb, typed at with xdotool.
add_test(NAME gui.console-window COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/console_window.sh)
set_tests_properties(gui.console-window PROPERTIES
  FIXTURES_REQUIRED wine RESOURCE_LOCK tessivar-names
  ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 300)

# What users receive: resources, signature, and a build that can be repeated.
set(TESSIVAR_SHIPPED ${CMAKE_BINARY_DIR}/windows-i686)
add_test(NAME exe.resources
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/exe/check_resources.py
          ${TESSIVAR_SHIPPED}/TessivarCommand.exe)
if(DEFINED ENV{TESSIVAR_SIGN_PFX})
  set(TESSIVAR_SIGN_CERT $ENV{TESSIVAR_SIGN_CERT})  # the real certificate, PEM
else()
  set(TESSIVAR_SIGN_CERT ${TESSIVAR_SHIPPED}/signing/test-signing.crt)
endif()
add_test(NAME exe.signature
  COMMAND ${CMAKE_SOURCE_DIR}/tests/exe/check_signature.sh
          ${TESSIVAR_SHIPPED}/TessivarCommand.exe ${TESSIVAR_SIGN_CERT})
add_test(NAME exe.reproducible COMMAND ${CMAKE_SOURCE_DIR}/tests/exe/check_reproducible.sh)
set_tests_properties(exe.reproducible PROPERTIES TIMEOUT 600)
