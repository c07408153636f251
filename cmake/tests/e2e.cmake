# The end-to-end cases under Wine, and the planted faults.
#
# Every case runs twice: against the shipped, signed 32-bit program (tests
# named *.i686) and against its x86_64 build (*.x86_64), each build in Wine
# prefixes of its own. Where this machine cannot
# execute 32-bit code, e2e.i686.setup runs every i686 case in boots of the
# emulated machine (scripts/machinery/guest) side by side, and each i686 test reports
# its own case.
# The cases, from their one record each (tests/harness/cases/cases.def, read
# by tests/harness/cases/read): what runs each, its builds, whether it runs
# alone.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/harness/cases/cases.def ${CMAKE_SOURCE_DIR}/tests/harness/cases/read)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/cases/read
  OUTPUT_VARIABLE case_table COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" case_lines "${case_table}")
set(TESSIVAR_E2E_CASES)  # those a function of the harness runs, in its order
set(cases_x86_64)
set(cases_i686)
set(alone_cases)
foreach(line IN LISTS case_lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 case)
  list(GET fields 2 function)
  list(GET fields 3 builds)
  list(GET fields 4 alone)
  if(NOT function STREQUAL "")
    list(APPEND TESSIVAR_E2E_CASES ${case})
  endif()
  if(alone STREQUAL "yes")
    list(APPEND alone_cases ${case})
  endif()
  string(REPLACE " " ";" builds "${builds}")
  foreach(arch IN LISTS builds)
    list(APPEND cases_${arch} ${case})
  endforeach()
endforeach()

# The MSI test's packages, made once for both tiers (the i686 tier's guest
# gets them before it boots). A build, at the lowest priority.
add_test(NAME msi.packages COMMAND ${TESSIVAR_LOWEST} ${CMAKE_SOURCE_DIR}/tests/msi/under-wine.sh prepare)
set_tests_properties(msi.packages PROPERTIES FIXTURES_SETUP msi-packages
  ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 600)

# Labels: i686, every test that runs the shipped 32-bit program (the tier
# that runs here or in the guest); quick, the x86_64 cases of the quick loop
# but the installer's.
foreach(arch x86_64 i686)
  set(env TESSIVAR_BUILD=${CMAKE_BINARY_DIR})
  set(label ${arch})
  if(arch STREQUAL x86_64)
    set(label quick)
  endif()
  add_test(NAME e2e.${arch}.setup
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/lib/e2e ${arch} --setup ${cases_${arch}})
  # The i686 setup may be the guest, CPU-heavy and coarsely timed: nothing
  # else of this tree runs beside it. Its timeout is a hang guard for every
  # i686 case in one boot, as on a 2-core host (about 40 min with one core
  # kept busy), with room for a slower one; scripts/lib/e2e gives the guest
  # itself a little less. The x86_64 setup makes a prefix, and untimed tests
  # run beside it.
  set_tests_properties(e2e.${arch}.setup PROPERTIES LABELS ${label}
    FIXTURES_SETUP wine-${arch} ENVIRONMENT "${env}" TIMEOUT 5100)
  # Each case in a Wine prefix of its own (so a wineserver and a named-object
  # namespace of its own): cases run side by side, the longest first.
  foreach(case IN LISTS cases_${arch})
    add_test(NAME e2e.${arch}.${case} COMMAND ${CMAKE_SOURCE_DIR}/scripts/lib/e2e ${arch} ${case})
    set_tests_properties(e2e.${arch}.${case} PROPERTIES LABELS ${label}
      FIXTURES_REQUIRED wine-${arch} TIMEOUT 600
      ENVIRONMENT "${env};TESSIVAR_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-${arch}-cases/${case}")
  endforeach()
  foreach(case IN LISTS alone_cases)
    set_tests_properties(e2e.${arch}.${case} PROPERTIES RUN_SERIAL ON)
  endforeach()
  set_tests_properties(e2e.${arch}.msi PROPERTIES FIXTURES_REQUIRED "wine-${arch};msi-packages")
endforeach()
set_tests_properties(e2e.x86_64.msi PROPERTIES LABELS msi)
set_tests_properties(e2e.i686.setup PROPERTIES FIXTURES_REQUIRED msi-packages RUN_SERIAL ON)  # the guest's

# The cases' reader: the file reads whole, and a wrong record fails.
add_test(NAME e2e.cases COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/cases/check_read.sh)
set_tests_properties(e2e.cases PROPERTIES LABELS quick)

# The planted faults still apply, and each is some case's to catch; and one
# of them, in turn, is caught by every case that must catch it (scripts/faults
# --turn).
add_test(NAME e2e.faults COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/faults/check_apply.sh)
set_tests_properties(e2e.faults PROPERTIES LABELS quick)
add_test(NAME e2e.x86_64.fault-turn COMMAND ${CMAKE_SOURCE_DIR}/scripts/faults --turn)
set_tests_properties(e2e.x86_64.fault-turn PROPERTIES
  FIXTURES_REQUIRED wine-x86_64 ENVIRONMENT TESSIVAR_BUILD=${CMAKE_BINARY_DIR} TIMEOUT 900)
