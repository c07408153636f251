# The Windows side: the shipped program (CRT-free) and the Windows-side
# tools that the end-to-end tests and the run command use.

enable_language(RC)

# No C runtime: our own entry point and memory routines, kernel32 only.
# libgcc brings 64-bit division on i686; it is static, so nothing is imported.
function(tessivar_crt_free target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/runtime.cpp)
  target_compile_options(${target} PRIVATE
    -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    -fno-builtin -fno-stack-protector -mno-stack-arg-probe -ffunction-sections -fdata-sections
    -Wall -Wextra -Werror)
  target_link_options(${target} PRIVATE
    -nostdlib -nostartfiles -mwindows -Wl,--gc-sections -s -Wl,--no-insert-timestamp)
  target_link_libraries(${target} PRIVATE kernel32 gcc)
endfunction()

# The icon is rendered from the committed picture at build time.
set(TESSIVAR_ICON ${CMAKE_CURRENT_BINARY_DIR}/TessivarCommand.ico)
add_custom_command(OUTPUT ${TESSIVAR_ICON}
  COMMAND ${CMAKE_SOURCE_DIR}/resources/make-icon ${CMAKE_SOURCE_DIR}/resources/TessivarCommand.svg
          ${TESSIVAR_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/TessivarCommand.svg ${CMAKE_SOURCE_DIR}/resources/make-icon
  COMMENT "Rendering the icon")
# One target renders it, and every program that carries it waits for that
# one: an output listed by several targets is rendered by each of them, side
# by side, and one windres may read the file half written by another
# ("unexpected EOF") in a parallel build.
add_custom_target(TessivarIcon DEPENDS ${TESSIVAR_ICON})
set_source_files_properties(resources/TessivarCommand.rc PROPERTIES
  OBJECT_DEPENDS "${TESSIVAR_ICON};${CMAKE_SOURCE_DIR}/resources/TessivarCommand.manifest;${CMAKE_SOURCE_DIR}/resources/version.rc;${CMAKE_SOURCE_DIR}/src/product.h")
set_source_files_properties(resources/TessivarWatch.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/TessivarWatch.manifest;${CMAKE_SOURCE_DIR}/resources/version.rc;${CMAKE_SOURCE_DIR}/src/product.h")

# What users receive is signed: the linker writes the unsigned program into
# unsigned/, and the signed copy lands beside it.
function(tessivar_signed target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/unsigned)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/lib/sign $<TARGET_FILE:${target}>
            ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe ${CMAKE_CURRENT_BINARY_DIR}/signing
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/scripts/lib/sign
    COMMENT "Signing ${target}.exe")
  add_custom_target(${target}Signed ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe)
endfunction()

add_executable(TessivarCommand WIN32
  ${TESSIVAR_CORE_SOURCES} src/platform/win32.cpp resources/TessivarCommand.rc)
target_include_directories(TessivarCommand PRIVATE src resources ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(TessivarCommand TessivarIcon)
tessivar_crt_free(TessivarCommand)
tessivar_signed(TessivarCommand)

# Test and user tools: ordinary programs with a static C runtime, so they run
# anywhere without extra DLLs.
function(tessivar_tool name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE src tools)
  # The case tables leave out, by name, what keeps its default; GCC 12 would
  # call that a missing initializer.
  target_compile_options(${name} PRIVATE -O2 -Wall -Wextra -Werror -Wno-missing-field-initializers)
  target_link_options(${name} PRIVATE -static -s -Wl,--no-insert-timestamp)
endfunction()

tessivar_tool(TessivarWatch tools/TessivarWatch.cpp resources/TessivarWatch.rc)
target_include_directories(TessivarWatch PRIVATE resources)
tessivar_signed(TessivarWatch)
tessivar_judge_library(-O2)
tessivar_tool(TessivarE2E tests/harness/TessivarE2E.cpp tests/harness/launch/driver.cpp tests/harness/launch/console_driver.cpp
  tests/harness/launch/launcher.cpp tests/harness/observe/observer.cpp)
# Its table of cases, from their records (tests/harness/cases/read).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/harness/cases/cases.def ${CMAKE_SOURCE_DIR}/tests/harness/cases/read)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/cases/read --table
  OUTPUT_VARIABLE case_table COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/harness/cases.inc CONTENT "${case_table}" @ONLY)
target_include_directories(TessivarE2E PRIVATE tests tests/harness ${CMAKE_CURRENT_BINARY_DIR}/harness)
target_link_libraries(TessivarE2E PRIVATE tessivar_judge)

# The bare programs (tests/harness/twins, one small file each), built like
# TessivarCommand: the benchmark measures the program against them, and the
# end-to-end harness starts a twin beside each run it judges. The dressed
# ones carry the program's icon, version record and manifest, which the
# loader reads at every start, so that their start costs what the program's
# does.
function(tessivar_bare name source dressed)
  if(dressed)
    add_executable(${name} WIN32 tests/harness/twins/${source}.cpp resources/TessivarCommand.rc)
    target_include_directories(${name} PRIVATE src tools tests/harness resources ${CMAKE_CURRENT_BINARY_DIR})
    add_dependencies(${name} TessivarIcon)
  else()
    add_executable(${name} WIN32 tests/harness/twins/${source}.cpp)
    target_include_directories(${name} PRIVATE src tools tests/harness)
  endif()
  tessivar_crt_free(${name})
endfunction()
tessivar_bare(BareExit exit OFF)
tessivar_bare(BareMutex mutex OFF)
tessivar_bare(BareRead read OFF)
tessivar_bare(BareKeep keep OFF)
tessivar_bare(BareMutexDressed mutex ON)
tessivar_bare(TwinExit exit ON)
tessivar_bare(TwinHold hold ON)
tessivar_bare(TwinPromptExit prompt_exit ON)
tessivar_bare(TwinPromptHold prompt_hold ON)
tessivar_tool(TessivarBench bench/TessivarBench.cpp tests/harness/launch/launcher.cpp tests/harness/observe/observer.cpp)
target_include_directories(TessivarBench PRIVATE tests/harness)
target_link_libraries(TessivarBench PRIVATE psapi)
