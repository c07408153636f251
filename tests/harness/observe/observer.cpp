#include "observe/observer.h"

namespace observe {

Observer::Observer(std::vector<std::string> names, double stallMs)
    : names_(std::move(names)), stallMs_(stallMs), seen_(names_.size()),
      appeared_(new std::atomic<int>[names_.size()]()), thread_([this] { Loop(); }) {}

std::vector<Appearance> Observer::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    return appearances_;
}

void Observer::Loop() {
    double previous = 0;
    while (!stop_) {
        double now = NowMs();
        if (previous > 0 && now - previous > longestGap_) longestGap_ = now - previous;
        if (previous > 0 && now - previous > stallMs_) stalls_.push_back({previous, now});
        previous = now;
        PollOnce(names_, seen_, [this](size_t i, const Sighting& s, bool appeared) {
            if (appeared) {
                ++appeared_[i];
            } else {
                Keep(i, s.after);
            }
        });
        Sleep(1);
    }
    double now = NowMs();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (seen_[i].present) Keep(i, now);
    }
}

void Observer::Keep(size_t i, double after) {
    const Sighting& s = seen_[i];
    appearances_.push_back({i, {s.before, s.first, s.last, after, s.state}});
}

}  // namespace observe
