#include "judge.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "console/console.h"

namespace judge {

namespace {

#ifdef __MINGW_PRINTF_FORMAT
#define JUDGE_PRINTF __MINGW_PRINTF_FORMAT
#else
#define JUDGE_PRINTF printf
#endif
std::string Printf(const char* format, ...) __attribute__((format(JUDGE_PRINTF, 1, 2)));
std::string Printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Escape(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c > 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += Printf("\\x%02X", c);
        }
    }
    return out.empty() ? "-" : out;
}

std::string Unescape(std::string_view word) {
    if (word == "-") return {};
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 3 < word.size() && word[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(std::string(word.substr(i + 2, 2)).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += word[i];
        }
    }
    return out;
}

// A command line short enough for a log line, its odd bytes shown.
std::string Shown(const std::string& line) {
    std::string shown;
    for (unsigned char c : line) {
        if (shown.size() >= 60) return shown + "...";
        shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Printf("\\x%02X", c);
    }
    return shown;
}

std::string HelpScreenBytes() {
    std::string bytes;
    for (const char* line : console::kHelpScreen) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How many times a name held by runs with these lifetimes must at least
// appear: runs that were never alive together cannot share one object.
size_t SeparateLifetimes(std::vector<std::pair<double, double>> lives) {
    std::sort(lives.begin(), lives.end());
    size_t groups = 0;
    double reach = -1e300;
    for (const auto& life : lives) {
        groups += life.first > reach;
        reach = std::max(reach, life.second);
    }
    return groups;
}

// Collects one verdict over the runs of a batch: the offenders are named
// (the first few), and a run that cannot be judged makes the whole verdict
// "cannot judge" unless another run already failed it.
class Tally {
public:
    void Fail(const std::string& why) { Note(failed_, why); }
    void CannotJudge(const std::string& why) { Note(unjudged_, why); }
    Verdict Close(const std::string& text) const {
        Kind kind = failed_.count ? Kind::Fail : unjudged_.count ? Kind::CannotJudge : Kind::Pass;
        const Notes& shown = failed_.count ? failed_ : unjudged_;
        std::string all = text;
        if (shown.count) all += Printf(" (%d %s)", shown.count, failed_.count ? "not" : "cannot be judged");
        for (const std::string& why : shown.first) all += "\n        " + why;
        return {kind, all};
    }

private:
    struct Notes {
        int count = 0;
        std::vector<std::string> first;
    };
    static void Note(Notes& notes, const std::string& why) {
        if (++notes.count <= 5) notes.first.push_back(why);
    }
    Notes failed_, unjudged_;
};

}  // namespace

int NameIndex(std::string_view name) {
    for (int i = 0; i < kNameCount; ++i) {
        if (name == kNames[i]) return i;
    }
    return -1;
}

double StallWithin(const std::vector<Stall>& stalls, double from, double to) {
    double longest = 0;
    for (const Stall& s : stalls) {
        longest = std::max(longest, std::min(s.to, to) - std::max(s.from, from));
    }
    return longest;
}

