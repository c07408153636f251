// The program's only contact with Windows: the seam over kernel32, winmm
// loaded on demand, and the entry point. No C runtime is linked (see
// runtime.cpp for what stands in for it).
#include <windows.h>

#include "TessivarCommand.h"
#include "platform/millisecond_timer.h"
#include "platform/platform.h"

extern "C" {

// Entry point of a GUI program without a C runtime. Plain cdecl: this
// binutils mislinks a __stdcall entry.
__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    ExitProcess(RunTessivarCommand());
}

}  // extern "C"

namespace os {

const char* GetCommandLineA() { return ::GetCommandLineA(); }

void* HeapAlloc(size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }
void* HeapReAlloc(void* block, size_t bytes) {
    return ::HeapReAlloc(::GetProcessHeap(), 0, block, bytes);
}
void HeapFree(void* block) { ::HeapFree(::GetProcessHeap(), 0, block); }

bool AllocConsole() { return ::AllocConsole() != 0; }
bool FreeConsole() { return ::FreeConsole() != 0; }
bool SetConsoleTitleA(const char* title) { return ::SetConsoleTitleA(title) != 0; }
Handle GetStdHandle(StdHandle which) {
    return ::GetStdHandle(which == StdHandle::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
}
bool SetConsoleMode(Handle input, uint32_t mode) { return ::SetConsoleMode(input, mode) != 0; }

bool ReadConsoleA(Handle input, void* buffer, uint32_t capacity, uint32_t* got) {
    DWORD count = 0;
    BOOL ok = ::ReadConsoleA(input, buffer, capacity, &count, nullptr);
    *got = count;
    return ok != 0;
}

bool ReadFile(Handle input, void* buffer, uint32_t capacity, uint32_t* got) {
    DWORD count = 0;
    BOOL ok = ::ReadFile(input, buffer, capacity, &count, nullptr);
    *got = count;
    return ok != 0;
}

bool WriteConsoleA(Handle output, const void* bytes, uint32_t count) {
    DWORD written = 0;
    return ::WriteConsoleA(output, bytes, count, &written, nullptr) != 0;
}

bool WriteFile(Handle output, const void* bytes, uint32_t count) {
    DWORD written = 0;
    return ::WriteFile(output, bytes, count, &written, nullptr) != 0;
}

bool FlushFileBuffers(Handle output) { return ::FlushFileBuffers(output) != 0; }
uint32_t GetLastError() { return ::GetLastError(); }

Handle CreateMutexA(const void* security, bool initialOwner, const char* name) {
    auto* attributes = static_cast<SECURITY_ATTRIBUTES*>(const_cast<void*>(security));
    return ::CreateMutexA(attributes, initialOwner ? TRUE : FALSE, name);
}
bool CloseHandle(Handle handle) { return ::CloseHandle(handle) != 0; }

bool TimeBeginPeriod1() {
    // Only when a signal is held, so runs that signal nothing never pay for it.
    return platform::RequestMillisecondTimer();
}

uint64_t QueryPerformanceCounter() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t QueryPerformanceFrequency() {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace os
