// End-to-end checks of the real TessivarCommand.exe, run under Wine (or
// Windows). The harness starts the program with CreateProcessA and an exact
// command line, gives it pipes or files as standard handles when a case needs
// them, and watches the Tessivar_* names from this process about once a
// millisecond, as the backup application would.
//
//   TessivarE2E [--emulated] <path of TessivarCommand.exe> <case>
//   TessivarE2E --list    the cases, one a line
//
// --emulated: the machine is emulated (scripts/guest); processes take seconds
// to start and the harness's own threads can stall for hundreds of ms. Each
// run is then judged against a twin started beside it (TwinExit.exe and
// TwinHold.exe, found beside the harness).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "launch.h"
#include "observe.h"

namespace {

using namespace launch;

std::string program;  // Windows path of the exe under test
int failures = 0;

bool Check(bool ok, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::printf(ok ? "ok      " : "FAILED  ");
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
    va_end(args);
    failures += !ok;
    return ok;
}

constexpr double kHoldMs = 4000;
// A hold is right when the poller's view of it, widened by its own gaps
// (Interval::Shortest to Longest), comes within this of kHoldMs.
constexpr double kHoldSlackMs = 25;

// Natively a run is judged against fixed limits: Wine starts a program in
// tens of milliseconds and wakes a sleeper on time, give or take how late the
// harness's own poller woke in the same run (pollerLateMs): on a busy host
// every sleeper wakes late.
struct NativeLimits {
    double quickMs = 1500;  // a run that signals nothing ends within this,
    double crowdMs = 200;   // plus this for each run started beside it
    double startMs = 300;   // CreateProcessA to the program's first act
    double jitterMs = 25;   // how late the harness may note a run's end
};
constexpr NativeLimits kNative;
double pollerLateMs = 0;  // the observer's longest gap in the last RunAll

// On an emulated machine no fixed limit holds: programs take seconds to start,
// dozens at once take a minute, and a sleeper may wake late. There every run
// under test gets a twin, a bare program with the program's resources that
// only exits (TwinExit) or only holds a mutex of its own for the hold time
// (TwinHold), started right after it with the same kind of standard handles.
// A run is judged by its excess: how much longer it lasted than its twin. A
// right run lasts about as long as its twin, however slow the machine; one
// that waited for a hold, or held twice, lasts a whole hold longer. The limit
// is half a hold, plus how late the harness's own poller woke in the same
// run: on an overloaded guest a run and its twin get the CPU that much apart.
bool emulated = false;
double ExcessLimitMs() { return kHoldMs / 2 + pollerLateMs; }

// Where the twins are: beside this harness.
std::string twinFolder;

// Hang guards only, far beyond any right run; they judge nothing.
DWORD HangGuardMs() { return emulated ? 900000 : 60000; }

int NameIndex(const char* name) {
    for (int i = 0; i < observe::kNameCount; ++i) {
        if (std::strcmp(observe::kNames[i], name) == 0) return i;
    }
    return -1;
}

// One run under test: its exact command line, the object it must hold (or
// nullptr), and its standard handles.
struct Spec {
    Spec() = default;
    Spec(std::string line, const char* held, const Input* given = nullptr)
        : commandLine(std::move(line)), name(held), holds(held != nullptr) {
        if (given) {
            input = *given;
            withInput = true;
        }
    }
    std::string commandLine;
    const char* name = nullptr;  // the object it must hold, or nullptr
    bool holds = false;          // it lasts a hold (its twin is TwinHold)
    Input input;
    bool withInput = false;  // standard handles as `input` says
    DWORD delayMs = 0;            // start it after this pause,
    bool withNext = false;        // or held and started with the next run
};

struct Outcome {
    double started = 0, ended = 0;
    DWORD code = 0;
    bool exited = false;
    std::string output;
    double twinStarted = 0, twinEnded = 0;  // under emulation
    bool twinExited = false;
    double Elapsed() const { return ended - started; }
    double Excess() const { return Elapsed() - (twinEnded - twinStarted); }
};

// Process exit times come from the system's clock; the harness's own
// (observe::NowMs) stamps starts and sightings. An end is put on the
// harness's clock through the offset between the two, read as a system time
// bracketed by two harness times, at the batch's start and again at its end.
// How far off a mapped end may be is measured in the same run: the widest
// bracket, how far the offset moved during the batch, and how coarsely the
// system stamps its times (Windows: the clock tick; Wine: finely).
double clockSlackMs = 0;  // that uncertainty, for the last RunAll

double FileTimeMs(const FILETIME& t) {
    ULARGE_INTEGER value{{t.dwLowDateTime, t.dwHighDateTime}};
    return static_cast<double>(value.QuadPart) / 10000.0;
}

struct ClockReading {
    double offsetMs;     // system time minus harness time
    double halfWidthMs;  // the reading's own uncertainty
};

ClockReading ReadClocks() {
    ClockReading best{0, 1e300};
    for (int i = 0; i < 5; ++i) {  // the tightest of a few
        FILETIME system;
        double before = observe::NowMs();
        GetSystemTimePreciseAsFileTime(&system);
        double after = observe::NowMs();
        if ((after - before) / 2 < best.halfWidthMs) {
            best = {FileTimeMs(system) - (before + after) / 2, (after - before) / 2};
        }
    }
    return best;
}

// The step of the clock that stamps process times: watched until it has
// moved twice (bounded: a clock that does not move in 100 ms is broken
// or coarser than anything the harness judges, and says so in the slack).
double SystemTickMs() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    double start = FileTimeMs(t), previous = start, guard = observe::NowMs() + 100;
    int moves = 0;
    double step = 0;
    while (moves < 2 && observe::NowMs() < guard) {
        GetSystemTimeAsFileTime(&t);
        double now = FileTimeMs(t);
        if (now != previous) {
            step = std::max(step, now - previous);
            previous = now;
            ++moves;
        }
    }
    return moves < 2 ? 100 : step;
}

