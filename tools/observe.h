// Looking at the Tessivar_* names as the backup application would: open each
// mutex by name, about once a millisecond, and note when it appears and when
// it is gone. Shared by the watcher and the end-to-end harness.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace observe {

// Asks for 1 ms timer resolution so that a 1 ms poll is one. winmm is not a
// KnownDLL: a winmm.dll dropped beside a shipped tool (a Downloads folder)
// would be loaded in its place through a static import. So it is loaded by
// full path from the system directory, as TessivarCommand.exe does.
inline bool RequestMillisecondTimer() {
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    std::string path = std::string(folder, length) + "\\winmm.dll";
    HMODULE winmm = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (winmm == nullptr) return false;
    using TimeBeginPeriod = UINT(WINAPI*)(UINT);
    auto timeBeginPeriod = reinterpret_cast<TimeBeginPeriod>(
        reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
    return timeBeginPeriod != nullptr && timeBeginPeriod(1) == TIMERR_NOERROR;
}

inline constexpr const char* kNames[] = {"Tessivar_Inactive", "Tessivar_Active", "Tessivar_Now"};
inline constexpr int kNameCount = 3;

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

inline bool MutexExists(const char* name) {
    HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (h == nullptr) {
        return false;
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
};

// Looks for one name once: 1 when it has just appeared, -1 when it has just
// gone, else 0.
inline int Look(const char* name, Sighting& s) {
    double began = NowMs();
    bool exists = MutexExists(name);
    double ended = NowMs();
    int change = 0;
    if (exists && !s.present) {
        s.present = true;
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

// Polls all names once; calls onChange(index, sighting, appeared) on each change.
template <typename OnChange>
void PollOnce(Sighting (&seen)[kNameCount], OnChange onChange) {
    for (int i = 0; i < kNameCount; ++i) {
        if (int change = Look(kNames[i], seen[i])) onChange(i, seen[i], change > 0);
    }
}

}  // namespace observe
