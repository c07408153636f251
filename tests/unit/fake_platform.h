// An in-memory stand-in for the operating system, linked in place of
// win32.cpp. It records every call in order, scripts what reads return, and
// can refuse allocations, so a test can state what the program asked for and
// in which order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake {

// The outcome of one ReadConsoleA or ReadFile call.
struct ReadResult {
    std::string bytes;       // delivered, at most what the caller asked for
    bool ok = true;
    uint32_t error = 0;      // GetLastError after a failed read
};

inline constexpr uint64_t kTicksPerSecond = 10'000'000;

struct Platform {
    std::string commandLine = "TessivarCommand";

    // Console input: when set, ReadConsoleA succeeds with these bytes;
    // otherwise it fails, as it does on a file or pipe.
    bool hasConsoleInput = false;
    std::string consoleInput;
    // Console reads before that return nothing, as a read cut short by
    // Ctrl+C does.
    int cutShortReads = 0;

    // Redirected input, one entry per ReadFile. A piece larger than the
    // request is split; once the pieces run out, every read returns `end`.
    std::deque<ReadResult> pieces;
    size_t frontOffset = 0;  // bytes of the first piece already delivered
    ReadResult end;  // default: success with 0 bytes, the end of a file

    bool consoleOutput = true;  // false: WriteConsoleA fails, WriteFile takes the bytes
    std::string output;         // every byte written, either way

    bool mutexFails = false;

    // The clock, in ticks of kTicksPerSecond; only the timer request
    // advances it, by timerRequestTicks (loading a library takes time).
    uint64_t clock = 1'000'000'007;
    uint64_t timerRequestTicks = 0;

    // Return true to refuse an allocation of that many bytes.
    std::function<bool(size_t)> refuseAllocation;

    std::vector<std::string> calls;  // e.g. "CreateMutexA null unowned Tessivar_Now", "Sleep 4000"
    int fileReads = 0;
    std::vector<uint32_t> readRequests;  // what each ReadFile asked for
    std::map<void*, size_t> liveBlocks;
    size_t allocations = 0;

    uint32_t lastError = 0;
};

// The one platform the program sees; tests reset it in their fixtures.
Platform& state();
void reset();

// Cuts `input` into reads of `chunk` bytes each.
std::deque<ReadResult> Chunked(const std::string& input, size_t chunk);

}  // namespace fake