// When a process ended, on the harness's clock, as the system noted it. The
// harness's own wake-up says less: among dozens of programs starting at once
// it may run seconds late and note many ends at one moment.
double ExitedAtMs(HANDLE process, double offsetMs) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return FileTimeMs(exited) - offsetMs;
}

// Starts every run (each followed by its twin under emulation), waits for
// them all and takes each end from the system; the observer watches the
// names throughout.
std::vector<Outcome> RunAll(const std::vector<Spec>& specs, std::vector<Interval>& seen) {
    ClockReading atStart = ReadClocks();
    Observer observer;
    size_t count = specs.size() * (emulated ? 2 : 1);
    std::vector<Launched> runs(count);  // run i at i, its twin at specs.size() + i
    std::vector<size_t> pending, held;
    for (size_t i = 0; i < specs.size(); ++i) {
        Sleep(specs[i].delayMs);
        const Input* input = specs[i].withInput ? &specs[i].input : nullptr;
        // Under emulation a run and its twin are created suspended and
        // resumed together, so that neither starts while the other is still
        // being created (which takes seconds there). The twin gets the same
        // command line and standard handles.
        bool suspended = emulated || specs[i].withNext || !held.empty();
        if (Launch(program, runs[i], specs[i].commandLine, input, suspended)) pending.push_back(i);
        held.push_back(i);
        if (emulated) {
            size_t t = specs.size() + i;
            const char* name = specs[i].holds ? "TwinHold" : "TwinExit";
            if (Launch(twinFolder + name + ".exe", runs[t], specs[i].commandLine, input, true)) {
                pending.push_back(t);
            }
            held.push_back(t);
        }
        if (specs[i].withNext) continue;
        for (size_t r : held) Resume(runs[r]);
        held.clear();
    }
    double deadline = observe::NowMs() + HangGuardMs();
    for (size_t i : pending) {
        double left = deadline - observe::NowMs();
        WaitForSingleObject(runs[i].process, left > 0 ? static_cast<DWORD>(left) : 0);
    }
    ClockReading atEnd = ReadClocks();
    double offsetMs = (atStart.offsetMs + atEnd.offsetMs) / 2;
    clockSlackMs = std::abs(atStart.offsetMs - atEnd.offsetMs) / 2 +
                   std::max(atStart.halfWidthMs, atEnd.halfWidthMs) + SystemTickMs();
    std::vector<Outcome> outcomes(specs.size());
    for (size_t i = 0; i < count; ++i) {
        if (runs[i].process == nullptr) continue;
        bool twin = i >= specs.size();
        Outcome& o = outcomes[twin ? i - specs.size() : i];
        double started = runs[i].started;
        double exited = ExitedAtMs(runs[i].process, offsetMs);
        Ended end = Wait(runs[i], 0);  // stops what is still running
        if (twin) {
            o.twinStarted = started;
            o.twinEnded = exited;
            o.twinExited = end.exited;
        } else {
            o.started = started;
            o.ended = exited;
            o.exited = end.exited;
            o.code = end.code;
            o.output = std::move(runs[i].output);
        }
    }
    seen = observer.Stop();
    pollerLateMs = observer.LongestGapMs();
    return outcomes;
}

