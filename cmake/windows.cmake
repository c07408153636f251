# The Windows side: the shipped program (CRT-free) and the Windows-side
# tools that the end-to-end tests and the run command use.

add_executable(TessivarCommand WIN32 ${TESSIVAR_CORE_SOURCES} src/platform/win32.cpp)
target_include_directories(TessivarCommand PRIVATE src)
target_compile_options(TessivarCommand PRIVATE
  -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
  -fno-builtin -fno-stack-protector -mno-stack-arg-probe -ffunction-sections -fdata-sections
  -Wall -Wextra -Werror)
target_link_options(TessivarCommand PRIVATE
  -nostdlib -nostartfiles -mwindows -Wl,--gc-sections -s -Wl,--no-insert-timestamp)
target_link_libraries(TessivarCommand PRIVATE kernel32)

# Test and user tools: ordinary programs with a static C runtime, so they run
# anywhere without extra DLLs.
function(tessivar_tool name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE src tools)
  target_compile_options(${name} PRIVATE -O2 -Wall -Wextra -Werror)
  target_link_options(${name} PRIVATE -static -s -Wl,--no-insert-timestamp)
  target_link_libraries(${name} PRIVATE winmm)
endfunction()

tessivar_tool(TessivarWatch tools/TessivarWatch.cpp)
tessivar_tool(TessivarE2E tests/e2e/TessivarE2E.cpp)
