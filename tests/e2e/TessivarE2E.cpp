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
// to start and the harness's own threads can stall for hundreds of ms.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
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
// (Interval::Shortest to Longest), comes within this of kHoldMs; an emulated
// machine may also wake a sleeper late (Timing::lateMs), never early.
constexpr double kHoldSlackMs = 25;

struct Timing {
    double quickMs;     // a run that signals nothing ends within this,
    double crowdMs;     // plus this for each run started beside it
    bool quickEndFirst; // and, in a crowd, before the first hold ends
    double startMs;     // CreateProcessA to the program's first act
    double jitterMs;    // how late the harness may note a run's end
    double lateMs;      // how late a hold may end
};
constexpr Timing kNative = {1500, 200, true, 300, 25, kHoldSlackMs};
// Dozens of programs started at once take tens of seconds to get going, and
// a sleeping thread was seen to wake 160 ms late.
constexpr Timing kEmulated = {8000, 500, false, 5000, 600, 500};
Timing timing = kNative;

bool HoldIsRight(const Interval& seen) {
    return seen.Longest() > kHoldMs - kHoldSlackMs && seen.Shortest() < kHoldMs + timing.lateMs;
}


int NameIndex(const char* name) {
    for (int i = 0; i < observe::kNameCount; ++i) {
        if (std::strcmp(observe::kNames[i], name) == 0) return i;
    }
    return -1;
}

// One run that must hold `name` for the hold time and exit with 0.
void ExpectSignal(const std::string& commandLine, const char* name, const Input* input = nullptr) {
    Observer observer;
    Launched run;
    if (!Launch(program, run, commandLine, input)) return;
    Ended end = Wait(run);
    std::vector<Interval> seen = observer.Stop();
    const char* what = commandLine.c_str();
    Check(end.exited && end.code == 0, "[%s] exits with 0 (exited %d, code %lu)", what,
          end.exited, end.code);
    Check(seen.size() == 1 && seen[0].name == NameIndex(name), "[%s] shows %s, and only that once",
          what, name);
    if (!seen.empty()) {
        Check(HoldIsRight(seen[0]),
              "[%s] %s held %.1f ms, at most %.1f (first sighting %.1f ms after CreateProcessA)",
              what, name, seen[0].Shortest(), seen[0].Longest(), seen[0].first - run.started);
    }
    Check(!observe::MutexExists(name), "[%s] %s gone after the exit", what, name);
}

// One run that must signal nothing and end at once with 0.
void ExpectNothing(const std::string& commandLine, const Input* input = nullptr,
                   std::string* output = nullptr) {
    Observer observer;
    Launched run;
    if (!Launch(program, run, commandLine, input)) return;
    Ended end = Wait(run);
    std::vector<Interval> seen = observer.Stop();
    if (output) *output = run.output;
    Check(end.exited && end.code == 0 && end.elapsed < timing.quickMs,
          "[%s] exits with 0 at once (code %lu after %.0f ms)", commandLine.c_str(), end.code,
          end.elapsed);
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
    Observer observer;
    Launched run;
    if (!Launch(program, run, "TessivarCommand start")) return;
    Ended end = Wait(run);
    std::vector<Interval> seen = observer.Stop();
    Check(end.exited && end.code == 1, "a start that cannot create its mutex exits with 1 (%lu)",
          end.code);
    Check(end.elapsed > kHoldMs - kHoldSlackMs && end.elapsed < kHoldMs + timing.startMs,
          "and still holds for the hold time (%.0f ms)", end.elapsed);
    Check(seen.empty(), "no mutex appears (%zu sightings)", seen.size());
    CloseHandle(event);
}

