#include "judge.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "expected_help.h"
#include "median.h"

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

const char* FinishName(Finish finish) {
    return finish == Finish::Enter ? "Enter" : finish == Finish::CtrlC ? "Ctrl+C" : "close";
}

// A run as its verdicts name it: its command line, or at the console what
// was typed.
std::string Tag(const Expected& e) {
    if (!e.atConsole) return Shown(e.commandLine);
    std::string keys;
    for (char c : e.typed) keys += c == '\b' ? "<Backspace>" : c == '\x1A' ? "<Ctrl+Z>" : std::string(1, c);
    return "typed " + Shown(keys) + " <" + FinishName(e.finish) + ">";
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
class Findings {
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

// What a run's twin does: a run is timed against twins of its own kind.
enum class TwinKind { Exit, PromptThenExit, Hold, PromptThenHold };

TwinKind KindOf(const Expected& e) {
    if (e.lastsHold) return e.helpScreen ? TwinKind::PromptThenHold : TwinKind::Hold;
    return e.helpScreen ? TwinKind::PromptThenExit : TwinKind::Exit;
}

double TwinTime(const Run& run) { return run.twinEnded - run.twinStarted; }

// The excess of a run over the nearest of some reference times (the first
// of equals).
double NearestExcess(double elapsed, const std::vector<double>& references) {
    double nearest = elapsed - references.front();
    for (double reference : references) {
        if (std::abs(elapsed - reference) < std::abs(nearest)) nearest = elapsed - reference;
    }
    return nearest;
}

// A batch as every rule sees it.
struct Batch {
    const Record& record;
    const Limits& limits;
    std::string label;
    // The time a run ends for the names it holds: its end as recorded, and
    // as late as the clocks allow.
    double LatestEnd(const Run& run) const { return run.ended + record.clockSlackMs; }
};

// One held name, for the rules of each name.
struct Held {
    int name;
    std::vector<const Run*> holders;
    const std::vector<Interval>& seen;
};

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

Appearance Classify(const Batch& b, const Held& held, const Interval& v) {
    Appearance a;
    for (const Run* run : held.holders) {
        if (run->started < v.last && b.LatestEnd(*run) > v.first) a.with.push_back(run);
    }
    if (a.with.empty()) return a;
    if (a.with.size() > 1) {
        a.situation = Situation::Shared;
        return a;
    }
    const Run& run = *a.with[0];
    a.situation = Situation::Alone;
    for (const Run& other : b.record.runs) {
        if (&other == &run) continue;
        if ((other.started < v.last && other.ended > v.first) ||
            (other.twinStarted < v.last && other.twinEnded > v.first)) {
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

AloneBound BoundAlone(const Batch& b, const Interval& v, const Interval& twin) {
    const Limits& l = b.limits;
    double stall = StallWithin(b.record.stalls, v.before + l.ShortestHold(), v.after);
    double upper = l.holdMs + l.holdSlackMs + stall;
    if (v.Shortest() > upper) upper = std::max(l.holdMs, twin.Shortest()) + l.holdSlackMs + stall;
    return {upper, twin, l.holdSlackMs, stall};
}

// --- the rules of a batch ------------------------------------------------

void Codes(const Batch& b, std::vector<Verdict>& verdicts) {
    Findings codes;
    for (const Run& run : b.record.runs) {
        const Expected& e = run.expected;
        if (e.atConsole && run.console.attached && !run.console.finished) {
            codes.CannotJudge(Printf("[%s] the line could not be finished: the console has no window to close",
                                     Tag(e).c_str()));
            continue;
        }
        // Where the system ends the run, the code is the one its twin got.
        if (e.systemCode && !run.twinExited) {
            codes.CannotJudge(Printf("[%s] its twin did not end, so the system's exit code is unknown",
                                     Tag(e).c_str()));
            continue;
        }
        uint32_t expected = e.systemCode ? run.twinCode : e.code;
        if (!run.exited || run.code != expected) {
            codes.Fail(Printf("[%s] %s %lu, not %lu%s", Tag(e).c_str(),
                              run.exited ? "exited with" : "did not end by itself; exit code",
                              static_cast<unsigned long>(run.code), static_cast<unsigned long>(expected),
                              e.systemCode ? " (the system's, as its twin got)" : ""));
        }
    }
    verdicts.push_back(codes.Close(Printf("%s: each of %zu runs ends by itself with its exit code",
                                          b.label.c_str(), b.record.runs.size())));
}

// Each run against its twin, against the twins of its kind that ran beside
// it, and against the typical twin of its kind in the batch (the median),
// within half a hold and the clocks' uncertainty of one of them. Runs resumed
// together with their twins start in whatever order the machine gives them,
// so any twin of the same kind among them is as much this run's twin as its
// own; one slow twin does not make a right run wrong, and a run a hold off is
// a hold off from all of them. A long stall of the poller while a run and its
// twin ran says the machine may have held one of them back: the check cannot
// judge.
void Timing(const Batch& b, std::vector<Verdict>& verdicts) {
    const Record& r = b.record;
    Findings timing;
    std::vector<double> excesses;
    const double limit = b.limits.excessMs + r.clockSlackMs;
    double longestStall = 0;
    for (const Run& run : r.runs) {
        if (!run.exited) continue;  // failed by Codes
        std::string line = Tag(run.expected);
        if (!run.twinExited) {
            timing.CannotJudge(Printf("[%s] its twin did not end", line.c_str()));
            continue;
        }
        std::vector<double> besideTimes = {TwinTime(run)}, kindTimes;
        for (const Run& other : r.runs) {
            if (!other.twinExited || KindOf(other.expected) != KindOf(run.expected)) continue;
            kindTimes.push_back(TwinTime(other));
            if (&other != &run && other.twinStarted <= run.ended && other.twinEnded >= run.started) {
                besideTimes.push_back(TwinTime(other));
            }
        }
        double typicalTime = Median(kindTimes);
        double ownExcess = run.Excess();
        double besideExcess = NearestExcess(run.Elapsed(), besideTimes);
        double typicalExcess = run.Elapsed() - typicalTime;
        besideTimes.push_back(typicalTime);
        double nearest = NearestExcess(run.Elapsed(), besideTimes);
        double stall = StallWithin(r.stalls, std::min(run.started, run.twinStarted),
                                   std::max(run.ended, run.twinEnded));
        excesses.push_back(nearest);
        longestStall = std::max(longestStall, stall);
        if (std::abs(nearest) > limit) {
            timing.Fail(Printf("[%s] lasted %.0f ms, %+.0f against its twin, %+.0f against the nearest "
                               "twin of its kind beside it and %+.0f against the typical one (limit %.0f)",
                               line.c_str(), run.Elapsed(), ownExcess, besideExcess, typicalExcess, limit));
        } else if (stall > b.limits.stallCeilingMs) {
            timing.CannotJudge(Printf("[%s] the poller stalled %.0f ms while it ran, beyond %.0f",
                                      line.c_str(), stall, b.limits.stallCeilingMs));
        }
    }
    if (!excesses.empty()) {
        verdicts.push_back(timing.Close(Printf(
            "%s: each run lasts as long as its twin, one beside it or the typical one (%+.0f / %+.0f / %+.0f ms; "
            "limit %.0f ms; stalls up to %.0f ms, at most %.0f)",
            b.label.c_str(), *std::min_element(excesses.begin(), excesses.end()), Median(excesses),
            *std::max_element(excesses.begin(), excesses.end()), limit, longestStall,
            b.limits.stallCeilingMs)));
    } else if (!r.runs.empty()) {
        verdicts.push_back(timing.Close(Printf("%s: no run can be timed against its twin", b.label.c_str())));
    }
}

// --- the rules of each held name -------------------------------------------

// Holds that overlap make one object: it appears at least once for each
// group of runs never alive together, at most once a run.
void Appearances(const Batch& b, const Held& held, std::vector<Verdict>& verdicts) {
    std::vector<std::pair<double, double>> lives;
    for (const Run* run : held.holders) lives.push_back({run->started, b.LatestEnd(*run)});
    size_t fewest = SeparateLifetimes(lives), most = held.holders.size();
    bool counted = held.seen.size() >= fewest && held.seen.size() <= most;
    verdicts.push_back({counted ? Kind::Pass : Kind::Fail,
                        Printf("%s: %s appears %zu times (%zu to %zu, from how its %zu holders' "
                               "lifetimes overlap)",
                               b.label.c_str(), kNames[held.name], held.seen.size(), fewest, most,
                               held.holders.size())});
}

// Each holder's hold lies inside its lifetime: the object was there for the
// hold time while the run was alive.
void Coverage(const Batch& b, const Held& held, std::vector<Verdict>& verdicts) {
    Findings covered;
    for (const Run* run : held.holders) {
        double longest = 0;
        for (const Interval& v : held.seen) {
            longest = std::max(longest, std::min(v.after, b.LatestEnd(*run)) - std::max(v.before, run->started));
        }
        if (longest < b.limits.ShortestHold()) {
            covered.Fail(Printf("[%s] %s there for at most %.0f ms of its life",
                                Tag(run->expected).c_str(), kNames[held.name], longest));
        }
    }
    verdicts.push_back(covered.Close(Printf("%s: %s there through each of its %zu holds, while its run lived",
                                            b.label.c_str(), kNames[held.name], held.holders.size())));
}

// Each appearance: no shorter than a hold, gone by the time the last run
// alive with it ended, and, where it was one run's alone, no longer than the
// hold or that run's twin's hold allows.
void Bounds(const Batch& b, const Held& held, std::vector<Verdict>& verdicts) {
    const Limits& l = b.limits;
    Findings bounds;
    std::string alone;
    int bySiblings = 0;  // shared or crowded: bounded by the runs' times
    for (const Interval& v : held.seen) {
        Appearance a = Classify(b, held, v);
        if (v.Longest() < l.ShortestHold()) {
            bounds.Fail(Printf("held %.1f to %.1f ms, shorter than %.0f", v.Shortest(), v.Longest(),
                               l.ShortestHold()));
            continue;
        }
        if (a.situation == Situation::NoRun) {
            bounds.Fail(Printf("held %.1f ms while none of its runs lived", v.Shortest()));
            continue;
        }
        double end = 0;
        for (const Run* run : a.with) end = std::max(end, run->ended);
        if (v.last > end + b.record.clockSlackMs) {
            bounds.Fail(Printf("seen %.1f ms after its last run ended (clocks known to %.2f ms)", v.last - end,
                               b.record.clockSlackMs));
            continue;
        }
        if (a.situation != Situation::Alone) {
            ++bySiblings;
            continue;
        }
        const Run& run = *a.with[0];
        std::string line = Tag(run.expected);
        if (run.twinHolds.size() != 1) {
            bounds.CannotJudge(Printf("[%s] its twin's hold was seen %zu times", line.c_str(),
                                      run.twinHolds.size()));
            continue;
        }
        AloneBound bound = BoundAlone(b, v, run.twinHolds[0]);
        if (held.seen.size() == 1) {
            alone = Printf("; alone: %.1f to %.1f ms, at most %.1f: %s", v.Shortest(), v.Longest(), bound.upper,
                           bound.Why().c_str());
        }
        // A bound too far over the hold tells neither way: a 4500 ms hold
        // could pass it, and a right one late like its twin fail it.
        if (bound.upper - l.holdMs > l.holdCeilingMs) {
            bounds.CannotJudge(Printf("[%s] held %.1f ms; its bound is %.0f ms over the hold, beyond %.0f",
                                      line.c_str(), v.Shortest(), bound.upper - l.holdMs, l.holdCeilingMs));
        } else if (v.Shortest() > bound.upper) {
            bounds.Fail(Printf("[%s] held %.1f to %.1f ms, longer than %.1f (%s)", line.c_str(), v.Shortest(),
                               v.Longest(), bound.upper, bound.Why().c_str()));
        }
    }
    std::string siblings = bySiblings > 0 ? Printf("; %d shared or beside other runs, bounded by their runs' times",
                                                   bySiblings)
                                          : std::string();
    verdicts.push_back(bounds.Close(Printf("%s: each %s lasts a hold, and ends with its run%s%s", b.label.c_str(),
                                           kNames[held.name], alone.c_str(), siblings.c_str())));
}

using NameRule = void (*)(const Batch&, const Held&, std::vector<Verdict>&);
constexpr NameRule kNameRules[] = {Appearances, Coverage, Bounds};

void HeldNames(const Batch& b, std::vector<Verdict>& verdicts) {
    for (int name = 0; name < kNameCount; ++name) {
        Held held{name, {}, b.record.seen[name]};
        for (const Run& run : b.record.runs) {
            if (run.expected.name == name) held.holders.push_back(&run);
        }
        if (held.holders.empty()) continue;  // StrayNames
        for (NameRule rule : kNameRules) rule(b, held, verdicts);
    }
}

// A name that no run of the batch holds never appears.
void StrayNames(const Batch& b, std::vector<Verdict>& verdicts) {
    Findings stray;
    int sightings = 0;
    for (int name = 0; name < kNameCount; ++name) {
        bool held = false;
        for (const Run& run : b.record.runs) held |= run.expected.name == name;
        const std::vector<Interval>& seen = b.record.seen[name];
        if (held || seen.empty()) continue;
        sightings += static_cast<int>(seen.size());
        stray.Fail(Printf("%s appeared %zu times", kNames[name], seen.size()));
    }
    verdicts.push_back(stray.Close(
        Printf("%s: no name appears that no run holds (%d sightings)", b.label.c_str(), sightings)));
}

// A run that prompts writes the help screen, byte for byte.
void HelpScreen(const Batch& b, std::vector<Verdict>& verdicts) {
    Findings help;
    int helped = 0;
    for (const Run& run : b.record.runs) {
        if (!run.expected.helpScreen) continue;
        ++helped;
        if (run.output != HelpScreenBytes()) {
            help.Fail(Printf("[%s] wrote %zu bytes: %.60s", Tag(run.expected).c_str(),
                             run.output.size(), Escape(run.output).c_str()));
        }
    }
    if (helped > 0) {
        verdicts.push_back(help.Close(Printf("%s: the help screen arrives byte for byte (%zu bytes, %d runs)",
                                             b.label.c_str(), HelpScreenBytes().size(), helped)));
    }
}

// --- the console, as a person at it sees it --------------------------------

std::string Quoted(const std::string& text) { return "\"" + Shown(text) + "\""; }

std::string TrimmedEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// When the name a run held first appeared while the run lived.
const Interval* FirstAppearance(const Batch& b, const Run& run) {
    const Interval* first = nullptr;
    for (const Interval& v : b.record.seen[run.expected.name]) {
        if (v.last >= run.started && v.first <= b.LatestEnd(run) && (!first || v.first < first->first)) first = &v;
    }
    return first;
}

// Each run typed at: a console of its own with the program's title, the help
// screen on it line for line, input mode 7 (Ctrl+C a control event, whole
// edited lines, echo), a window, the typing echoed, and a program that left
// its console before its name appeared.
void AtConsole(const Batch& b, std::vector<Verdict>& verdicts) {
    const std::vector<std::string> help = HelpScreenLines();
    const std::string title = help.front();
    constexpr uint32_t kPromptMode = 7;
    Findings titles, screens, modes, windows, echoes, left;
    int typedAt = 0, echoed = 0, holders = 0;
    double tightest = 1e300;
    for (const Run& run : b.record.runs) {
        const Expected& e = run.expected;
        if (!e.atConsole) continue;
        ++typedAt;
        const Console& c = run.console;
        std::string tag = Tag(e);
        if (!c.attached) {
            for (Findings* f : {&titles, &screens, &modes, &windows}) {
                f->Fail(Printf("[%s] no console of the program's was found", tag.c_str()));
            }
            continue;
        }
        if (c.title != title) titles.Fail(Printf("[%s] titled %s", tag.c_str(), Quoted(c.title).c_str()));
        // The driver cuts each line's trailing spaces, as the help screen has none.
        if (c.screen != help) {
            size_t at = 0;
            while (at < c.screen.size() && at < help.size() && c.screen[at] == help[at]) ++at;
            screens.Fail(Printf("[%s] %zu lines; line %zu is %s", tag.c_str(), c.screen.size(), at + 1,
                                at < c.screen.size() ? Quoted(c.screen[at]).c_str() : "missing"));
        }
        if (c.mode != kPromptMode) modes.Fail(Printf("[%s] mode %lu", tag.c_str(), static_cast<unsigned long>(c.mode)));
        if (!c.window) {
            windows.CannotJudge(Printf("[%s] no window of its own shows (a terminal may host the console)",
                                       tag.c_str()));
        }
        if (c.echoSeen) {
            ++echoed;
            std::string want = TrimmedEnd(EchoOf(e.typed));
            if (c.echo != want) {  // its last row's trailing spaces cut by the driver too
                echoes.Fail(Printf("[%s] the screen shows %s, not %s", tag.c_str(), Quoted(c.echo).c_str(),
                                   Quoted(want).c_str()));
            }
        }
        if (e.name < 0 || !run.exited) continue;
        ++holders;
        const Interval* first = FirstAppearance(b, run);
        if (first == nullptr) continue;  // failed by Coverage
        // The last look that still found the program attached came before
        // the name was first seen: it had left when the name appeared.
        if (c.lastThere >= first->first) {
            left.Fail(Printf("[%s] still attached %.1f ms after %s was seen", tag.c_str(),
                             c.lastThere - first->first, kNames[e.name]));
        } else {
            tightest = std::min(tightest, first->first - c.lastThere);
        }
    }
    if (typedAt == 0) return;
    verdicts.push_back(titles.Close(Printf("%s: each of %d consoles is titled %s", b.label.c_str(), typedAt,
                                           Quoted(title).c_str())));
    verdicts.push_back(screens.Close(Printf("%s: each shows the help screen, line for line", b.label.c_str())));
    verdicts.push_back(modes.Close(Printf("%s: each prompt reads in input mode %lu (Ctrl+C an event, "
                                          "whole lines, echo)", b.label.c_str(),
                                          static_cast<unsigned long>(kPromptMode))));
    verdicts.push_back(windows.Close(Printf("%s: each console has a window", b.label.c_str())));
    verdicts.push_back(echoes.Close(Printf("%s: what was typed is echoed (%d of %d rows show it whole)",
                                           b.label.c_str(), echoed, typedAt)));
    if (holders > 0) {
        verdicts.push_back(left.Close(Printf("%s: each of %d holders had left its console when its name appeared%s",
                                             b.label.c_str(), holders,
                                             tightest < 1e300 ? Printf(" (last seen there %.1f ms before, "
                                                                       "at the closest)", tightest).c_str()
                                                              : "")));
    }
}

using Rule = void (*)(const Batch&, std::vector<Verdict>&);
constexpr Rule kRules[] = {Codes, Timing, HeldNames, StrayNames, HelpScreen, AtConsole};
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

std::vector<Verdict> Judge(const Record& record, const Limits& limits) {
    std::vector<Verdict> verdicts;
    Batch batch{record, limits, record.label};
    for (Rule rule : kRules) rule(batch, verdicts);
    return verdicts;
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

bool Load(const std::string& path, Record& record, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot be read";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return Parse(text.str(), record, error);
}

// Each line: a kind, then name=value fields. A field added later needs no
// renumbering, and one a reader does not know is an error, not skipped.
std::string Format(const Record& r) {
    std::string text = "batch label=" + Escape(r.label) + Printf(" clock=%.3f\n", r.clockSlackMs);
    auto times = [](const Interval& v) {
        return Printf("before=%.3f first=%.3f last=%.3f after=%.3f", v.before, v.first, v.last, v.after);
    };
    for (const Run& run : r.runs) {
        const Expected& e = run.expected;
        text += "run line=" + Escape(e.commandLine) + " name=" + (e.name >= 0 ? kNames[e.name] : "-");
        text += Printf(" code=%lu lasts-hold=%d help-screen=%d", static_cast<unsigned long>(e.code), e.lastsHold,
                       e.helpScreen);
        text += Printf(" exited=%d exit-code=%lu started=%.3f ended=%.3f", run.exited,
                       static_cast<unsigned long>(run.code), run.started, run.ended);
        text += Printf(" twin-exited=%d twin-started=%.3f twin-ended=%.3f", run.twinExited, run.twinStarted,
                       run.twinEnded);
        text += " output=" + Escape(run.output);
        if (e.atConsole) {
            text += " typed=" + Escape(e.typed) + " finish=" + FinishName(e.finish);
            text += Printf(" system-code=%d twin-code=%lu", e.systemCode, static_cast<unsigned long>(run.twinCode));
        }
        text += "\n";
        if (e.atConsole) {
            const Console& c = run.console;
            std::string screen;
            for (const std::string& line : c.screen) screen += (screen.empty() ? "" : "\n") + line;
            text += Printf("console attached=%d mode=%lu window=%d finished=%d finished-at=%.3f last-there=%.3f "
                           "first-gone=%.3f echo-seen=%d", c.attached, static_cast<unsigned long>(c.mode),
                           c.window, c.finished, c.finishedAt, c.lastThere, c.firstGone, c.echoSeen);
            text += " title=" + Escape(c.title) + " echo=" + Escape(c.echo) + " screen=" + Escape(screen) + "\n";
        }
        for (const Interval& v : run.twinHolds) text += "twin-seen " + times(v) + "\n";
    }
    for (int name = 0; name < kNameCount; ++name) {
        for (const Interval& v : r.seen[name]) text += Printf("seen name=%s ", kNames[name]) + times(v) + "\n";
    }
    for (const Stall& s : r.stalls) text += Printf("stall from=%.3f to=%.3f\n", s.from, s.to);
    return text;
}

namespace {

// One line's fields, taken one by one; what is left was not understood.
class Fields {
public:
    bool Add(std::string_view word) {
        size_t equals = word.find('=');
        if (equals == std::string_view::npos || equals == 0) return false;
        std::string key(word.substr(0, equals));
        for (const auto& field : fields_) {
            if (field.first == key) return false;
        }
        fields_.emplace_back(key, std::string(word.substr(equals + 1)));
        return true;
    }
    bool Text(const char* key, std::string& out) {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].first == key) {
                out = fields_[i].second;
                fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }
    void Escaped(const char* key, std::string& out) {
        std::string word;
        if (Text(key, word)) out = Unescape(word);
    }
    void Number(const char* key, double& out) {
        std::string word;
        if (Text(key, word)) out = std::strtod(word.c_str(), nullptr);
    }
    void Number(const char* key, uint32_t& out) {
        std::string word;
        if (Text(key, word)) out = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 10));
    }
    void Flag(const char* key, bool& out) {
        std::string word;
        if (Text(key, word)) out = word == "1";
    }
    void Times(Interval& v) {
        Number("before", v.before);
        Number("first", v.first);
        Number("last", v.last);
        Number("after", v.after);
    }
    std::string Left() const { return fields_.empty() ? std::string() : fields_.front().first; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace

bool Parse(std::string_view text, Record& r, std::string* error) {
    r = Record{};
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        auto fail = [&](const std::string& what) {
            if (error) *error = Printf("line %d: %s", number, what.c_str());
            return false;
        };
        std::string kind;
        Fields fields;
        for (size_t at = 0; at < line.size();) {
            size_t space = line.find(' ', at);
            if (space == std::string_view::npos) space = line.size();
            std::string_view word = line.substr(at, space - at);
            at = space + 1;
            if (word.empty()) continue;
            if (kind.empty()) {
                kind = word;
            } else if (!fields.Add(word)) {
                return fail("not a field: " + std::string(word));
            }
        }
        if (kind.empty() || kind[0] == '#') continue;
        if (kind == "batch") {
            fields.Escaped("label", r.label);
            fields.Number("clock", r.clockSlackMs);
        } else if (kind == "run") {
            Run run;
            Expected& e = run.expected;
            std::string name;
            fields.Escaped("line", e.commandLine);
            if (fields.Text("name", name)) e.name = NameIndex(name);
            fields.Number("code", e.code);
            fields.Flag("lasts-hold", e.lastsHold);
            fields.Flag("help-screen", e.helpScreen);
            fields.Flag("exited", run.exited);
            fields.Number("exit-code", run.code);
            fields.Number("started", run.started);
            fields.Number("ended", run.ended);
            fields.Flag("twin-exited", run.twinExited);
            fields.Number("twin-started", run.twinStarted);
            fields.Number("twin-ended", run.twinEnded);
            fields.Escaped("output", run.output);
            std::string word;
            if (fields.Text("finish", word)) {
                e.atConsole = true;
                e.finish = word == "Ctrl+C" ? Finish::CtrlC : word == "close" ? Finish::Close : Finish::Enter;
            }
            fields.Escaped("typed", e.typed);
            fields.Flag("system-code", e.systemCode);
            fields.Number("twin-code", run.twinCode);
            r.runs.push_back(std::move(run));
        } else if (kind == "console") {
            if (r.runs.empty()) return fail("a console before any run");
            Console& c = r.runs.back().console;
            std::string screen;
            fields.Flag("attached", c.attached);
            fields.Number("mode", c.mode);
            fields.Flag("window", c.window);
            fields.Flag("finished", c.finished);
            fields.Number("finished-at", c.finishedAt);
            fields.Number("last-there", c.lastThere);
            fields.Number("first-gone", c.firstGone);
            fields.Flag("echo-seen", c.echoSeen);
            fields.Escaped("title", c.title);
            fields.Escaped("echo", c.echo);
            fields.Escaped("screen", screen);
            for (size_t from = 0; !screen.empty();) {
                size_t end = screen.find('\n', from);
                c.screen.push_back(screen.substr(from, end - from));
                if (end == std::string::npos) break;
                from = end + 1;
            }
        } else if (kind == "twin-seen") {
            if (r.runs.empty()) return fail("a twin's sighting before any run");
            Interval v;
            fields.Times(v);
            r.runs.back().twinHolds.push_back(v);
        } else if (kind == "seen") {
            std::string name;
            Interval v;
            if (!fields.Text("name", name) || NameIndex(name) < 0) return fail("a sighting needs a name");
            fields.Times(v);
            r.seen[NameIndex(name)].push_back(v);
        } else if (kind == "stall") {
            Stall s;
            fields.Number("from", s.from);
            fields.Number("to", s.to);
            r.stalls.push_back(s);
        } else {
            return fail("not a line of a record");
        }
        if (!fields.Left().empty()) return fail("a field " + kind + " lines do not have: " + fields.Left());
    }
    return true;
}

}  // namespace judge
