// Moments on the harness's clock, in milliseconds: what the poller saw of a
// name, and when it did not look. Written by the poller and the driver, read
// by the judge.
#pragma once

namespace timeline {

// What a peer that waits on the object for no time finds, the first time the
// poller sees it: free to take (the poller gives it back at once), owned by
// another, or abandoned by an owner that ended; unknown where it was not
// looked at (records kept before the poller looked).
enum class State { Unknown, Free, Owned, Abandoned };

// One appearance of a name. Each probe of the poller is stamped before and
// after it looks: the name appeared after `before` and by `first`, and was
// gone after `last` and by `after`.
struct Interval {
    double before = 0, first = 0, last = 0, after = 0;
    State state = State::Unknown;
    double Shortest() const { return last - first; }  // what the poller saw
    double Longest() const { return after - before; }  // what it may have missed
};

// A time the poller went without looking: everything it saw around it is
// known only to that width, and every sleeper on the machine may have woken
// that late.
struct Stall {
    double from = 0, to = 0;
};

// Whether two stretches of time, each from its start to its end, share a
// moment.
inline bool Overlaps(double aFrom, double aTo, double bFrom, double bTo) { return aFrom < bTo && bFrom < aTo; }

}  // namespace timeline