void CaseOverlap() {
    Observer observer;
    Launched first, second;
    if (!Launch(program, first, "TessivarCommand start")) return;
    Sleep(1500);
    if (!Launch(program, second, "TessivarCommand start")) return;
    Ended a = Wait(first), b = Wait(second);
    std::vector<Interval> seen = observer.Stop();
    Check(a.exited && a.code == 0 && b.exited && b.code == 0, "both overlapping starts exit with 0");
    Check(seen.size() == 1, "the two holds make one object (%zu intervals)", seen.size());
    if (seen.size() == 1) {
        double fromSecond = seen[0].last - second.started;
        Check(seen[0].after - second.started > kHoldMs - kHoldSlackMs &&
                  fromSecond < kHoldMs + timing.startMs,
              "it lasts until the later run closes (%.1f ms after the second start, %.1f in all)",
              fromSecond, seen[0].last - seen[0].first);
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
    {
        Observer observer;
        Launched run;
        if (!Launch(program, run, "TessivarCommand", &typed)) return;
        Ended end = Wait(run);
        std::vector<Interval> seen = observer.Stop();
        Check(run.output == HelpScreenBytes(), "the help screen arrives byte for byte (%zu bytes)",
              run.output.size());
        Check(end.exited && end.code == 0, "prompted start exits with 0");
        Check(seen.size() == 1 && seen[0].name == NameIndex("Tessivar_Now") &&
                  HoldIsRight(seen[0]),
              "prompted start holds Tessivar_Now");
    }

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

// Many runs at once: each is launched, then all are waited for together, so
// the end of every run is known to about a millisecond.
struct Spec {
    Spec() = default;
    Spec(std::string line, const char* held) : commandLine(std::move(line)), name(held) {}
    std::string commandLine;
    const char* name = nullptr;  // the object it must hold, or nullptr
    Input input;
    bool withInput = false;  // standard handles are pipes (input from `input`)
};

struct Outcome {
    double started = 0, ended = 0;
    DWORD code = 0;
    bool exited = false;
};

std::vector<Outcome> RunAll(const std::vector<Spec>& specs, std::vector<Interval>& seen,
                            DWORD timeoutMs = 60000) {
    Observer observer;
    std::vector<Launched> runs(specs.size());
    std::vector<Outcome> outcomes(specs.size());
    std::vector<size_t> pending;
    for (size_t i = 0; i < specs.size(); ++i) {
        const Input* input = specs[i].withInput ? &specs[i].input : nullptr;
        if (Launch(program, runs[i], specs[i].commandLine, input)) {
            outcomes[i].started = runs[i].started;
            pending.push_back(i);
        }
    }
    double deadline = observe::NowMs() + timeoutMs;
    while (!pending.empty() && observe::NowMs() < deadline) {
        std::vector<HANDLE> handles;
        for (size_t i : pending) handles.push_back(runs[i].process);
        DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                         500);
        if (r >= WAIT_OBJECT_0 + handles.size()) continue;
        size_t i = pending[r - WAIT_OBJECT_0];
        outcomes[i].ended = observe::NowMs();
        outcomes[i].exited = true;
        pending.erase(pending.begin() + (r - WAIT_OBJECT_0));
    }
    for (size_t i = 0; i < specs.size(); ++i) {
        if (runs[i].process == nullptr) continue;
        Ended end = Wait(runs[i], 0);
        outcomes[i].code = end.code;
    }
    seen = observer.Stop();
    return outcomes;
}

// Checks a batch: every run ends with 0; runs without a name end at once and
// no name appears that none of the runs asked for; each name asked for is one
// object while its holds overlap, and every run's hold lies inside it.
void CheckBatch(const char* label, const std::vector<Spec>& specs,
                const std::vector<Outcome>& outcomes, const std::vector<Interval>& seen) {
    // A run that signals nothing must not wait for anyone: it ends before
    // the first hold of the batch is over, and within a limit that grows
    // with the number of programs Wine has to start at once.
    double firstHoldEnd = 1e300;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].name) firstHoldEnd = std::min(firstHoldEnd, outcomes[i].ended);
    }
    int bad = 0, late = 0;
    double slowest = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        const Outcome& o = outcomes[i];
        if (!o.exited || o.code != 0) {
            ++bad;
            std::printf("        [%.60s] exited %d code %lu\n", specs[i].commandLine.c_str(),
                        o.exited, o.code);
        }
        if (specs[i].name == nullptr) {
            slowest = std::max(slowest, o.ended - o.started);
            late += (timing.quickEndFirst && o.ended >= firstHoldEnd) ||
                    o.ended - o.started > timing.quickMs + timing.crowdMs * specs.size();
        }
    }
    Check(bad == 0, "%s: all %zu runs exit with 0 (%d do not)", label, specs.size(), bad);
    Check(late == 0, "%s: runs that signal nothing wait for no one (slowest %.0f ms)", label,
          slowest);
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
        // apart (under emulation, dozens take half a minute), the name may
        // come and go between holds: as many times as there are gaps
        // between them, give or take the harness's timing.
        std::vector<std::pair<double, double>> holds;
        for (size_t i : holders) holds.push_back({outcomes[i].ended - kHoldMs, outcomes[i].ended});
        std::sort(holds.begin(), holds.end());
        size_t fewest = 1, most = 1;
        double reach = holds[0].second;
        for (size_t i = 1; i < holds.size(); ++i) {
            double gap = holds[i].first - reach;
            fewest += gap > timing.jitterMs;
            most += gap > -timing.jitterMs;
            reach = std::max(reach, holds[i].second);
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
                covered |= v.before <= o.ended - kHoldMs + timing.jitterMs &&
                           v.after >= o.ended - 2 * timing.jitterMs;
            }
            uncovered += !covered || o.ended - o.started < kHoldMs - kHoldSlackMs;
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
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = bad;
        char line[] = "TessivarCommand";
        PROCESS_INFORMATION pi = {};
        double started = observe::NowMs();
        BOOL ok = CreateProcessA(program.c_str(), line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &si, &pi);
        if (!Check(ok != 0, "started with standard handles %p", bad)) continue;
        bool ended = WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0;
        DWORD code = 0;
        if (!ended) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &code);
        Check(ended && code == 0, "standard handles %p: exits with 0 (code %lu after %.0f ms)", bad,
              code, observe::NowMs() - started);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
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
        Ended end = Wait(run, 120000);
        std::vector<Interval> seen = observer.Stop();
        Check(end.exited && end.code == 0 && seen.empty(),
              "a %zu MiB first line: exit code %lu, no signal, %.0f ms", mib, end.code, end.elapsed);
    }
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
        timing = kEmulated;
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
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, argv[2]) == 0) {
            c.run();
            std::printf("%s: %s\n", c.name, failures == 0 ? "passed" : "FAILED");
            return failures == 0 ? 0 : 1;
        }
    }
    std::fprintf(stderr, "unknown case %s\n", argv[2]);
    return 2;
}
