// Looking at the Tessivar_* names as the backup application would: open each
// mutex by name, about once a millisecond, and note when it appears and when
// it is gone. Shared by the watcher and the end-to-end harness.
#pragma once

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "platform/millisecond_timer.h"
#include "signals.h"
#include "timeline.h"

namespace observe {

using signals::kNameCount;
using signals::kNames;

// Milliseconds on a monotonic clock with sub-millisecond resolution.
inline double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Opens the mutex of that name as a peer would, and closes it: whether it
// exists. Given `state`, also waits on it for no time, as a peer taking it
// would, gives back what that took at once, and says what it found.
inline bool MutexExists(const char* name, timeline::State* state = nullptr) {
    HANDLE h = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    if (h == nullptr) {
        return false;
    }
    if (state != nullptr) {
        DWORD wait = WaitForSingleObject(h, 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(h);
        *state = wait == WAIT_OBJECT_0    ? timeline::State::Free
                 : wait == WAIT_ABANDONED ? timeline::State::Abandoned
                 : wait == WAIT_TIMEOUT   ? timeline::State::Owned
                                          : timeline::State::Unknown;
    }
    CloseHandle(h);
    return true;
}

// What one poll loop saw of one name. Every probe is stamped before and after
// it looks, so that a poller that stalls inside a probe (a busy or emulated
// machine) still knows each sighting to lie within its two stamps:
// the name appeared after `before` and by `first`, and was gone after `last`
// and by `after`. So the hold lasted at least last - first and at most
// after - before.
struct Sighting {
    bool present = false;
    double missed = 0;  // when the latest probe that missed it began
    double before = 0;  // when the last probe that missed it before `first` began
    double first = 0;   // when the first probe of the current or last interval ended
    double last = 0;    // when the latest probe that saw it began
    double after = 0;   // when the first probe that missed it after `last` ended
    int intervals = 0;  // how many times the name appeared
    timeline::State state = timeline::State::Unknown;  // what a peer found at `first`
};

// Looks for one name once: 1 when it has just appeared, -1 when it has just
// gone, else 0. A name not there at the last look is also looked at as a
// peer taking it would: once an appearance, which costs the poller little.
inline int Look(const char* name, Sighting& s) {
    double began = NowMs();
    timeline::State state = timeline::State::Unknown;
    bool exists = MutexExists(name, s.present ? nullptr : &state);
    double ended = NowMs();
    int change = 0;
    if (exists && !s.present) {
        s.present = true;
        s.state = state;
        s.before = s.missed;
        s.first = ended;
        s.last = began;
        ++s.intervals;
        change = 1;
    } else if (exists) {
        s.last = began;
    } else if (s.present) {
        s.present = false;
        s.after = ended;
        change = -1;
    }
    if (!exists) s.missed = began;
    return change;
}

inline const char* NameText(const char* name) { return name; }
inline const char* NameText(const std::string& name) { return name.c_str(); }

// Polls every name once; calls onChange(index, sighting, appeared) on each
// change. `names` and `seen` are arrays or vectors of one size.
template <typename Names, typename Seen, typename OnChange>
void PollOnce(const Names& names, Seen& seen, OnChange onChange) {
    for (size_t i = 0; i < std::size(names); ++i) {
        if (int change = Look(NameText(names[i]), seen[i])) onChange(i, seen[i], change > 0);
    }
}

}  // namespace observe