Outcome RunOne(const Spec& spec, std::vector<Interval>& seen) {
    return RunAll({spec}, seen)[0];
}

// A run that signals nothing ends at once: natively within a fixed time,
// under emulation about when its twin does.
bool EndsAtOnce(const Outcome& o, double limitMs) {
    if (emulated) return o.twinExited && o.Excess() < ExcessLimitMs();
    return o.Elapsed() < limitMs + pollerLateMs;
}

std::string Timed(const Outcome& o) {
    char text[96];
    if (emulated) {
        std::snprintf(text, sizeof text, "%.0f ms, %+.0f ms against its twin (limit %+.0f)",
                      o.Elapsed(), o.Excess(), ExcessLimitMs());
    } else {
        std::snprintf(text, sizeof text, "%.0f ms", o.Elapsed());
    }
    return text;
}

// The poller's view of a hold: never shorter than the hold time; natively
// not longer either, under emulation it may end late (the run's excess says
// by how much), but never after the run has ended.
bool HoldIsRight(const Interval& seen, const Outcome& o) {
    bool late = emulated ? o.twinExited && o.Excess() < ExcessLimitMs()
                         : seen.Shortest() < kHoldMs + kHoldSlackMs + pollerLateMs;
    return seen.Longest() > kHoldMs - kHoldSlackMs && late && seen.last <= o.ended + clockSlackMs;
}

// One run that must hold `name` for the hold time and exit with 0.
Outcome ExpectSignal(const std::string& commandLine, const char* name, const Input* input = nullptr) {
    std::vector<Interval> seen;
    Outcome o = RunOne(Spec{commandLine, name, input}, seen);
    const char* what = commandLine.c_str();
    Check(o.exited && o.code == 0, "[%s] exits with 0 (exited %d, code %lu)", what, o.exited,
          o.code);
    Check(seen.size() == 1 && seen[0].name == NameIndex(name), "[%s] shows %s, and only that once",
          what, name);
    if (!seen.empty()) {
        Check(HoldIsRight(seen[0], o),
              "[%s] %s held %.1f ms, at most %.1f (first sighting %.1f ms after CreateProcessA; "
              "run %s; polls up to %.0f ms late; its end known to %.2f ms)",
              what, name, seen[0].Shortest(), seen[0].Longest(), seen[0].first - o.started,
              Timed(o).c_str(), pollerLateMs, clockSlackMs);
    }
    Check(!observe::MutexExists(name), "[%s] %s gone after the exit", what, name);
    return o;
}

