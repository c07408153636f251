// BareRead: reads standard input to its end.
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD size = 1 << 20, got = 0;
    void* buffer = HeapAlloc(GetProcessHeap(), 0, size);
    while (ReadFile(input, buffer, size, &got, nullptr) && got > 0) {
    }
    ExitProcess(0);
}
