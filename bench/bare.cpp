// Bare programs to measure TessivarCommand against: GUI, no C runtime, the
// same compiler flags, and nothing but the one act each stands for.
//   BareExit:  ExitProcess(0) at once
//   BareMutex: CreateMutexA("Tessivar_Now") first, then the same hold
//              (BareMutexDressed: the same, with the program's resources)
//   TwinExit, TwinHold: BareExit and a BareMutex that holds a name of its
//              own, with the program's resources; TwinHold also asks winmm
//              for 1 ms timer resolution first and counts that towards the
//              hold, as a holder that wants an exact hold does. The
//              end-to-end harness starts one beside each run it judges on an
//              emulated machine, where loading winmm can take seconds.
//   BareRead:  reads standard input to its end
//   BareKeep:  the same, keeping every byte in a heap block that doubles
#include <windows.h>

extern "C" {

__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
#if defined(BARE_MUTEX)
#ifndef BARE_MUTEX_NAME
#define BARE_MUTEX_NAME "Tessivar_Now"
#endif
    HANDLE mutex = CreateMutexA(nullptr, FALSE, BARE_MUTEX_NAME);
#if defined(BARE_TIMER)
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH - 16);
    lstrcpyA(path + length, "\\winmm.dll");
    HMODULE winmm = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (winmm != nullptr) {
        using TimeBeginPeriod = UINT(WINAPI*)(UINT);
        auto begin = reinterpret_cast<TimeBeginPeriod>(
            reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
        if (begin != nullptr) begin(1);
    }
    QueryPerformanceCounter(&after);
    LONGLONG spent = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
    Sleep(spent < 4000 ? static_cast<DWORD>(4000 - spent) : 0);
#else
    Sleep(4000);
#endif
    CloseHandle(mutex);
#elif defined(BARE_READ)
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD size = 1 << 20, got = 0;
    void* buffer = HeapAlloc(GetProcessHeap(), 0, size);
    while (ReadFile(input, buffer, size, &got, nullptr) && got > 0) {
    }
#elif defined(BARE_KEEP)
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE heap = GetProcessHeap();
    SIZE_T capacity = 4096, held = 0;
    char* buffer = static_cast<char*>(HeapAlloc(heap, 0, capacity));
    DWORD got = 0;
    for (;;) {
        if (capacity - held < 512) {
            capacity *= 2;
            buffer = static_cast<char*>(HeapReAlloc(heap, 0, buffer, capacity));
        }
        if (!ReadFile(input, buffer + held, static_cast<DWORD>(capacity - held), &got, nullptr) ||
            got == 0) {
            break;
        }
        held += got;
    }
#endif
    ExitProcess(0);
}
}
