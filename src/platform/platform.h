// The seam: everything the program asks of the operating system, in its own
// types. win32.cpp implements it with kernel32 (and winmm, loaded on demand);
// the unit tests link an in-memory fake instead. Chosen at link time, so the
// calls are plain function calls with nothing to set up at run time.
//
// Each operation mirrors one Windows call of the same name, so the program
// reads like the Windows code it becomes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

using Handle = void*;

enum class StdHandle : uint8_t { Input, Output };

constexpr uint32_t kErrorBrokenPipe = 109;

// Console input mode: processed input, line input, echo. Ctrl+C becomes a
// control event and the console hands back whole edited lines.
constexpr uint32_t kPromptInputMode = 0x0001 | 0x0002 | 0x0004;

// The whole command line, program name included; the same text on every call.
const char* GetCommandLineA();

// Blocks from the process heap. nullptr means no memory; HeapReAlloc keeps
// the old block untouched when it fails.
void* HeapAlloc(size_t bytes);
void* HeapReAlloc(void* block, size_t bytes);
void HeapFree(void* block);

bool AllocConsole();
bool FreeConsole();
bool SetConsoleTitleA(const char* title);
Handle GetStdHandle(StdHandle which);
bool SetConsoleMode(Handle input, uint32_t mode);
bool ReadConsoleA(Handle input, void* buffer, uint32_t capacity, uint32_t* got);
bool ReadFile(Handle input, void* buffer, uint32_t capacity, uint32_t* got);
bool WriteConsoleA(Handle output, const void* bytes, uint32_t count);
bool WriteFile(Handle output, const void* bytes, uint32_t count);
bool FlushFileBuffers(Handle output);
uint32_t GetLastError();

// A named mutex, as the system's call takes it: `security` a
// SECURITY_ATTRIBUTES, or null for default security and a handle no child
// inherits; `initialOwner` whether the caller owns it from the start.
// nullptr on failure.
Handle CreateMutexA(const void* security, bool initialOwner, const char* name);
bool CloseHandle(Handle handle);
// timeBeginPeriod(1); false when winmm or the call is unavailable. The first
// call loads winmm, which takes tens of milliseconds.
bool TimeBeginPeriod1();
// A monotonic clock: ticks, and ticks per second.
uint64_t QueryPerformanceCounter();
uint64_t QueryPerformanceFrequency();
void Sleep(uint32_t milliseconds);

}  // namespace os
