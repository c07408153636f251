#pragma once

#include <cstdint>

// One run of the program: obtain the command word, dispatch it, and give
// the exit status (0, or 1 when a recognised command's signal could not be
// given). The Windows entry point calls it and exits with its result.
uint32_t RunTessivarCommand();
