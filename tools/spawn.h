// Starting a process, and telling a launch the system refused from one that
// went wrong. Shared by the watcher and the end-to-end harness.
#pragma once

#include <windows.h>

#include <cstdio>

namespace spawn {

// CreateProcess fails with ERROR_INTERNAL_ERROR when the new process died
// while the system was still setting it up (under Wine: before its loader
// reported to the server that the process had started), so none of the
// program's code ran. Nothing was started: trying again is safe. Any other
// error is the caller's.
inline bool Refused(DWORD error) { return error == ERROR_INTERNAL_ERROR; }
constexpr int kTries = 5;

struct Result {
    bool started = false;
    int tries = 0;    // CreateProcess calls made
    DWORD error = 0;  // the last failed call's error
};

// create() makes one CreateProcess call and returns what it returned. A
// refusal is tried again after a short pause, up to kTries calls in all;
// every outcome but a first-time start is told on `log`.
template <typename Create>
Result Start(const char* what, Create create, std::FILE* log = stdout) {
    Result r;
    for (;;) {
        ++r.tries;
        if (create()) {
            r.started = true;
            break;
        }
        r.error = GetLastError();
        if (!Refused(r.error) || r.tries == kTries) break;
        Sleep(50 * r.tries);
    }
    if (r.started && r.tries > 1) {
        std::fprintf(log, "launch of [%.80s] refused by the platform (error %lu), started on try %d\n",
                     what, r.error, r.tries);
    } else if (!r.started && Refused(r.error)) {
        std::fprintf(log, "launch of [%.80s] refused by the platform %d times (error %lu): not started\n",
                     what, r.tries, r.error);
    } else if (!r.started) {
        std::fprintf(log, "launch of [%.80s] failed: error %lu\n", what, r.error);
    }
    std::fflush(log);
    return r;
}

}  // namespace spawn
