# The native side: the program's rules unit-tested against a fake platform,
# the Windows programs cross-built, and the end-to-end tests under Wine.
include(CTest)
include(ExternalProject)

option(TESSIVAR_WINDOWS "Cross-build the Windows programs and test them under Wine" ON)
option(TESSIVAR_SANITIZE "Build the native code with AddressSanitizer and UBSan" OFF)
option(TESSIVAR_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TESSIVAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TESSIVAR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_library(tessivar_core STATIC ${TESSIVAR_CORE_SOURCES})
target_include_directories(tessivar_core PUBLIC src)
target_compile_options(tessivar_core PRIVATE -Wall -Wextra -Werror)

tessivar_judge_library()

find_package(GTest REQUIRED)
add_executable(unit_tests
  tests/unit/fake_platform.cpp
  tests/unit/cmdline_test.cpp
  tests/unit/console_test.cpp
  tests/unit/run_test.cpp
  tests/unit/judge_test.cpp)
target_include_directories(unit_tests PRIVATE tests/unit)
target_compile_definitions(unit_tests PRIVATE TESSIVAR_RECORDS_DIR="${CMAKE_SOURCE_DIR}/tests/harness/judge/records")
target_link_libraries(unit_tests PRIVATE tessivar_core tessivar_judge GTest::gtest_main)
# Judges recorded end-to-end batches again (TESSIVAR_E2E_RECORDS keeps them).
add_executable(judge_records tests/harness/judge/judge_records.cpp)
target_link_libraries(judge_records PRIVATE tessivar_judge)
include(GoogleTest)
gtest_discover_tests(unit_tests TEST_PREFIX "unit." DISCOVERY_TIMEOUT 30 PROPERTIES LABELS quick)

if(TESSIVAR_FUZZ)
  # A short run of each target belongs to the tests; long campaigns are in
  # the README.
  # The program's splitter and line reader, on the fake platform; the
  # judge's record reader.
  foreach(target cmdline readline)
    add_executable(fuzz_${target} tests/fuzz/fuzz_${target}.cpp tests/unit/fake_platform.cpp)
    target_include_directories(fuzz_${target} PRIVATE tests/unit)
    target_link_libraries(fuzz_${target} PRIVATE tessivar_core)
  endforeach()
  add_executable(fuzz_record tests/fuzz/fuzz_record.cpp)
  target_link_libraries(fuzz_record PRIVATE tessivar_judge)
  foreach(target cmdline readline record)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    # New inputs go to the first folder, in the build tree; the committed
    # seeds are only read.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/corpus/${target})
    add_test(NAME fuzz.${target}
      COMMAND fuzz_${target} -max_total_time=20 -seed=1 -max_len=4096
              ${CMAKE_BINARY_DIR}/corpus/${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${target})
  endforeach()
endif()

if(NOT TESSIVAR_WINDOWS)
  return()
endif()

# The shipped program is i686. The same sources are also built for x86_64,
# for machines whose Wine cannot execute 32-bit code (see scripts/lib/wine-env).
foreach(arch i686 x86_64)
  ExternalProject_Add(windows-${arch}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/windows-${arch}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
      -DTESSIVAR_MINGW_ARCH=${arch}
      -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
endforeach()

# The tests, each kind registered in cmake/tests/<kind>.cmake; what they
# check of the shipped program, they read from here.
set(TESSIVAR_SHIPPED ${CMAKE_BINARY_DIR}/windows-i686)
# A test that builds runs at the lowest priority, beside the timed cases
# rather than alone: they run at the test command's own (scripts/test).
set(TESSIVAR_LOWEST /usr/bin/nice -n 19)
foreach(tests e2e exe release workflow scripts docs)
  include(cmake/tests/${tests}.cmake)
endforeach()
