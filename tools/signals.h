// The signals as the proof knows them: the names a right program holds and
// how long it holds one. Written here, not taken from the program's sources,
// which they are to check. The judge, the observer, the watcher and the
// twins read them from here.
#pragma once

namespace signals {

inline constexpr const char* kNames[] = {"Tessivar_Inactive", "Tessivar_Active", "Tessivar_Now"};
inline constexpr int kNameCount = 3;
inline constexpr unsigned kHoldMs = 4000;
// The poller looks every millisecond; a gap of more than this between two
// looks is a stall (the judge and the observer both count it so).
inline constexpr double kPollStallMs = 5;

}  // namespace signals
