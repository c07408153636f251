// TwinPromptExit: what a prompt does with the platform, then the exit.
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    twin::Prompt();
    ExitProcess(0);
}
