#include "judge/judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "expected_help.h"
#include "judge/median.h"
#include "record/printf.h"

namespace judge {

namespace {

// A command line short enough for a log line, its odd bytes shown.
std::string Printable(const std::string& line) {
    std::string shown;
    for (unsigned char c : line) {
        if (shown.size() >= 60) return shown + "...";
        shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Printf("\\x%02X", c);
    }
    return shown;
}

std::string HelpScreenBytes() { return expected::kHelpBytes; }

// The help screen's lines, as a console shows them.
std::vector<std::string> HelpScreenLines() {
    std::vector<std::string> lines;
    std::string_view bytes = expected::kHelpBytes;
    for (size_t end; (end = bytes.find("\r\n")) != std::string_view::npos; bytes.remove_prefix(end + 2)) {
        lines.emplace_back(bytes.substr(0, end));
    }
    return lines;
}

// A run as its verdicts name it: its command line, or at the console what
// was typed.
std::string Tag(const Expected& e) {
    if (!e.atConsole) return Printable(e.commandLine);
    std::string keys;
    for (char c : e.typed) keys += c == '\b' ? "<Backspace>" : c == '\x1A' ? "<Ctrl+Z>" : std::string(1, c);
    return "typed " + Printable(keys) + " <" + FinishName(e.finish) + ">";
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

// How one measure of a run is judged, as the measuring pass found it: the
// limit it is compared against, and where a result says nothing of the
// program, why. Empty reasons: a result on either side of the limit counts.
struct Gauge {
    double limit = HUGE_VAL;
    // Nothing measured can be judged.
    std::string unknown;
    // A result within the limit says nothing: the limit had to be widened
    // past what tells a right program from a wrong one.
    std::string withinSaysNothing;
    // A result over the limit, up to `overSaysNothingUpTo`, says nothing; said
    // after what was measured.
    std::string overSaysNothing;
    double overSaysNothingUpTo = HUGE_VAL;
};

// Collects one verdict over the runs of a batch: the offenders are named
// (the first few, each led by its run, as a conformance test names its row),
// and a run that cannot be judged makes the whole verdict "cannot judge"
// unless another run already failed it. Whether a run can be judged is the
// measuring pass's answer; a rule hands it on.
class Findings {
public:
    void Fail(const std::string& why) { Note(failed_, why); }
    void Fail(const Run& run, const std::string& why) { Note(failed_, About(run) + why); }
    // False, and the reason noted, where the measure is unknown: nothing to
    // compare.
    bool Known(const Run& run, const std::string& unknown) { return Known(About(run), unknown); }
    bool Known(const std::string& unknown) { return Known("", unknown); }
    // A measure against its gauge: within the limit it passes, over it it
    // fails as `over` says, unless the gauge says a result there tells
    // nothing.
    void Compare(const Run& run, double measured, const Gauge& gauge, const std::string& over) {
        if (!Known(run, gauge.unknown)) return;
        if (measured > gauge.limit) {
            if (gauge.overSaysNothing.empty() || measured > gauge.overSaysNothingUpTo) {
                Fail(run, over);
            } else {
                Note(unjudged_, About(run) + over + gauge.overSaysNothing);
            }
        } else {
            Known(run, gauge.withinSaysNothing);
        }
    }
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
    static std::string About(const Run& run) { return "[" + Tag(run.expected) + "] "; }
    bool Known(const std::string& about, const std::string& unknown) {
        if (unknown.empty()) return true;
        Note(unjudged_, about + unknown);
        return false;
    }
    static void Note(Notes& notes, const std::string& why) {
        if (++notes.count <= 5) notes.first.push_back(why);
    }
    Notes failed_, unjudged_;
};

// What a run's twin does: a run is timed against twins of its own kind.
enum class TwinKind { Exit, PromptThenExit, Hold, PromptThenHold };

TwinKind KindOf(const Expected& e) {
    if (e.lastsHold) return e.prompts ? TwinKind::PromptThenHold : TwinKind::Hold;
    return e.prompts ? TwinKind::PromptThenExit : TwinKind::Exit;
}

double TwinTime(const Run& run) { return run.twinEnded - run.twinStarted; }

// A run that did not end by itself has no end time: its life ended when
// the harness stopped it. A twin's stop is not recorded (its run cannot be
// timed): as far as other runs are concerned, it never ended.
double End(const Run& run) { return run.exited ? run.ended : run.stopped; }
double TwinEnd(const Run& run) { return run.twinExited ? run.twinEnded : HUGE_VAL; }

// The excess of a run over the nearest of some reference times (the first
// of equals).
double NearestExcess(double elapsed, const std::vector<double>& references) {
    double nearest = elapsed - references.front();
    for (double reference : references) {
        if (std::abs(elapsed - reference) < std::abs(nearest)) nearest = elapsed - reference;
    }
    return nearest;
}

// The longest part of a stall inside [from, to], and which stall it is.
struct Longest {
    double ms = 0;
    size_t index = 0;
};
Longest LongestWithin(const std::vector<Stall>& stalls, double from, double to) {
    Longest longest;
    for (size_t i = 0; i < stalls.size(); ++i) {
        double within = std::min(stalls[i].to, to) - std::max(stalls[i].from, from);
        if (within > longest.ms) longest = {within, i};
    }
    return longest;
}

// The time a run ends for the names it holds: its end as recorded, and as
// late as the clocks allow.
double LatestEnd(const Record& r, const Run& run) { return End(run) + r.clockSlackMs; }

// Where an appearance of a name stood: alive with none of its runs, one
// run's with nothing else running (its twin's hold bounds it), one run's
// beside other runs or twins starting and ending (on an emulated machine a
// hold there may end late by seconds, its twin's too, and unevenly: that
// run's time bounds it), or shared by several of its runs (their times
// bound it).
enum class Situation { NoRun, Alone, Crowded, Shared };

struct Appearance {
    Situation situation = Situation::NoRun;
    std::vector<const Run*> with;  // its runs alive with it
};

Appearance Classify(const Record& r, const std::vector<const Run*>& holders, const Interval& v) {
    Appearance a;
    for (const Run* run : holders) {
        if (Overlaps(run->started, LatestEnd(r, *run), v.first, v.last)) a.with.push_back(run);
    }
    if (a.with.empty()) return a;
    if (a.with.size() > 1) {
        a.situation = Situation::Shared;
        return a;
    }
    const Run& run = *a.with[0];
    a.situation = Situation::Alone;
    for (const Run& other : r.runs) {
        if (&other == &run) continue;
        if (Overlaps(other.started, End(other), v.first, v.last) ||
            Overlaps(other.twinStarted, TwinEnd(other), v.first, v.last)) {
            a.situation = Situation::Crowded;
        }
    }
    return a;
}

// The upper bound of a hold that was one run's alone: the hold time, or,
// where the run held longer, what its twin surely held (a sleeper woke that
// late here; the twin's end may be unknown by a stall, its shortest hold is
// not), plus the slack and the poller's stall from when the hold could have
// ended at the earliest to when it was seen gone.
struct AloneBound {
    double upper;
    Interval twin;
    double slack, stall;
    std::string Why() const {
        return Printf("the hold or its twin's %.1f to %.1f, +%.0f slack, +%.0f stall", twin.Shortest(),
                      twin.Longest(), slack, stall);
    }
};

AloneBound BoundAlone(const Limits& l, const Interval& v, const Interval& twin, double stall) {
    double upper = l.holdMs + l.holdSlackMs + stall;
    if (v.Shortest() > upper) upper = std::max(l.holdMs, twin.Shortest()) + l.holdSlackMs + stall;
    return {upper, twin, l.holdSlackMs, stall};
}

// The least a twin surely held its own name (0 for one that holds none). A
// bare program that slept far past the hold says this machine's sleepers
// woke that late: what lasted a hold here says nothing of the program.
double ShortestTwinHold(const Run& run) {
    double held = 0;
    for (const Interval& hold : run.twinHolds) held = std::max(held, hold.Shortest());
    return held;
}

// What a peer found of a twin's own name, where it looked once.
State TwinFound(const Run& run) { return run.twinHolds.size() == 1 ? run.twinHolds[0].state : State::Unknown; }

// --- what the record lets the judge measure ------------------------------
//
// One pass over the record, before any rule: for each run and each
// appearance of a name, whether what a rule compares can be known, and
// against which limit, widened by what the record says of the same moments
// (the poller's stalls, a twin that woke late, a console with no window or
// no twin beside it). The rules only compare. The stalls the pass read are
// its output too: a kept record needs no others.

// One run's measures. Each string is why that measure cannot be known,
// empty where it can.
struct RunMeasures {
    std::string code;     // its exit code
    Gauge excess;         // its time against its twins'
    double stall = 0;     // the poller's longest stall while it and its twin ran
    std::string console;  // whether the driver found its console
    std::string window;   // whether that console has a window of its own
    std::string read;     // how much of its input it read
};

// One appearance of a held name.
struct SeenMeasures {
    Appearance where;
    // One run's alone, and its twin seen holding once: what bounds it, and
    // how its length is judged against that.
    std::optional<AloneBound> bound;
    Gauge length;
    std::string peer;  // why what a peer found of it, or of its twin's, is unknown
};

// A name some run of the batch holds.
struct HeldName {
    int name;
    std::vector<const Run*> holders;
    const std::vector<Interval>& seen;
    std::vector<SeenMeasures> measures;  // one per appearance
};

struct Measures {
    std::vector<RunMeasures> runs;  // one per run
    std::vector<HeldName> held;
    bool peerLooked = false;  // records kept before the poller looked say nothing of it
    std::string echo;         // the consoles' echo, over the batch
    std::vector<size_t> stallsRead;
};

double ReadStall(const Record& r, Measures& m, double from, double to) {
    Longest longest = LongestWithin(r.stalls, from, to);
    if (longest.ms > 0) m.stallsRead.push_back(longest.index);
    return longest.ms;
}

RunMeasures MeasureRun(const Record& r, const Limits& l, const Run& run, Measures& m) {
    RunMeasures rm;
    const Expected& e = run.expected;
    if (e.atConsole && run.console.attached && !run.console.finished) {
        rm.code = "the line could not be finished: the console has no window to close";
    } else if (e.systemCode && !run.twinExited) {
        // Where the system ends the run, the code is the one its twin got.
        rm.code = "its twin did not end, so the system's exit code is unknown";
    }
    // A long stall of the poller while a run and its twin ran says the
    // machine may have held one of them back by as much: the limit widens by
    // it, and a run within it proves nothing. A twin that held far longer
    // than the hold says a sleeper here woke that late: a run as late says
    // nothing either.
    rm.excess.limit = l.excessMs + r.clockSlackMs;
    if (!run.twinExited) {
        rm.excess.unknown = "its twin did not end";
    } else if (run.exited) {
        rm.stall = ReadStall(r, m, std::min(run.started, run.twinStarted), std::max(run.ended, run.twinEnded));
        if (rm.stall > l.stallCeilingMs) {
            rm.excess.limit += rm.stall;
            rm.excess.withinSaysNothing =
                Printf("the poller stalled %.0f ms while it ran, beyond %.0f", rm.stall, l.stallCeilingMs);
        }
        double twinHeld = ShortestTwinHold(run);
        if (twinHeld > l.holdMs + l.holdCeilingMs) {
            rm.excess.overSaysNothing = Printf(", but its twin held %.0f ms: a sleeper here woke %.0f ms late, "
                                               "beyond %.0f",
                                               twinHeld, twinHeld - l.holdMs, l.holdCeilingMs);
        }
    }
    if (!run.console.attached && !run.twinExited) {
        // The driver could not finish its twin either: the machine's
        // consoles failed the driver, not the program.
        rm.console = "no console of the program's was found, and its twin did not end";
    }
    if (!run.console.window) rm.window = "no window of its own shows (a terminal may host the console)";
    if (!run.consumedKnown) rm.read = "the harness could not tell how much of its input it read";
    return rm;
}

SeenMeasures MeasureSeen(const Record& r, const Limits& l, const HeldName& held, const Interval& v, Measures& m) {
    SeenMeasures sm;
    sm.where = Classify(r, held.holders, v);
    if (sm.where.with.empty()) return sm;
    const Run& run = *sm.where.with[0];
    if (v.state == State::Unknown || TwinFound(run) == State::Unknown) {
        sm.peer = Printf("a peer did not look at %s", v.state == State::Unknown ? "it" : "its twin's");
    }
    if (sm.where.situation != Situation::Alone) return sm;
    if (run.twinHolds.size() != 1) {
        sm.length.unknown = Printf("its twin's hold was seen %zu times", run.twinHolds.size());
        return sm;
    }
    double stall = ReadStall(r, m, v.before + l.ShortestHold(), v.after);
    sm.bound = BoundAlone(l, v, run.twinHolds[0], stall);
    sm.length.limit = sm.bound->upper;
    // A bound too far over the hold tells neither way: a 4500 ms hold could
    // pass it, and a right one late like its twin fail it.
    if (sm.bound->upper - l.holdMs > l.holdCeilingMs) {
        sm.length.unknown = Printf("held %.1f ms; its bound is %.0f ms over the hold, beyond %.0f", v.Shortest(),
                                   sm.bound->upper - l.holdMs, l.holdCeilingMs);
    } else if (run.expected.atConsole) {
        // At the console its twin is typed at before it, so a late wake of
        // this hold has no twin's beside it to show in: the bound says
        // nothing of it up to the ceiling, and past that a hold fails.
        sm.length.overSaysNothing =
            Printf(", but its twin held before it, not beside it, and it is within %.0f of the hold", l.holdCeilingMs);
        sm.length.overSaysNothingUpTo = l.holdMs + l.holdCeilingMs;
    }
    return sm;
}

Measures Measure(const Record& r, const Limits& l) {
    Measures m;
    for (const Run& run : r.runs) m.runs.push_back(MeasureRun(r, l, run, m));
    for (int name = 0; name < kNameCount; ++name) {
        HeldName held{name, {}, r.seen[name], {}};
        for (const Run& run : r.runs) {
            if (run.expected.nameIndex == name) held.holders.push_back(&run);
        }
        if (held.holders.empty()) continue;  // StrayNames
        for (const Interval& v : held.seen) held.measures.push_back(MeasureSeen(r, l, held, v, m));
        m.held.push_back(std::move(held));
    }
    for (int name = 0; name < kNameCount; ++name) {
        for (const Interval& v : r.seen[name]) m.peerLooked |= v.state != State::Unknown;
    }
    for (const Run& run : r.runs) {
        for (const Interval& v : run.twinHolds) m.peerLooked |= v.state != State::Unknown;
    }
    // No row whose screen shows the echo: it was never looked at, which is
    // no pass.
    bool echoSeen = false, typedAt = false;
    for (const Run& run : r.runs) {
        typedAt |= run.expected.atConsole;
        echoSeen |= run.expected.atConsole && run.console.attached && run.console.echoSeen;
    }
    if (typedAt && !echoSeen) m.echo = "no row's screen showed the echo whole";
    std::sort(m.stallsRead.begin(), m.stallsRead.end());
    m.stallsRead.erase(std::unique(m.stallsRead.begin(), m.stallsRead.end()), m.stallsRead.end());
    return m;
}

// A batch as every rule sees it, and where its verdicts go: each verdict's
// line is led by the batch's label.
struct Batch {
    const Record& record;
    const Limits& limits;
    const Measures& measures;
    std::vector<Verdict>& verdicts;
    void Add(Kind kind, const std::string& text) const { verdicts.push_back({kind, record.label + ": " + text}); }
    void Close(const Findings& findings, const std::string& text) const {
        verdicts.push_back(findings.Close(record.label + ": " + text));
    }
    double LatestEnd(const Run& run) const { return judge::LatestEnd(record, run); }
    const RunMeasures& Of(const Run& run) const { return measures.runs[&run - record.runs.data()]; }
};

// --- the rules of a batch ------------------------------------------------

void Codes(const Batch& b) {
    Findings codes;
    for (const Run& run : b.record.runs) {
        const Expected& e = run.expected;
        if (!codes.Known(run, b.Of(run).code)) continue;
        // Where the system ends the run, the code is the one its twin got.
        uint32_t expected = e.systemCode ? run.twinCode : e.code;
        if (!run.exited) {
            codes.Fail(run, "did not end by itself: it was stopped at its hang guard");
        } else if (run.code != expected) {
            codes.Fail(run, Printf("exited with %lu, not %lu%s", static_cast<unsigned long>(run.code),
                                   static_cast<unsigned long>(expected),
                                   e.systemCode ? " (the system's, as its twin got)" : ""));
        }
    }
    b.Close(codes, Printf("each of %zu runs ends by itself with its exit code", b.record.runs.size()));
}

// How far a run's time is from its twins': its own, the nearest twin of its
// kind beside it, the typical twin of its kind (the median), and the nearest
// of all of them.
struct Excess {
    double own, beside, typical, nearest;
};

Excess ExcessOf(const Record& r, const Run& run) {
    std::vector<double> besideTimes = {TwinTime(run)}, kindTimes;
    for (const Run& other : r.runs) {
        if (!other.twinExited || KindOf(other.expected) != KindOf(run.expected)) continue;
        kindTimes.push_back(TwinTime(other));
        if (&other != &run && Overlaps(other.twinStarted, other.twinEnded, run.started, run.ended)) {
            besideTimes.push_back(TwinTime(other));
        }
    }
    double typicalTime = Median(kindTimes);
    Excess x{run.Excess(), NearestExcess(run.Elapsed(), besideTimes), run.Elapsed() - typicalTime, 0};
    besideTimes.push_back(typicalTime);
    x.nearest = NearestExcess(run.Elapsed(), besideTimes);
    return x;
}

// Each run against its twin, against the twins of its kind that ran beside
// it, and against the typical twin of its kind in the batch, within half a
// hold and the clocks' uncertainty of one of them (widened where the
// measuring pass says). Runs resumed together with their twins start in
// whatever order the machine gives them, so any twin of the same kind among
// them is as much this run's twin as its own; one slow twin does not make a
// right run wrong, and a run a hold off is a hold off from all of them.
void Timing(const Batch& b) {
    const Record& r = b.record;
    const double limit = b.limits.excessMs + r.clockSlackMs;
    Findings timing;
    std::vector<double> excesses;
    double longestStall = 0;
    for (const Run& run : r.runs) {
        if (!run.exited) continue;  // failed by Codes
        const RunMeasures& m = b.Of(run);
        if (!timing.Known(run, m.excess.unknown)) continue;
        Excess x = ExcessOf(r, run);
        excesses.push_back(x.nearest);
        longestStall = std::max(longestStall, m.stall);
        timing.Compare(run, std::abs(x.nearest), m.excess,
                       Printf("lasted %.0f ms, %+.0f against its twin, %+.0f against the nearest twin of its kind "
                              "beside it and %+.0f against the typical one (limit %.0f)",
                              run.Elapsed(), x.own, x.beside, x.typical, limit));
    }
    if (excesses.empty()) {
        if (!r.runs.empty()) b.Close(timing, "no run can be timed against its twin");
        return;
    }
    auto [least, most] = std::minmax_element(excesses.begin(), excesses.end());
    b.Close(timing, Printf("each run lasts as long as its twin, one beside it or the typical one (%+.0f / %+.0f / "
                           "%+.0f ms; limit %.0f ms; stalls up to %.0f ms, at most %.0f)",
                           *least, Median(excesses), *most, limit, longestStall, b.limits.stallCeilingMs));
}

// --- the rules of each held name -------------------------------------------

// Holds that overlap make one object: it appears at least once for each
// group of runs never alive together, at most once a run.
void Appearances(const Batch& b, const HeldName& held) {
    std::vector<std::pair<double, double>> lives;
    for (const Run* run : held.holders) lives.push_back({run->started, b.LatestEnd(*run)});
    size_t fewest = SeparateLifetimes(lives), most = held.holders.size();
    bool counted = held.seen.size() >= fewest && held.seen.size() <= most;
    b.Add(counted ? Kind::Pass : Kind::Fail,
          Printf("%s appears %zu times (%zu to %zu, from how its %zu holders' lifetimes overlap)", kNames[held.name],
                 held.seen.size(), fewest, most, held.holders.size()));
}

// Each holder's hold lies inside its lifetime: the object was there for the
// hold time while the run was alive. A gap the poller saw splits a hold in
// two, and each part fails here and in Bounds; a gap shorter than the
// poller's look (the object closed and made again at once) is seen only when
// a look falls in it, and no peer outside the program can do better.
void Coverage(const Batch& b, const HeldName& held) {
    Findings covered;
    for (const Run* run : held.holders) {
        double longest = 0;
        for (const Interval& v : held.seen) {
            longest = std::max(longest, std::min(v.after, b.LatestEnd(*run)) - std::max(v.before, run->started));
        }
        if (longest < b.limits.ShortestHold()) {
            covered.Fail(*run, Printf("%s there for at most %.0f ms of its life", kNames[held.name], longest));
        }
    }
    b.Close(covered, Printf("%s there through each of its %zu holds, while its run lived", kNames[held.name],
                            held.holders.size()));
}

// An appearance no shorter than a hold, there while one of its runs lived,
// and gone by the time the last of them ended.
bool LastedWithItsRuns(const Batch& b, const Interval& v, const Appearance& where, Findings& bounds) {
    const Limits& l = b.limits;
    if (v.Longest() < l.ShortestHold()) {
        bounds.Fail(Printf("held %.1f to %.1f ms, shorter than %.0f", v.Shortest(), v.Longest(), l.ShortestHold()));
        return false;
    }
    if (where.situation == Situation::NoRun) {
        bounds.Fail(Printf("held %.1f ms while none of its runs lived", v.Shortest()));
        return false;
    }
    double end = 0;
    for (const Run* run : where.with) end = std::max(end, End(*run));
    if (v.last > end + b.record.clockSlackMs) {
        bounds.Fail(Printf("seen %.1f ms after its last run ended (clocks known to %.2f ms)", v.last - end,
                           b.record.clockSlackMs));
        return false;
    }
    return true;
}

// Each appearance lasted a hold and ended with its runs, and where it was
// one run's alone, it is no longer than the hold or that run's twin's hold
// allows.
void Bounds(const Batch& b, const HeldName& held) {
    Findings bounds;
    std::string alone;
    int bySiblings = 0;  // shared or crowded: bounded by the runs' times
    for (size_t i = 0; i < held.seen.size(); ++i) {
        const Interval& v = held.seen[i];
        const SeenMeasures& m = held.measures[i];
        if (!LastedWithItsRuns(b, v, m.where, bounds)) continue;
        if (m.where.situation != Situation::Alone) {
            ++bySiblings;
            continue;
        }
        bounds.Compare(*m.where.with[0], v.Shortest(), m.length,
                       m.bound ? Printf("held %.1f to %.1f ms, longer than %.1f (%s)", v.Shortest(), v.Longest(),
                                        m.bound->upper, m.bound->Why().c_str())
                               : "");
        if (held.seen.size() == 1 && m.bound) {
            alone = Printf("; alone: %.1f to %.1f ms, at most %.1f: %s", v.Shortest(), v.Longest(), m.bound->upper,
                           m.bound->Why().c_str());
        }
    }
    std::string siblings =
        bySiblings > 0 ? Printf("; %d shared or beside other runs, bounded by their runs' times", bySiblings) : "";
    b.Close(bounds, Printf("each %s lasts a hold, and ends with its run%s%s", kNames[held.name], alone.c_str(),
                           siblings.c_str()));
}

// What a peer that waits on the object finds, as it finds its twin's: the
// twin does what a right run must (an unowned mutex), so the program's is
// free to take while held, never owned nor abandoned. Records kept before
// the poller looked say nothing, and get no verdict.
void PeerFinds(const Batch& b, const HeldName& held) {
    if (!b.measures.peerLooked || held.seen.empty()) return;
    Findings found;
    for (size_t i = 0; i < held.seen.size(); ++i) {
        const Interval& v = held.seen[i];
        const SeenMeasures& m = held.measures[i];
        if (m.where.with.empty()) continue;  // failed by Bounds
        const Run& run = *m.where.with[0];
        if (!found.Known(run, m.peer)) continue;
        if (v.state != TwinFound(run)) {
            found.Fail(run, Printf("a peer found %s %s, its twin's %s", kNames[held.name], StateName(v.state),
                                   StateName(TwinFound(run))));
        }
    }
    b.Close(found, Printf("a peer waiting on %s finds it %s, as it finds its twin's", kNames[held.name],
                          StateName(held.seen[0].state)));
}

using NameRule = void (*)(const Batch&, const HeldName&);
constexpr NameRule kNameRules[] = {Appearances, Coverage, Bounds, PeerFinds};

void HeldNames(const Batch& b) {
    for (const HeldName& held : b.measures.held) {
        for (NameRule rule : kNameRules) rule(b, held);
    }
}

// A name that no run of the batch holds never appears.
void StrayNames(const Batch& b) {
    Findings stray;
    int sightings = 0;
    for (int name = 0; name < kNameCount; ++name) {
        bool held = false;
        for (const Run& run : b.record.runs) held |= run.expected.nameIndex == name;
        const std::vector<Interval>& seen = b.record.seen[name];
        if (held || seen.empty()) continue;
        sightings += static_cast<int>(seen.size());
        stray.Fail(Printf("%s appeared %zu times", kNames[name], seen.size()));
    }
    b.Close(stray, Printf("no name appears that no run holds (%d sightings)", sightings));
}

// A run that prompts where its output is seen writes the help screen, byte
// for byte.
void HelpScreen(const Batch& b) {
    Findings help;
    int helped = 0;
    for (const Run& run : b.record.runs) {
        if (!run.expected.helpScreen) continue;
        ++helped;
        if (run.output != HelpScreenBytes()) {
            help.Fail(run, Printf("wrote %zu bytes: %.60s", run.output.size(), Escape(run.output).c_str()));
        }
    }
    if (helped > 0) {
        b.Close(help, Printf("the help screen arrives byte for byte (%zu bytes, %d runs)", HelpScreenBytes().size(),
                             helped));
    }
}

// A run that must not prompt writes nothing where its output is seen: one
// that prompted would write the help screen there.
void NoPrompt(const Batch& b) {
    Findings quiet;
    int watched = 0;
    for (const Run& run : b.record.runs) {
        if (!run.expected.printsNothing) continue;
        ++watched;
        if (!run.output.empty()) {
            quiet.Fail(run, Printf("wrote %zu bytes: %.60s", run.output.size(), Escape(run.output).c_str()));
        }
    }
    if (watched > 0) b.Close(quiet, Printf("each of %d runs that must not prompt writes nothing", watched));
}

// A run reads its piped input through its first line's end, and no more
// than the piece that holds it when the pieces come only once the ones
// before were read: one that stops early took a word from part of a line,
// one that reads on waited for more than it needs.
void ReadsItsLine(const Batch& b) {
    Findings reads;
    int prompting = 0, paced = 0, quiet = 0;
    for (const Run& run : b.record.runs) {
        const Expected& e = run.expected;
        if (!e.piped) continue;
        quiet += !e.prompts;
        prompting += e.prompts;
        paced += e.prompts && e.mayRead != Expected::kAnyAmount;
        if (!reads.Known(run, b.Of(run).read)) continue;
        if (run.consumed < e.mustRead) {
            reads.Fail(run, Printf("read %lu bytes of its input, fewer than the %lu through its first line's end: "
                                   "it stopped early",
                                   static_cast<unsigned long>(run.consumed), static_cast<unsigned long>(e.mustRead)));
        } else if (run.consumed > e.mayRead) {
            reads.Fail(run, Printf("read %lu bytes of its input, more than the %lu up to the piece with its first "
                                   "line's end: it read on",
                                   static_cast<unsigned long>(run.consumed), static_cast<unsigned long>(e.mayRead)));
        }
    }
    std::vector<std::string> said;
    if (prompting > 0) {
        said.push_back(Printf("each of %d runs with a piped input read its first line whole", prompting));
        if (paced > 0) said.back() += Printf(", and the %d whose input came piece by piece no further", paced);
    }
    if (quiet > 0) said.push_back(Printf("each of %d runs that must not prompt read none of its input", quiet));
    if (!said.empty()) b.Close(reads, said.size() == 1 ? said[0] : said[0] + "; " + said[1]);
}

// --- the console, as a person at it sees it --------------------------------

std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

std::string TrimmedEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// When the name a run held first appeared while the run lived.
const Interval* FirstAppearance(const Batch& b, const Run& run) {
    const Interval* first = nullptr;
    for (const Interval& v : b.record.seen[run.expected.nameIndex]) {
        if (Overlaps(v.first, v.last, run.started, b.LatestEnd(run)) && (!first || v.first < first->first)) first = &v;
    }
    return first;
}

// Calls look(run, console) for each run typed at whose console the driver
// found. A run whose console it did not find fails the rule when the rule
// looks at the console itself (`needsConsole`), unless the measuring pass
// says it could not be found, and is passed over otherwise. Returns how many
// runs were typed at.
template <typename Look>
int EachConsole(const Batch& b, Findings& findings, bool needsConsole, Look look) {
    int typedAt = 0;
    for (const Run& run : b.record.runs) {
        if (!run.expected.atConsole) continue;
        ++typedAt;
        if (run.console.attached) {
            look(run, run.console);
        } else if (needsConsole && findings.Known(run, b.Of(run).console)) {
            findings.Fail(run, "no console of the program's was found");
        }
    }
    return typedAt;
}

// Each run typed at has a console of its own with the program's title...
void ConsoleTitle(const Batch& b) {
    const std::string title = HelpScreenLines().front();
    Findings titles;
    int typedAt = EachConsole(b, titles, true, [&](const Run& run, const Console& c) {
        if (c.title != title) titles.Fail(run, "titled " + Quoted(c.title));
    });
    if (typedAt > 0) b.Close(titles, Printf("each of %d consoles is titled %s", typedAt, Quoted(title).c_str()));
}

// ...the help screen on it, line for line (the driver cuts each line's
// trailing spaces, as the help screen has none)...
void ConsoleScreen(const Batch& b) {
    const std::vector<std::string> help = HelpScreenLines();
    Findings screens;
    int typedAt = EachConsole(b, screens, true, [&](const Run& run, const Console& c) {
        if (c.screen == help) return;
        size_t at = 0;
        while (at < c.screen.size() && at < help.size() && c.screen[at] == help[at]) ++at;
        screens.Fail(run, Printf("%zu lines; line %zu is %s", c.screen.size(), at + 1,
                                 at < c.screen.size() ? Quoted(c.screen[at]).c_str() : "missing"));
    });
    if (typedAt > 0) b.Close(screens, "each shows the help screen, line for line");
}

// ...read in input mode 7: Ctrl+C a control event, whole edited lines, echo...
void ConsoleMode(const Batch& b) {
    // Processed input (Ctrl+C an event), line input, echo: the console's
    // ENABLE_* bits, spelt here apart from the program's own.
    constexpr uint32_t kPromptMode = 0x0001 | 0x0002 | 0x0004;
    Findings modes;
    int typedAt = EachConsole(b, modes, true, [&](const Run& run, const Console& c) {
        if (c.mode != kPromptMode) modes.Fail(run, Printf("mode %lu", static_cast<unsigned long>(c.mode)));
    });
    if (typedAt > 0) {
        b.Close(modes, Printf("each prompt reads in input mode %lu (Ctrl+C an event, whole lines, echo)",
                              static_cast<unsigned long>(kPromptMode)));
    }
}

// ...in a window of its own...
void ConsoleWindow(const Batch& b) {
    Findings windows;
    int typedAt = EachConsole(b, windows, true, [&](const Run& run, const Console&) {
        windows.Known(run, b.Of(run).window);
    });
    if (typedAt > 0) b.Close(windows, "each console has a window");
}

// ...that echoes what was typed, where the echo is still on the screen (its
// last row's trailing spaces cut by the driver too)...
void ConsoleEcho(const Batch& b) {
    Findings echoes;
    int echoed = 0;
    int typedAt = EachConsole(b, echoes, false, [&](const Run& run, const Console& c) {
        if (!c.echoSeen) return;
        ++echoed;
        std::string want = TrimmedEnd(EchoOf(run.expected.typed));
        if (c.echo != want) {
            echoes.Fail(run, Printf("the screen shows %s, not %s", Quoted(c.echo).c_str(), Quoted(want).c_str()));
        }
    });
    echoes.Known(b.measures.echo);
    if (typedAt > 0) b.Close(echoes, Printf("what was typed is echoed (%d of %d rows show it whole)", echoed, typedAt));
}

// ...and a program that left its console before its name appeared: the last
// look that still found it attached came before the name was first seen.
void LeftTheConsole(const Batch& b) {
    Findings left;
    int holders = 0;
    double tightest = 1e300;
    EachConsole(b, left, false, [&](const Run& run, const Console& c) {
        if (run.expected.nameIndex < 0 || !run.exited) return;
        ++holders;
        const Interval* first = FirstAppearance(b, run);
        if (first == nullptr) return;  // failed by Coverage
        if (c.lastThere >= first->first) {
            left.Fail(run, Printf("still attached %.1f ms after %s was seen", c.lastThere - first->first,
                                  kNames[run.expected.nameIndex]));
        } else {
            tightest = std::min(tightest, first->first - c.lastThere);
        }
    });
    if (holders == 0) return;
    std::string closest = tightest < 1e300 ? Printf(" (last seen there %.1f ms before, at the closest)", tightest) : "";
    b.Close(left, Printf("each of %d holders had left its console when its name appeared%s", holders, closest.c_str()));
}

using Rule = void (*)(const Batch&);
constexpr Rule kRules[] = {Codes,         Timing,       HeldNames,     StrayNames,  HelpScreen,
                           NoPrompt,      ReadsItsLine, ConsoleTitle,  ConsoleScreen, ConsoleMode,
                           ConsoleWindow, ConsoleEcho,  LeftTheConsole};

}  // namespace

double StallWithin(const std::vector<Stall>& stalls, double from, double to) {
    return LongestWithin(stalls, from, to).ms;
}

std::vector<Verdict> Judge(const Record& record, const Limits& limits) {
    std::vector<Verdict> verdicts;
    const Measures measures = Measure(record, limits);
    Batch batch{record, limits, measures, verdicts};
    for (Rule rule : kRules) rule(batch);
    return verdicts;
}

Record TrimmedForKeeping(const Record& record, const Limits& limits) {
    Record kept = record;
    kept.stalls.clear();
    for (size_t i : Measure(record, limits).stallsRead) kept.stalls.push_back(record.stalls[i]);
    return kept;
}

std::string EchoOf(std::string_view typed) {
    std::string shown;
    for (char c : typed) {
        if (c == '\b') {
            if (!shown.empty()) shown.pop_back();
        } else if (c == '\x1A') {
            shown += "^Z";
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string Line(const Verdict& verdict) {
    const char* mark = verdict.kind == Kind::Pass ? kPassMark
                       : verdict.kind == Kind::Fail ? kFailMark
                                                    : kCannotJudgeMark;
    return mark + verdict.text;
}

}  // namespace judge
