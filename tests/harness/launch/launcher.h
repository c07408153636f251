// Starting a program exactly as given, with its standard handles as pipes or
// a file when asked, suspended when asked: shared by the end-to-end driver
// and the benchmark.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "thread.h"

namespace launch {

struct Input {
    // Written to a pipe piece by piece with a pause before each piece; the
    // pipe is closed once the pieces are written (closeInput) or when the
    // program has ended. No piece is written once it has ended.
    std::vector<std::string> pieces;
    DWORD pauseMs = 0;
    bool closeInput = true;
    // Each piece only once the program has read every byte before it (the
    // pipe empty): whether it reads the next shows whether it read on.
    bool paced = false;
    const char* file = nullptr;  // standard input from this file instead
    bool useStandard = false;    // or all three standard handles are `standard`
    HANDLE standard = nullptr;
};

struct Launched {
    HANDLE process = nullptr;
    DWORD id = 0;
    HANDLE thread = nullptr;   // its first thread, while it waits to be resumed
    HANDLE resumed = nullptr;  // set when it is: the writer starts typing then
    double started = 0;
    HANDLE inputWrite = nullptr;
    // A read end of the input pipe of the harness's own: what the program
    // left unread is read there once it has ended, so that the bytes it read
    // are known exactly (those written less those left).
    HANDLE inputLeft = nullptr;
    uint64_t written = 0;  // by the writer, in writes that completed
    HANDLE outputRead = nullptr;
    win::Thread writer, reader;
    std::string output;
};

// Launches the harness refuses itself, as the platform would, before making
// the real call: the first try of `firstTries` launches, or every try of
// every launch. How the retry, and a case's account of it, are shown to work.
struct PlantedRefusals {
    int firstTries = 0;
    bool always = false;
};

// What became of one launch: whether it started, and on which try (the
// platform sometimes refuses a start; spawn::Start tries again).
struct Started {
    bool started = false;
    int tries = 0;
};

// Starts `program` with the command line `commandLine`, exactly as given.
// With `input`, the standard handles are an input pipe (or file) and an
// output pipe. `suspended`: its first thread waits for Resume().
Started Launch(const std::string& program, Launched& run, const std::string& commandLine,
               const Input* input = nullptr, bool suspended = false, PlantedRefusals* planted = nullptr);

// Starts a program launched suspended; its start counts from here.
void Resume(Launched& run);

struct Ended {
    bool exited = false;
    DWORD code = 0;
    double elapsed = 0;
    // Of an input pipe: the bytes the program read of it.
    bool readKnown = false;
    uint64_t read = 0;
};

// Waits for its end (resuming it first), ends it after `timeoutMs`, and
// closes everything it was given.
Ended Wait(Launched& run, DWORD timeoutMs = 15000);

}  // namespace launch