std::vector<Verdict> Judge(const Record& r, const Limits& limits) {
    std::vector<Verdict> verdicts;
    const char* label = r.label.c_str();
    size_t count = r.runs.size();

    Tally codes;
    for (const Run& run : r.runs) {
        if (!run.exited || run.code != run.expected.code) {
            codes.Fail(Printf("[%s] %s %lu, not %lu", Shown(run.expected.commandLine).c_str(),
                              run.exited ? "exited with" : "did not end by itself; exit code",
                              static_cast<unsigned long>(run.code),
                              static_cast<unsigned long>(run.expected.code)));
        }
    }
    verdicts.push_back(codes.Close(Printf("%s: each of %zu runs ends by itself with its exit code", label, count)));

    // Timing: each run against its twin, against the twins of its kind that
    // ran beside it, and against the typical twin of its kind in the batch
    // (the median), within half a hold and the clocks' uncertainty of one of
    // them. Runs resumed together with their twins start in whatever order
    // the machine gives them, so any twin of the same kind among them is as
    // much this run's twin as its own; one slow twin does not make a right
    // run wrong, and a run a hold off is a hold off from all of them. A long
    // stall of the poller while a run and its twin ran says the machine may
    // have held one of them back: the check cannot judge.
    auto kind = [](const Run& run) { return run.expected.lastsHold * 2 + run.expected.helpScreen; };
    std::vector<double> twinTimes[4];
    for (const Run& run : r.runs) {
        if (run.twinExited) twinTimes[kind(run)].push_back(run.twinEnded - run.twinStarted);
    }
    Tally timing;
    std::vector<double> excesses;
    const double limit = limits.excessMs + r.clockSlackMs;
    double longestStall = 0;
    for (const Run& run : r.runs) {
        if (!run.exited) continue;  // already failed above
        std::string line = Shown(run.expected.commandLine);
        if (!run.twinExited) {
            timing.CannotJudge(Printf("[%s] its twin did not end", line.c_str()));
            continue;
        }
        double stall = StallWithin(r.stalls, std::min(run.started, run.twinStarted),
                                   std::max(run.ended, run.twinEnded));
        double excess = run.Excess();
        double beside = excess;
        for (const Run& other : r.runs) {
            if (&other == &run || !other.twinExited || kind(other) != kind(run) ||
                other.twinStarted > run.ended || other.twinEnded < run.started) {
                continue;
            }
            double against = run.Elapsed() - (other.twinEnded - other.twinStarted);
            if (std::abs(against) < std::abs(beside)) beside = against;
        }
        double typical = run.Elapsed() - Median(twinTimes[kind(run)]);
        double closest = std::abs(typical) < std::abs(beside) ? typical : beside;
        excesses.push_back(closest);
        longestStall = std::max(longestStall, stall);
        if (std::abs(closest) > limit) {
            timing.Fail(Printf("[%s] lasted %.0f ms, %+.0f against its twin, %+.0f against the nearest "
                               "twin of its kind beside it and %+.0f against the typical one (limit %.0f)",
                               line.c_str(), run.Elapsed(), excess, beside, typical, limit));
        } else if (stall > limits.stallCeilingMs) {
            timing.CannotJudge(Printf("[%s] the poller stalled %.0f ms while it ran, beyond %.0f",
                                      line.c_str(), stall, limits.stallCeilingMs));
        }
    }
    if (!excesses.empty()) {
        verdicts.push_back(timing.Close(Printf(
            "%s: each run lasts as long as its twin, one beside it or the typical one (%+.0f / %+.0f / %+.0f ms; "
            "limit %.0f ms; stalls up to %.0f ms, at most %.0f)",
            label, *std::min_element(excesses.begin(), excesses.end()), Median(excesses),
            *std::max_element(excesses.begin(), excesses.end()), limit, longestStall,
            limits.stallCeilingMs)));
    } else if (count > 0) {
        verdicts.push_back(timing.Close(Printf("%s: no run can be timed against its twin", label)));
    }

    Tally stray;
    int straySightings = 0;
    for (int name = 0; name < kNameCount; ++name) {
        std::vector<const Run*> holders;
        for (const Run& run : r.runs) {
            if (run.expected.name == name) holders.push_back(&run);
        }
        const std::vector<Interval>& seen = r.seen[name];
        if (holders.empty()) {
            straySightings += static_cast<int>(seen.size());
            if (!seen.empty()) stray.Fail(Printf("%s appeared %zu times", kNames[name], seen.size()));
            continue;
        }
        // Holds that overlap make one object: at least once for each group
        // of runs never alive together, at most once a run.
        std::vector<std::pair<double, double>> lives;
        for (const Run* run : holders) lives.push_back({run->started, run->ended + r.clockSlackMs});
        size_t fewest = SeparateLifetimes(lives), most = holders.size();
        bool counted = seen.size() >= fewest && seen.size() <= most;
        verdicts.push_back({counted ? Kind::Pass : Kind::Fail,
                            Printf("%s: %s appears %zu times (%zu to %zu, from how its %zu holders' "
                                   "lifetimes overlap)",
                                   label, kNames[name], seen.size(), fewest, most, holders.size())});

        // Each holder's hold lies inside its lifetime: the object was there
        // for the hold time while the run was alive.
        Tally covered;
        for (const Run* run : holders) {
            double longest = 0;
            for (const Interval& v : seen) {
                longest = std::max(longest, std::min(v.after, run->ended + r.clockSlackMs) -
                                                std::max(v.before, run->started));
            }
            if (longest < limits.holdMs - limits.holdSlackMs) {
                covered.Fail(Printf("[%s] %s there for at most %.0f ms of its life",
                                    Shown(run->expected.commandLine).c_str(), kNames[name], longest));
            }
        }
        verdicts.push_back(covered.Close(Printf("%s: %s there through each of its %zu holds, while "
                                                "its run lived", label, kNames[name], holders.size())));

        // Each appearance: no shorter than a hold, gone by the time the last
        // run alive with it ended, and, when it was one run's alone, no
        // longer than that run's twin held its own name.
        Tally bounds;
        std::string alone;
        int shared = 0;
        for (const Interval& v : seen) {
            std::vector<const Run*> with;
            for (const Run* run : holders) {
                if (run->started < v.last && run->ended + r.clockSlackMs > v.first) with.push_back(run);
            }
            if (v.Longest() < limits.holdMs - limits.holdSlackMs) {
                bounds.Fail(Printf("held %.1f to %.1f ms, shorter than %.0f", v.Shortest(),
                                   v.Longest(), limits.holdMs - limits.holdSlackMs));
                continue;
            }
            if (with.empty()) {
                bounds.Fail(Printf("held %.1f ms while none of its runs lived", v.Shortest()));
                continue;
            }
            double end = 0;
            for (const Run* run : with) end = std::max(end, run->ended);
            if (v.last > end + r.clockSlackMs) {
                bounds.Fail(Printf("seen %.1f ms after its last run ended (clocks known to %.2f ms)",
                                   v.last - end, r.clockSlackMs));
                continue;
            }
            if (with.size() > 1) {  // shared: the runs' excesses bound it
                ++shared;
                continue;
            }
            const Run& run = *with[0];
            // A hold beside other programs starting may end late by seconds
            // on an emulated machine, its twin's too, and unevenly: there
            // its run's excess bounds it. Alone, its twin's hold does.
            bool beside = false;
            for (const Run& other : r.runs) {
                beside |= &other != &run && other.started < v.last && other.ended > v.first;
                beside |= &other != &run && other.twinStarted < v.last && other.twinEnded > v.first;
            }
            if (beside) {
                ++shared;
                continue;
            }
            if (run.twinHolds.size() != 1) {
                bounds.CannotJudge(Printf("[%s] its twin's hold was seen %zu times",
                                          Shown(run.expected.commandLine).c_str(), run.twinHolds.size()));
                continue;
            }
            const Interval& twin = run.twinHolds[0];
            // A program that woke late from its hold, while the poller
            // stalled too, ended late: the stall counts from when the hold
            // could have ended at the earliest to when it was seen gone.
            double stall = StallWithin(r.stalls, v.before + limits.holdMs - limits.holdSlackMs, v.after);
            // The hold time bounds it; where the run held longer, what its
            // twin surely held tells how late a sleeper woke here (the twin's
            // end may be unknown by a stall, its shortest hold is not).
            double upper = limits.holdMs + limits.holdSlackMs + stall;
            if (v.Shortest() > upper) {
                upper = std::max(limits.holdMs, twin.Shortest()) + limits.holdSlackMs + stall;
            }
            alone = Printf("; alone: %.1f to %.1f ms, at most %.1f: the hold or its twin's %.1f "
                           "to %.1f, +%.0f slack, +%.0f stall",
                           v.Shortest(), v.Longest(), upper, twin.Shortest(), twin.Longest(),
                           limits.holdSlackMs, stall);
            // A bound too far over the hold tells neither way: a 4500 ms
            // hold could pass it, and a right one late like its twin fail it.
            if (upper - limits.holdMs > limits.holdCeilingMs) {
                bounds.CannotJudge(Printf("[%s] held %.1f ms; its bound is %.0f ms over the hold, "
                                          "beyond %.0f",
                                          Shown(run.expected.commandLine).c_str(), v.Shortest(),
                                          upper - limits.holdMs, limits.holdCeilingMs));
            } else if (v.Shortest() > upper) {
                bounds.Fail(Printf("[%s] held %.1f to %.1f ms, longer than %.1f (the hold or its "
                                   "twin's %.1f to %.1f, +%.0f slack, +%.0f stall)",
                                   Shown(run.expected.commandLine).c_str(), v.Shortest(), v.Longest(),
                                   upper, twin.Shortest(), twin.Longest(), limits.holdSlackMs, stall));
            }
        }
        if (seen.size() != 1) alone.clear();
        std::string beside = shared > 0 ? Printf("; %d shared or beside other runs, bounded by "
                                                 "their runs' times", shared)
                                        : std::string();
        verdicts.push_back(bounds.Close(Printf("%s: each %s lasts a hold, and ends with its run%s%s",
                                               label, kNames[name], alone.c_str(), beside.c_str())));
    }
    verdicts.push_back(stray.Close(
        Printf("%s: no name appears that no run holds (%d sightings)", label, straySightings)));

    Tally help;
    int helped = 0;
    for (const Run& run : r.runs) {
        if (!run.expected.helpScreen) continue;
        ++helped;
        if (run.output != HelpScreenBytes()) {
            help.Fail(Printf("[%s] wrote %zu bytes: %.60s", Shown(run.expected.commandLine).c_str(),
                             run.output.size(), Escape(run.output).c_str()));
        }
    }
    if (helped > 0) {
        verdicts.push_back(help.Close(Printf("%s: the help screen arrives byte for byte (%zu bytes, %d runs)",
                                             label, HelpScreenBytes().size(), helped)));
    }
    return verdicts;
}

