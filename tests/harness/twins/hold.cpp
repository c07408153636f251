// TwinHold: a hold of a name of its own, then the exit.
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    twin::HoldOwnName();
    ExitProcess(0);
}
