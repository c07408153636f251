# The built executable: headers, and what users receive: resources,
# signature, imports, and a build that can be repeated.
add_test(NAME exe.headers
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/exe/check_headers.py
          ${CMAKE_BINARY_DIR}/windows-i686/TessivarCommand.exe)

add_test(NAME exe.resources
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/exe/check_resources.py
          ${TESSIVAR_SHIPPED}/TessivarCommand.exe ${TESSIVAR_SHIPPED}/TessivarWatch.exe)
if(DEFINED ENV{TESSIVAR_SIGN_PFX})
  set(TESSIVAR_SIGN_CERT $ENV{TESSIVAR_SIGN_CERT})  # the real certificate, PEM
else()
  set(TESSIVAR_SIGN_CERT ${TESSIVAR_SHIPPED}/signing/test-signing.crt)
endif()
foreach(program TessivarCommand TessivarWatch)
  add_test(NAME exe.signature.${program}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/exe/check_signature.sh
            ${TESSIVAR_SHIPPED}/${program}.exe ${TESSIVAR_SIGN_CERT})
endforeach()
add_test(NAME exe.imports
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/exe/check_imports.py
          ${TESSIVAR_SHIPPED}/TessivarCommand.exe ${TESSIVAR_SHIPPED}/TessivarWatch.exe)
# A build, at the lowest priority: the timed end-to-end cases beside it come first.
add_test(NAME exe.reproducible COMMAND ${TESSIVAR_LOWEST} ${CMAKE_SOURCE_DIR}/tests/exe/check_reproducible.sh)
set_tests_properties(exe.reproducible PROPERTIES TIMEOUT 600)