std::string Format(const Record& r) {
    std::string text = "batch " + Escape(r.label) + "\n";
    text += Printf("clock %.3f\n", r.clockSlackMs);
    for (const Run& run : r.runs) {
        const Expected& e = run.expected;
        text += "run " + Escape(e.commandLine) + " " + (e.name >= 0 ? kNames[e.name] : "-");
        text += Printf(" code %lu hold %d help %d", static_cast<unsigned long>(e.code), e.lastsHold,
                       e.helpScreen);
        text += Printf(" | %d %lu %.3f %.3f | twin %d %.3f %.3f | ", run.exited,
                       static_cast<unsigned long>(run.code), run.started, run.ended, run.twinExited,
                       run.twinStarted, run.twinEnded);
        text += Escape(run.output) + "\n";
        for (const Interval& v : run.twinHolds) {
            text += Printf("twin-seen %.3f %.3f %.3f %.3f\n", v.before, v.first, v.last, v.after);
        }
    }
    for (int name = 0; name < kNameCount; ++name) {
        for (const Interval& v : r.seen[name]) {
            text += Printf("seen %s %.3f %.3f %.3f %.3f\n", kNames[name], v.before, v.first, v.last,
                           v.after);
        }
    }
    for (const Stall& s : r.stalls) text += Printf("stall %.3f %.3f\n", s.from, s.to);
    return text;
}

