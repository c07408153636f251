#include "signal/signal.h"

#include "platform/memory.h"

namespace signalling {

namespace {
// Process-wide, constant-initialised: no static constructor runs for it.
constinit bool timerResolutionRequested = false;
}  // namespace

void WaitMilliseconds(uint32_t milliseconds) {
    if (!timerResolutionRequested) {
        // The first request loads the timer's library, which can take tens
        // of milliseconds; that time counts towards the wait, so a hold stays
        // the hold time.
        uint64_t start = os::QueryPerformanceCounter();
        os::TimeBeginPeriod1();  // on failure the default resolution serves
        timerResolutionRequested = true;
        uint64_t spent = (os::QueryPerformanceCounter() - start) * 1000 /
                         os::QueryPerformanceFrequency();
        milliseconds = spent < milliseconds ? milliseconds - static_cast<uint32_t>(spent) : 0;
    }
    os::Sleep(milliseconds);
}

void ForgetTimerResolutionRequest() { timerResolutionRequested = false; }

bool SendSignal(const SignalEntry& entry) {
    // A mutex that already exists (another front end holding the same
    // command) is as good as a new one. Unowned: the backup application
    // only looks for the name, and a peer that waits on it must not find
    // it taken, nor abandoned once we end.
    os::UniqueHandle mutex(os::CreateMutexA(nullptr, false, entry.mutexName));
    WaitMilliseconds(kSignalHoldTime);
    return static_cast<bool>(mutex);
}

}  // namespace signalling
