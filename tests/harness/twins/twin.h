// What the bare programs do, each piece as the program does it with the
// platform and nothing more: GUI, no C runtime, the program's compiler flags.
// The end-to-end harness starts a twin (exit.cpp, prompt_exit.cpp,
// hold.cpp, prompt_hold.cpp) beside each run it judges, and the benchmark
// measures the program against the bare ones (exit.cpp, mutex.cpp,
// read.cpp, keep.cpp). Each program is one small file of its own.
#pragma once

#include <windows.h>

#include "platform/millisecond_timer.h"
#include "signals.h"
#include "twins/twin_name.h"

namespace twin {

// Reads `input` into a heap block that doubles, as the program keeps a line:
// to its end, or (lineOnly) until a CR or LF has come.
inline void Keep(HANDLE input, bool lineOnly) {
    HANDLE heap = GetProcessHeap();
    SIZE_T capacity = 4096, held = 0;
    char* buffer = static_cast<char*>(HeapAlloc(heap, 0, capacity));
    DWORD got = 0;
    while (buffer != nullptr) {
        if (capacity - held < 512) {
            capacity *= 2;
            buffer = static_cast<char*>(HeapReAlloc(heap, 0, buffer, capacity));
            if (buffer == nullptr) break;
        }
        if (!ReadFile(input, buffer + held, static_cast<DWORD>(capacity - held), &got, nullptr) ||
            got == 0) {
            break;
        }
        bool ended = false;
        for (SIZE_T i = held; lineOnly && i < held + got; ++i) ended |= buffer[i] == '\r' || buffer[i] == '\n';
        held += got;
        if (ended) break;
    }
}

// What a prompt does with the platform: a console of its own with a title,
// ten lines written and flushed, one line read (from the console, else from
// the redirected input up to a line end, kept as the program keeps it:
// reading bytes it throws away took half the program's time for a 64 MiB
// line under emulation), and the console freed.
inline void Prompt() {
    AllocConsole();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTitleA("TessivarE2E twin");
    static const char kLine[] = "TessivarE2E twin, a line\r\n";
    for (int i = 0; i < 10; ++i) {
        DWORD written = 0;
        if (!WriteConsoleA(out, kLine, sizeof kLine - 1, &written, nullptr)) {
            WriteFile(out, kLine, sizeof kLine - 1, &written, nullptr);
        }
        FlushFileBuffers(out);
    }
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    char* typed = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, 4096));
    DWORD got = 0;
    BOOL console;
    do {  // nothing read: Ctrl+C cut the read short, and the system ends the process
        console = ReadConsoleA(in, typed, 4096, &got, nullptr);
    } while (console && got == 0);
    if (!console) Keep(in, true);
    FreeConsole();
}

// Holds a mutex of the twin's own (kTwinNamePrefix and its process id, so
// that the poller tells the twins apart) for the hold time, asking for 1 ms
// timer resolution first and counting that towards the hold, as a holder
// that wants an exact hold does.
inline void HoldOwnName() {
    char name[32];
    lstrcpyA(name, kTwinNamePrefix);
    char* end = name + lstrlenA(name);
    char digits[12];
    int count = 0;
    for (DWORD id = GetCurrentProcessId(); count == 0 || id > 0; id /= 10) digits[count++] = '0' + id % 10;
    while (count > 0) *end++ = digits[--count];
    *end = '\0';
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    platform::RequestMillisecondTimer();
    QueryPerformanceCounter(&after);
    LONGLONG spent = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
    Sleep(spent < signals::kHoldMs ? static_cast<DWORD>(signals::kHoldMs - spent) : 0);
    CloseHandle(mutex);
}

}  // namespace twin
