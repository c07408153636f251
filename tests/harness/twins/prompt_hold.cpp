// TwinPromptHold: what a prompt does with the platform, then a hold of a
// name of its own.
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    twin::Prompt();
    twin::HoldOwnName();
    ExitProcess(0);
}
