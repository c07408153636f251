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

// What one poll loop saw of one name: every sighting widens the current
// interval; a poll that misses the name closes it.
// A poller that stalls (a busy or emulated machine) knows the true start
// only to lie between its last miss and its first sighting, and the true end
// between its last sighting and the next miss.
struct Sighting {
    bool present = false;
    double missed = 0;  // the latest poll that missed it
    double before = 0;  // the last poll that missed it before `first`
    double first = 0;   // first sighting of the current or last interval
    double last = 0;    // last sighting
    double after = 0;   // the first poll that missed it after `last`
    int intervals = 0;  // how many times the name appeared
};

// Polls all names once; calls onChange(index, sighting, appeared) on each change.
template <typename OnChange>
void PollOnce(Sighting (&seen)[kNameCount], OnChange onChange) {
    for (int i = 0; i < kNameCount; ++i) {
        bool exists = MutexExists(kNames[i]);
        double now = NowMs();
        Sighting& s = seen[i];
        if (exists && !s.present) {
            s.present = true;
            s.before = s.missed;
            s.first = now;
            s.last = now;
            ++s.intervals;
            onChange(i, s, true);
        } else if (exists) {
            s.last = now;
        } else if (s.present) {
            s.present = false;
            s.after = now;
            onChange(i, s, false);
        }
        if (!exists) s.missed = now;
    }
}

}  // namespace observe
