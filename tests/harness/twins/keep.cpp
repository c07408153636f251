// BareKeep: reads standard input to its end, keeping every byte in a heap
// block that doubles.
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    twin::Keep(GetStdHandle(STD_INPUT_HANDLE), false);
    ExitProcess(0);
}