bool Parse(std::string_view text, Record& r, std::string* error) {
    r = Record{};
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        std::vector<std::string> words;
        for (size_t at = 0; at < line.size();) {
            size_t space = line.find(' ', at);
            if (space == std::string_view::npos) space = line.size();
            if (space > at) words.emplace_back(line.substr(at, space - at));
            at = space + 1;
        }
        auto fail = [&](const char* what) {
            if (error) *error = Printf("line %d: %s", number, what);
            return false;
        };
        auto interval = [&](size_t from, Interval& v) {
            if (words.size() != from + 4) return false;
            double* times[] = {&v.before, &v.first, &v.last, &v.after};
            for (size_t i = 0; i < 4; ++i) *times[i] = std::strtod(words[from + i].c_str(), nullptr);
            return true;
        };
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& kind = words[0];
        if (kind == "batch" && words.size() == 2) {
            r.label = Unescape(words[1]);
        } else if (kind == "clock" && words.size() == 2) {
            r.clockSlackMs = std::strtod(words[1].c_str(), nullptr);
        } else if (kind == "run" && words.size() == 21 &&
                   words[9] == "|" && words[14] == "|" && words[19] == "|") {
            Run run;
            Expected& e = run.expected;
            e.commandLine = Unescape(words[1]);
            e.name = NameIndex(words[2]);
            e.code = static_cast<uint32_t>(std::strtoul(words[4].c_str(), nullptr, 10));
            e.lastsHold = words[6] == "1";
            e.helpScreen = words[8] == "1";
            run.exited = words[10] == "1";
            run.code = static_cast<uint32_t>(std::strtoul(words[11].c_str(), nullptr, 10));
            run.started = std::strtod(words[12].c_str(), nullptr);
            run.ended = std::strtod(words[13].c_str(), nullptr);
            run.twinExited = words[16] == "1";
            run.twinStarted = std::strtod(words[17].c_str(), nullptr);
            run.twinEnded = std::strtod(words[18].c_str(), nullptr);
            run.output = Unescape(words[20]);
            r.runs.push_back(std::move(run));
        } else if (kind == "twin-seen") {
            if (r.runs.empty()) return fail("a twin's sighting before any run");
            Interval v;
            if (!interval(1, v)) return fail("a twin's sighting needs four times");
            r.runs.back().twinHolds.push_back(v);
        } else if (kind == "seen" && words.size() == 6) {
            int name = NameIndex(words[1]);
            Interval v;
            if (name < 0 || !interval(2, v)) return fail("a sighting needs a name and four times");
            r.seen[name].push_back(v);
        } else if (kind == "stall" && words.size() == 3) {
            r.stalls.push_back({std::strtod(words[1].c_str(), nullptr), std::strtod(words[2].c_str(), nullptr)});
        } else {
            return fail("not a line of a record");
        }
    }
    return true;
}

}  // namespace judge
