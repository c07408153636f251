// Watches names on a thread of its own while programs run: every appearance
// as an interval, and every time the poller went without looking. Shared by
// the end-to-end driver and the benchmark.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "observe.h"
#include "thread.h"
#include "timeline.h"

namespace observe {

struct Appearance {
    size_t name;  // index into the names watched
    timeline::Interval times;
};

class Observer {
public:
    // Watches `names` about once a millisecond and keeps every gap of more
    // than `stallMs` between two looks.
    explicit Observer(std::vector<std::string> names = {kNames, kNames + kNameCount}, double stallMs = signals::kPollStallMs);
    ~Observer() { Stop(); }
    // Stops watching; an appearance still open ends at the stop.
    std::vector<Appearance> Stop();
    const std::vector<timeline::Stall>& Stalls() const { return stalls_; }
    // How many times name i has appeared so far; safe while the observer runs.
    int Appearances(size_t i) const { return appeared_[i].load(); }
    // The longest the poller went between two looks (it asks for 1 ms): how
    // late a sleeping thread woke on this machine while it watched.
    double LongestGapMs() const { return longestGap_; }

private:
    void Loop();
    void Keep(size_t i, double after);

    std::vector<std::string> names_;
    double stallMs_;
    std::vector<Sighting> seen_;
    std::unique_ptr<std::atomic<int>[]> appeared_;
    std::atomic<bool> stop_{false};
    double longestGap_ = 0;
    std::vector<timeline::Stall> stalls_;
    std::vector<Appearance> appearances_;
    win::Thread thread_;
};

}  // namespace observe
