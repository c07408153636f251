// The interactive prompt: a console window of the program's own, the help
// screen, one line, and the console gone again before anything is acted on.
// Reading and writing also work when the standard handles are files or pipes.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "product.h"

namespace console {

inline constexpr const char kPromptTitle[] = TESSIVAR_DESCRIPTION;  // "Tessivar - Command Line Interface"

inline constexpr const char* kHelpScreen[] = {
    kPromptTitle,
    TESSIVAR_COPYRIGHT,
    "",
    "Syntax: TessivarCommand [command]",
    "",
    "Commands:",
    "   inactive     set backup to 'inactive'",
    "   active       set backup to 'active'",
    "   start        start backup cycle now",
    "",
};

// The byte that stands for "end of input" (EOT); matches no command.
inline constexpr char kEndOfInputMarker = 4;
// What one console read asks for, and what a redirected read keeps free.
inline constexpr uint32_t kReadSize = 4096;
// A redirected read with less than this free grows the buffer first.
inline constexpr uint32_t kMinimumFree = 512;

os::Bytes PromptForCommand();

void OpenPromptConsole(const char* title);
void PrintLine(const char* text);
void WriteOutput(const char* bytes, uint32_t count);
// The first line of input without its line end. Returns the end-of-input
// marker when nothing at all could be read before the input ended.
os::Bytes ReadLine();
void ClosePromptConsole();

}  // namespace console
