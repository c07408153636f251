// Asks Windows for 1 ms timer resolution, so that a 4000 ms sleep ends within
// a millisecond of it and a 1 ms poll is one. Shared by the program, its
// tools and the twins, and free of the C runtime like the program.
//
// winmm is not a KnownDLL: a winmm.dll dropped beside a program (a Downloads
// folder) would be loaded in its place through a static import or the search
// path. So it is loaded by full path from the system directory, and only when
// asked for. It stays loaded: the resolution lasts until the process ends.
#pragma once

#include <windows.h>

namespace platform {

inline bool RequestMillisecondTimer() {
    char path[MAX_PATH + 16];
    static constexpr char kDll[] = "\\winmm.dll";
    UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    for (UINT i = 0; i < sizeof kDll; ++i) {
        path[length + i] = kDll[i];
    }
    HMODULE winmm = ::LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (winmm == nullptr) {
        return false;
    }
    using TimeBeginPeriod = UINT(WINAPI*)(UINT);
    auto timeBeginPeriod = reinterpret_cast<TimeBeginPeriod>(
        reinterpret_cast<void*>(::GetProcAddress(winmm, "timeBeginPeriod")));
    return timeBeginPeriod != nullptr && timeBeginPeriod(1) == TIMERR_NOERROR;
}

}  // namespace platform
