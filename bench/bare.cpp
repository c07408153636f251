// Bare programs to measure TessivarCommand against: GUI, no C runtime, the
// same compiler flags, and nothing but the one act each stands for.
//   BareExit:  ExitProcess(0) at once
//   BareMutex: CreateMutexA("Tessivar_Now") first, then the same hold
//              (BareMutexDressed: the same, with the program's resources)
//   TwinExit, TwinHold: BareExit and a BareMutex that holds a name of its
//              own (kTwinNamePrefix and its process id), with the
//              program's resources; TwinHold also asks winmm for 1 ms timer
//              resolution first and counts that towards the hold, as a holder
//              that wants an exact hold does. TwinPromptExit, TwinPromptHold:
//              the same after what a prompt does with the platform (a console,
//              ten lines written, one line read). The end-to-end harness
//              starts one beside each run it judges.
//   BareRead:  reads standard input to its end
//   BareKeep:  the same, keeping every byte in a heap block that doubles
#include <windows.h>

#include "platform/millisecond_timer.h"
#include "signals.h"
#include "twin_name.h"

#if defined(BARE_PROMPT) || defined(BARE_KEEP)
namespace {

// Reads `input` into a heap block that doubles, as the program keeps a line:
// to its end, or (lineOnly) until a CR or LF has come.
void Keep(HANDLE input, bool lineOnly) {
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

}  // namespace
#endif

extern "C" {

__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
#if defined(BARE_PROMPT)
    // What a prompt does with the platform: a console of its own with a
    // title, ten lines written and flushed, one line read (from the console,
    // else from the redirected input up to a line end, kept as the program
    // keeps it: reading bytes it throws away took half the program's time
    // for a 64 MiB line under emulation), and the console freed.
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
#endif
#if defined(BARE_MUTEX)
#if defined(BARE_TWIN_NAME)
    char name[32];
    lstrcpyA(name, kTwinNamePrefix);
    char* end = name + lstrlenA(name);
    char digits[12];
    int count = 0;
    for (DWORD id = GetCurrentProcessId(); count == 0 || id > 0; id /= 10) digits[count++] = '0' + id % 10;
    while (count > 0) *end++ = digits[--count];
    *end = '\0';
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
#else
    HANDLE mutex = CreateMutexA(nullptr, FALSE, signals::kNames[2]);  // Tessivar_Now
#endif
#if defined(BARE_TIMER)
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    platform::RequestMillisecondTimer();
    QueryPerformanceCounter(&after);
    LONGLONG spent = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
    Sleep(spent < signals::kHoldMs ? static_cast<DWORD>(signals::kHoldMs - spent) : 0);
#else
    Sleep(signals::kHoldMs);
#endif
    CloseHandle(mutex);
#elif defined(BARE_READ)
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD size = 1 << 20, got = 0;
    void* buffer = HeapAlloc(GetProcessHeap(), 0, size);
    while (ReadFile(input, buffer, size, &got, nullptr) && got > 0) {
    }
#elif defined(BARE_KEEP)
    Keep(GetStdHandle(STD_INPUT_HANDLE), false);
#endif
    ExitProcess(0);
}
}
