// Bare programs to measure TessivarCommand against: GUI, no C runtime, the
// same compiler flags, and nothing but the one act each stands for.
//   BareExit:  ExitProcess(0) at once
//   BareMutex: CreateMutexA("Tessivar_Now") first, then the same hold
//   BareRead:  reads standard input to its end
#include <windows.h>

extern "C" {

void* memset(void* dest, int value, size_t count) {
    auto* d = static_cast<volatile unsigned char*>(dest);
    while (count-- > 0) *d++ = static_cast<unsigned char>(value);
    return dest;
}

void* memcpy(void* dest, const void* src, size_t count) {
    auto* d = static_cast<volatile unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    while (count-- > 0) *d++ = *s++;
    return dest;
}

__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
#if defined(BARE_MUTEX)
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Tessivar_Now");
    Sleep(4000);
    CloseHandle(mutex);
#elif defined(BARE_READ)
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD size = 1 << 20, got = 0;
    void* buffer = HeapAlloc(GetProcessHeap(), 0, size);
    while (ReadFile(input, buffer, size, &got, nullptr) && got > 0) {
    }
#endif
    ExitProcess(0);
}
}