// One run that must signal nothing and end at once with 0.
void ExpectNothing(const std::string& commandLine, const Input* input = nullptr,
                   std::string* output = nullptr) {
    std::vector<Interval> seen;
    Outcome o = RunOne(Spec{commandLine, nullptr, input}, seen);
    if (output) *output = o.output;
    Check(o.exited && o.code == 0 && EndsAtOnce(o, kNative.quickMs),
          "[%s] exits with 0 at once (code %lu after %s)", commandLine.c_str(), o.code,
          Timed(o).c_str());
    Check(seen.empty(), "[%s] signals nothing (%zu sightings)", commandLine.c_str(), seen.size());
}

void CaseCommands() {
    ExpectSignal("TessivarCommand inactive", "Tessivar_Inactive");
    ExpectSignal("TessivarCommand active", "Tessivar_Active");
    ExpectSignal("TessivarCommand start", "Tessivar_Now");
    ExpectSignal("TessivarCommand start now", "Tessivar_Now");
    ExpectSignal("\"C:\\Program Files\\TessivarCommand.exe\" in\"act\"ive", "Tessivar_Inactive");
}

void CaseNoSignal() {
    for (const char* line :
         {"TessivarCommand Inactive", "TessivarCommand START", "TessivarCommand activate",
          "TessivarCommand act", "TessivarCommand starting", "TessivarCommand nactive",
          "TessivarCommand \"\"", "TessivarCommand \"\" start", "TessivarCommand \" start\"",
          "TessivarCommand start\t"}) {
        ExpectNothing(line);
    }
}

void CaseNameTakenByEvent() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Tessivar_Now");
    Check(event != nullptr, "an event named Tessivar_Now exists");
    Spec spec{"TessivarCommand start", nullptr};
    spec.holds = true;  // it cannot create its mutex, but still waits the hold time
    std::vector<Interval> seen;
    Outcome o = RunOne(spec, seen);
    Check(o.exited && o.code == 1, "a start that cannot create its mutex exits with 1 (%lu)",
          o.code);
    bool onTime = emulated ? o.twinExited && std::abs(o.Excess()) < ExcessLimitMs()
                           : o.Elapsed() < kHoldMs + kNative.startMs + pollerLateMs;
    Check(o.Elapsed() > kHoldMs - kHoldSlackMs && onTime, "and still lasts the hold time (%s)",
          Timed(o).c_str());
    Check(seen.empty(), "no mutex appears (%zu sightings)", seen.size());
    CloseHandle(event);
}

void CaseOverlap() {
    // The second start comes while the first holds: natively 1.5 s after the
    // first. Under emulation a program takes a second or more to get going,
    // and how long varies by hundreds of milliseconds: there both pairs are
    // started at one moment, so whichever run comes to its mutex later finds
    // it held, and a run that waited for the other's hold would last a
    // whole hold longer than its twin.
    std::vector<Spec> specs(2, Spec{"TessivarCommand start", "Tessivar_Now"});
    if (emulated) {
        specs[0].withNext = true;
    } else {
        specs[1].delayMs = 1500;
    }
    std::vector<Interval> seen;
    std::vector<Outcome> o = RunAll(specs, seen);
    const Outcome &a = o[0], &b = o[1];
    Check(a.exited && a.code == 0 && b.exited && b.code == 0, "both overlapping starts exit with 0");
    Check(seen.size() == 1 && seen[0].name == NameIndex("Tessivar_Now"),
          "the two holds make one Tessivar_Now object (%zu intervals; the second start %.0f ms "
          "after the first)",
          seen.size(), b.started - a.started);
    if (seen.size() == 1) {
        // It lasts a whole hold after the later start, and is gone when the
        // later run has ended. Under emulation either run may come to its
        // mutex second, so each is judged against its twin.
        const Interval& held = seen[0];
        double fromSecond = held.last - b.started;
        bool closesWithIt =
            emulated ? a.twinExited && b.twinExited &&
                           std::max(a.Excess(), b.Excess()) < ExcessLimitMs()
                     : fromSecond < kHoldMs + kNative.startMs + pollerLateMs;
        Check(held.after - b.started > kHoldMs - kHoldSlackMs &&
                  held.last <= std::max(a.ended, b.ended) + clockSlackMs && closesWithIt,
              "it lasts until the later run closes (%.1f ms after the second start, %.1f in all; "
              "the runs %s; %s)",
              fromSecond, held.last - held.first, Timed(a).c_str(), Timed(b).c_str());
    }
}

