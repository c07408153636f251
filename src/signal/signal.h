// The program's only channel to the backup application: a named mutex that
// exists for the hold time. Nothing comes back.
#pragma once

#include <cstdint>

namespace signalling {

struct SignalEntry {
    const char* command;    // the word a user types
    const char* mutexName;  // what the backup application looks for; case matters
    const char* meaning;    // the help screen's wording (a unit test holds the two together)
};

inline constexpr SignalEntry kSignalTable[] = {
    {"inactive", "Tessivar_Inactive", "set backup to 'inactive'"},
    {"active", "Tessivar_Active", "set backup to 'active'"},
    {"start", "Tessivar_Now", "start backup cycle now"},
};

inline constexpr uint32_t kSignalHoldTime = 4000;

// Creates the entry's mutex, keeps it for the hold time and closes it. The
// hold runs even when no object could be had; the result says whether the
// signal was actually given.
bool SendSignal(const SignalEntry& entry);

// Blocks for `milliseconds` with 1 ms timer resolution, requested once before
// the first wait and never withdrawn.
void WaitMilliseconds(uint32_t milliseconds);

// Lets each unit test start like a fresh process that has not asked yet.
void ForgetTimerResolutionRequest();

}  // namespace signalling
