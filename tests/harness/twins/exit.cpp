// BareExit, TwinExit: ExitProcess(0) at once (TwinExit with the program's
// resources).
#include "twin.h"

extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup() { ExitProcess(0); }