std::string HelpScreenBytes() {
    std::string bytes;
    for (const char* line : console::kHelpScreen) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

void CasePrompt() {
    // Typed into a pipe in pieces, with pauses, the pipe left open: the
    // program must act on the line end, not wait for the end of input.
    Input typed;
    typed.pieces = {"st", "art", "\r\n"};
    typed.pauseMs = 150;
    typed.closeInput = false;
    Outcome prompted = ExpectSignal("TessivarCommand", "Tessivar_Now", &typed);
    Check(prompted.output == HelpScreenBytes(), "the help screen arrives byte for byte (%zu bytes)",
          prompted.output.size());

    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string file = std::string(path) + "tessivar-e2e-input.txt";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, "active\r\nstart\r\n", 15, &written, nullptr);
    CloseHandle(h);
    Input fromFile;
    fromFile.file = file.c_str();
    ExpectSignal("TessivarCommand", "Tessivar_Active", &fromFile);
    DeleteFileA(file.c_str());

    Input enter;
    enter.pieces = {"\r\n"};
    std::string output;
    ExpectNothing("TessivarCommand", &enter, &output);
    Check(output == HelpScreenBytes(), "Enter alone: the help screen was shown");
    Input nothing;  // the writer closes the pipe without writing
    ExpectNothing("TessivarCommand", &nothing);
    ExpectNothing("", &nothing);  // a command line with no token prompts too
    ExpectNothing("TessivarCommand\tstart", &nothing);  // the tab does not separate: no argument
    Input blank;
    blank.pieces = {"start \n"};
    ExpectNothing("TessivarCommand   ", &blank);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs' excesses over their twins, for the log: "min / median / max".
std::string Excesses(const std::vector<double>& excess) {
    if (excess.empty()) return "none";
    char text[96];
    std::snprintf(text, sizeof text, "%+.0f / %+.0f / %+.0f ms",
                  *std::min_element(excess.begin(), excess.end()), Median(excess),
                  *std::max_element(excess.begin(), excess.end()));
    return text;
}

// How many times a name held by these runs must at least appear: runs whose
// lifetimes do not overlap cannot share one object.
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

// Checks a batch: every run ends with 0; runs without a name end at once and
// no name appears that none of the runs asked for; each name asked for is one
// object while its holds overlap, and every run's hold lies inside it.
//
// Natively the runs' ends tell their holds to within the harness's jitter.
// Under emulation a run may end seconds after it closed its mutex, so a
// hold is known only to lie inside its run's lifetime, and each run is judged
// by its excess over its twin (see ExcessLimitMs).
void CheckBatch(const char* label, const std::vector<Spec>& specs,
                const std::vector<Outcome>& outcomes, const std::vector<Interval>& seen) {
    // A run that signals nothing must not wait for anyone. Natively: it ends
    // within a limit that grows with the number of programs Wine has to
    // start at once, but always well within half a hold, give or take how
    // late the poller woke. (Not "before the first hold of the batch ends":
    // on a busy host, starting dozens of programs one after another takes
    // longer than a hold.)
    double quickMs =
        std::min(kHoldMs / 2, kNative.quickMs + kNative.crowdMs * specs.size()) + pollerLateMs;
    // How far natively a hold's end may lie from its run's recorded end: the
    // platform's own lag, the poller's, and the clocks' uncertainty.
    double jitter = kNative.jitterMs + pollerLateMs + clockSlackMs;
    int bad = 0, late = 0, slow = 0;
    double slowest = 0, longest = 0;
    std::vector<double> quietExcess, holdExcess;
    for (size_t i = 0; i < specs.size(); ++i) {
        const Outcome& o = outcomes[i];
        if (!o.exited || o.code != 0) {
            ++bad;
            std::printf("        [%.60s] exited %d code %lu\n", specs[i].commandLine.c_str(),
                        o.exited, o.code);
        }
        if (emulated) {
            bool over = !o.twinExited || o.Excess() >= ExcessLimitMs();
            if (over) {
                std::printf("        [%.60s] %s\n", specs[i].commandLine.c_str(),
                            Timed(o).c_str());
            }
            (specs[i].holds ? holdExcess : quietExcess).push_back(o.Excess());
            (specs[i].holds ? slow : late) += over;
        } else if (specs[i].holds) {
            // Natively a run that holds takes as long to start as one that
            // does not, then the hold: one that waited for another's hold
            // takes a whole hold more.
            slow += o.Elapsed() > kHoldMs + quickMs;
        } else {
            late += o.Elapsed() > quickMs;
        }
        double& record = specs[i].holds ? longest : slowest;
        record = std::max(record, o.Elapsed());
    }
    Check(bad == 0, "%s: all %zu runs exit with 0 (%d do not)", label, specs.size(), bad);
    if (emulated) {
        Check(late == 0,
              "%s: runs that signal nothing wait for no one (slowest %.0f ms; against their twins "
              "%s, limit %+.0f)",
              label, slowest, Excesses(quietExcess).c_str(), ExcessLimitMs());
        if (!holdExcess.empty()) {
            Check(slow == 0,
                  "%s: runs that hold end with their holds (against their twins %s, limit %+.0f)",
                  label, Excesses(holdExcess).c_str(), ExcessLimitMs());
        }
    } else {
        Check(late == 0, "%s: runs that signal nothing wait for no one (slowest %.0f ms, limit %.0f)",
              label, slowest, quickMs);
        if (longest > 0) {
            Check(slow == 0, "%s: runs that hold end with their holds (longest %.0f ms, limit %.0f)",
                  label, longest, kHoldMs + quickMs);
        }
    }
    for (int name = 0; name < observe::kNameCount; ++name) {
        std::vector<size_t> holders;
        for (size_t i = 0; i < specs.size(); ++i) {
            if (specs[i].name && NameIndex(specs[i].name) == name) holders.push_back(i);
        }
        std::vector<Interval> intervals;
        for (const Interval& v : seen) {
            if (v.name == name) intervals.push_back(v);
        }
        if (holders.empty()) {
            Check(intervals.empty(), "%s: %s never appears", label, observe::kNames[name]);
            continue;
        }
        // Holds that overlap make one object. Where the programs started far
        // apart, the name may come and go between holds.
        size_t fewest = 1, most = 1;
        if (emulated) {
            // At least once for each group of runs that were never alive
            // together; at most once a run.
            std::vector<std::pair<double, double>> lives;
            for (size_t i : holders) {
                lives.push_back({outcomes[i].started, outcomes[i].ended + clockSlackMs});
            }
            fewest = SeparateLifetimes(lives);
            most = holders.size();
        } else {
            // As many times as there are gaps between the holds, each taken
            // to end as its run does, give or take the harness's timing.
            std::vector<std::pair<double, double>> holds;
            for (size_t i : holders) {
                holds.push_back({outcomes[i].ended - kHoldMs, outcomes[i].ended});
            }
            std::sort(holds.begin(), holds.end());
            double reach = holds[0].second;
            for (size_t i = 1; i < holds.size(); ++i) {
                double gap = holds[i].first - reach;
                fewest += gap > jitter;
                most += gap > -jitter;
                reach = std::max(reach, holds[i].second);
            }
        }
        if (!Check(intervals.size() >= fewest && intervals.size() <= most,
                   "%s: %s appears %zu times (%zu to %zu, from how its holds overlap)", label,
                   observe::kNames[name], intervals.size(), fewest, most)) {
            continue;
        }
        int uncovered = 0;
        for (size_t i : holders) {
            const Outcome& o = outcomes[i];
            // The run held the object for the hold time before it ended.
            bool covered = false;
            for (const Interval& v : intervals) {
                if (emulated) {
                    // The hold lies inside the run's lifetime: the object
                    // was there for the hold time while the run was alive.
                    covered |= std::min(v.after, o.ended + clockSlackMs) -
                                   std::max(v.before, o.started) > kHoldMs - kHoldSlackMs;
                } else {
                    covered |= v.before <= o.ended - kHoldMs + jitter &&
                               v.after >= o.ended - 2 * jitter;
                }
            }
            uncovered += !covered || o.Elapsed() < kHoldMs - kHoldSlackMs;
        }
        Check(uncovered == 0, "%s: %s visible through each of its %zu holds, until its run ends (%d not)",
              label, observe::kNames[name], holders.size(), uncovered);
    }
}

void CaseMany() {
    std::vector<Spec> specs;
    const char* nothing[] = {"Start", "activ", "inactive2", "\"\"", "now", "ACTIVE", "stop"};
    for (int i = 0; i < 50; ++i) {
        Spec spec;
        switch (i % 5) {
            case 0: spec = {"TessivarCommand inactive", "Tessivar_Inactive"}; break;
            case 1: spec = {"TessivarCommand active", "Tessivar_Active"}; break;
            case 2: spec = {"TessivarCommand start", "Tessivar_Now"}; break;
            default: spec = {std::string("TessivarCommand ") + nothing[i % 7], nullptr};
        }
        // Under emulation creating a run takes about half a second, so runs
        // created one after another would hold one after another: there
        // they start in groups of ten, two holders of each name created
        // suspended and started together, so that their holds overlap.
        spec.withNext = emulated && i % 10 != 9;
        specs.push_back(spec);
    }
    std::vector<Interval> seen;
    std::vector<Outcome> outcomes = RunAll(specs, seen);
    CheckBatch("50 at once", specs, outcomes, seen);
}

void CaseBadCommandLines() {
    std::vector<Spec> specs;
    // The longest command line Windows accepts: 32 767 characters with the NUL.
    specs.push_back({"TessivarCommand " + std::string(32766 - 16, 'x'), nullptr});
    specs.push_back({"TessivarCommand start " + std::string(32766 - 22, 'y'), "Tessivar_Now"});
    // Unbalanced quotes: the splitter's rules decide the word.
    specs.push_back({"TessivarCommand \"st\"art\"", nullptr});  // "st", then art
    specs.push_back({"TessivarCommand \"start", "Tessivar_Now"});     // runs to the end
    specs.push_back({"\"TessivarCommand start", nullptr});          // all of it is the name... prompts
    specs.back().withInput = true;
    std::vector<Interval> seen;
    std::vector<Outcome> outcomes = RunAll(specs, seen);
    CheckBatch("long lines and unbalanced quotes", specs, outcomes, seen);

    // Every byte but the space and the quote inside "start" signals nothing;
    // run in batches at once to keep the case short.
    std::vector<Spec> bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        if (b == ' ' || b == '"') continue;
        bytes.push_back({std::string("TessivarCommand st") + static_cast<char>(b) + "art", nullptr});
    }
    for (size_t at = 0; at < bytes.size(); at += 60) {
        std::vector<Spec> batch(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 60));
        outcomes = RunAll(batch, seen);
        CheckBatch("a byte inside start", batch, outcomes, seen);
    }
}

