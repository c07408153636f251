// BareMutex, BareMutexDressed: CreateMutexA("Tessivar_Now"), then the hold
// (BareMutexDressed with the program's resources).
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, signals::kNames[2]);  // Tessivar_Now
    Sleep(signals::kHoldMs);
    CloseHandle(mutex);
    ExitProcess(0);
}
