// The console driver: types at the console a program opens for itself, as a
// person at the keyboard would, and records what that console shows and
// when the program leaves it. It judges nothing (judge.cpp does).
//
// It works through the console API, the same on Windows' console host and
// under Wine: AttachConsole to the program's console, the screen read back
// with ReadConsoleOutputCharacter, keys written as key events with
// WriteConsoleInput, and GetConsoleProcessList to see who is still attached.
// A process can be attached to one console at a time, so the harness leaves
// its own first.
#pragma once

#include <windows.h>

#include <string>

#include "judge/judge.h"

namespace console_driver {

// Makes the harness ready to attach to other consoles: it leaves its own,
// ignores the Ctrl+C that reaches every process attached to a console, and
// lets the programs it starts handle Ctrl+C as the system does. False when
// its report is written to its console, where it would be lost.
bool Prepare();

// Hang guards only: how long to wait for the program's console, then for its
// prompt (it has set its input mode) and for the typing's echo, and at the
// end for the program to leave. A right program is far quicker; they judge
// nothing.
struct Guards {
    DWORD consoleMs = 20000;
    DWORD promptMs = 20000;
    DWORD leaveMs = 20000;
};

// Attaches to the console of the program `process` (started without one, it
// opens its own) as soon as it exists; once its prompt waits, records the
// title, the screen, the input mode and whether there is a window; types
// `typed` (characters, \b Backspace, \x1A Ctrl+Z) and records the echo; gives
// `finish`; and watches the console's processes until the program has left
// it or ended. Returns detached from the console.
judge::Console Drive(HANDLE process, DWORD processId, const std::string& typed, judge::Finish finish,
                     const Guards& guards);

}  // namespace console_driver