void CaseBadInput() {
    std::vector<Spec> specs;
    auto piped = [&](std::string bytes, const char* name) {
        Spec spec{"TessivarCommand", name};
        spec.input.pieces = {std::move(bytes)};
        spec.withInput = true;
        specs.push_back(spec);
    };
    piped(std::string("st\0art\r\n", 8), nullptr);     // the word ends at the NUL
    piped(std::string("\0start\n", 7), nullptr);       // an empty word
    piped(std::string("start\0\r\n", 8), "Tessivar_Now");  // "start", then the NUL
    std::vector<Interval> seen;
    std::vector<Outcome> outcomes = RunAll(specs, seen);
    CheckBatch("NUL bytes in redirected input", specs, outcomes, seen);

    // Standard handles that are closed or invalid: no crash, no hang.
    for (HANDLE bad : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        Spec spec{"TessivarCommand", nullptr};
        spec.input.standard = bad;
        spec.input.useStandard = true;
        spec.withInput = true;
        Outcome o = RunOne(spec, seen);
        Check(o.exited && o.code == 0 && EndsAtOnce(o, 10000),
              "standard handles %p: exits with 0 (code %lu after %s)", bad, o.code,
              Timed(o).c_str());
    }
}

// A first line of 64 MiB through a pipe: read whole, in linear time, and
// signals nothing.
void CaseLongLine() {
    for (size_t mib : {16u, 64u}) {
        Input input;
        std::string piece(1 << 20, 'x');
        input.pieces.assign(mib, piece);
        input.pieces.push_back("\r\n");
        Observer observer;
        Launched run;
        if (!Launch(program, run, "TessivarCommand", &input)) return;
        Ended end = Wait(run, emulated ? HangGuardMs() : 120000);
        std::vector<Interval> seen = observer.Stop();
        Check(end.exited && end.code == 0 && seen.empty(),
              "a %zu MiB first line: exit code %lu, no signal, %.0f ms", mib, end.code, end.elapsed);
    }
}

