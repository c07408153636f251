#include "signal/signal.h"

#include "platform/memory.h"

namespace signalling {

namespace {
// Process-wide, constant-initialised: no static constructor runs for it.
constinit bool timerResolutionRequested = false;
}  // namespace

void WaitMilliseconds(uint32_t milliseconds) {
    if (!timerResolutionRequested) {
        os::TimeBeginPeriod1();  // on failure the default resolution serves
        timerResolutionRequested = true;
    }
    os::Sleep(milliseconds);
}

void ForgetTimerResolutionRequest() { timerResolutionRequested = false; }

bool SendSignal(const SignalEntry& entry) {
    // Loading the timer's library takes tens of milliseconds; done before
    // the object exists, it does not stretch the hold.
    os::PrepareTimeBeginPeriod();
    // A mutex that already exists (another front end holding the same
    // command) is as good as a new one.
    os::UniqueHandle mutex(os::CreateMutexA(entry.mutexName));
    WaitMilliseconds(kSignalHoldTime);
    return static_cast<bool>(mutex);
}

}  // namespace signalling
