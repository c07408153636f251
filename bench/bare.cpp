// Bare programs to measure TessivarCommand against: GUI, no C runtime, the
// same compiler flags, and nothing but the one act each stands for.
//   BareExit:  ExitProcess(0) at once
//   BareMutex: CreateMutexA("Tessivar_Now") first, then the same hold
//              (BareMutexDressed: the same, with the program's resources)
//   TwinExit, TwinHold, TwinRead: BareExit, a BareMutex that holds a name
//              of its own ("TessivarE2E_Twin_" and its process id), and a
//              BareRead that reads in the program's 4096-byte pieces, with
//              the program's resources; TwinHold also asks winmm for 1 ms
//              timer resolution first and counts that towards the hold, as a
//              holder that wants an exact hold does. TwinConsole*: the same,
//              after allocating a console and freeing it, as a run that
//              prompts does. The end-to-end harness starts one beside each
//              run it judges.
//   BareRead:  reads standard input to its end
//   BareKeep:  the same, keeping every byte in a heap block that doubles
#include <windows.h>

extern "C" {

__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
#if defined(BARE_CONSOLE)
    AllocConsole();
    FreeConsole();
#endif
#if defined(BARE_MUTEX)
#if defined(BARE_TWIN_NAME)
    char name[32] = "TessivarE2E_Twin_";
    char* end = name + lstrlenA(name);
    char digits[12];
    int count = 0;
    for (DWORD id = GetCurrentProcessId(); count == 0 || id > 0; id /= 10) digits[count++] = '0' + id % 10;
    while (count > 0) *end++ = digits[--count];
    *end = '\0';
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
#else
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Tessivar_Now");
#endif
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
#ifndef BARE_READ_SIZE
#define BARE_READ_SIZE (1 << 20)
#endif
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD size = BARE_READ_SIZE, got = 0;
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