// Every launch of the case started, and the platform refused few of them at
// first: a refusal now and then is the platform's (spawn::Refused), but a
// platform that refuses more than a small share would go unnoticed otherwise.
void CheckLaunches() {
    int allowed = 1 + tally.launches / 50;
    Check(tally.failed == 0, "every launch of the case started (%d of %d did not)", tally.failed,
          tally.launches);
    Check(tally.retried <= allowed, "%d of %d launches needed a second try (at most %d may)",
          tally.retried, tally.launches, allowed);
}

struct Case {
    const char* name;
    void (*run)();
};

const Case kCases[] = {
    {"commands", CaseCommands}, {"no-signal", CaseNoSignal}, {"event", CaseNameTakenByEvent},
    {"overlap", CaseOverlap},   {"prompt", CasePrompt},  {"many", CaseMany},
    {"bad-command-lines", CaseBadCommandLines}, {"bad-input", CaseBadInput},
    {"long-line", CaseLongLine},
};

}  // namespace

int main(int argc, char** argv) {
    observe::RequestMillisecondTimer();
    if (argc == 4 && std::strcmp(argv[1], "--emulated") == 0) {
        emulated = true;
        --argc;
        ++argv;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : kCases) std::printf("%s\n", c.name);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: TessivarE2E [--emulated] <TessivarCommand.exe> <case>\n"
                     "       TessivarE2E --list\n");
        return 2;
    }
    program = argv[1];
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    twinFolder.assign(self, length);
    twinFolder.erase(twinFolder.find_last_of("\\/") + 1);
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, argv[2]) == 0) {
            char planted[16];
            if (GetEnvironmentVariableA("TESSIVAR_E2E_REFUSE", planted, sizeof planted) > 0) {
                plantedAlways = std::strcmp(planted, "always") == 0;
                plantedRefusals = std::atoi(planted);
                if (plantedAlways) {
                    std::printf("the harness itself refuses every try to launch, as the "
                                "platform would\n");
                } else {
                    std::printf("the harness itself refuses the first try of %d launches, as "
                                "the platform would\n", plantedRefusals);
                }
            }
            c.run();
            CheckLaunches();
            std::printf("%s: %s\n", c.name, failures == 0 ? "passed" : "FAILED");
            return failures == 0 ? 0 : 1;
        }
    }
    std::fprintf(stderr, "unknown case %s\n", argv[2]);
    return 2;
}
