#include "launch/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "launch/console_driver.h"
#include "observe/observer.h"
#include "twins/twin_name.h"

namespace driver {

namespace {

using launch::Launched;

// Process exit times come from the system's clock; the harness's own
// (observe::NowMs) stamps starts and sightings. An end is put on the
// harness's clock through the offset between the two, read as a system time
// bracketed by two harness times, at the batch's start and again at its end.
// How far off a mapped end may be is measured in the same batch: the wider
// bracket, how far the offset moved, and how coarsely the system stamps its
// times (Windows: the clock tick; Wine: finely).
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

// The step of the clock that stamps process times, watched until it has
// moved twice (a clock that does not move in 100 ms is taken as that coarse).
double SystemTickMs() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    double previous = FileTimeMs(t), guard = observe::NowMs() + 100, step = 0;
    int moves = 0;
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
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return observe::NowMs();  // alive until now, at least
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return FileTimeMs(exited) - offsetMs;
}

// The twin of a row: it prompts as the run does (a console, ten lines, one
// line read) when the run prompts, and then holds a mutex of its own
// (TwinName) or just exits.
std::string TwinOf(const Settings& settings, const Row& row) {
    std::string name = row.expected.prompts ? "TwinPrompt" : "Twin";
    name += row.expected.lastsHold ? "Hold" : "Exit";
    return settings.twinFolder + name + ".exe";
}

// Hang guards only, far beyond any right run; they judge nothing: a run
// stopped at one fails as one that did not end by itself. A twin, or a run
// whose twin has not ended, gets this long from its resume...
DWORD HangGuardMs(const Settings& settings) { return settings.emulated ? 900000 : 120000; }

// ...and a run whose twin has ended gets as long as its twin took twice, and
// a hold: a right run lasts its twin's time within half a hold.
double RunGuardMs(double twinMs) { return 2 * twinMs + judge::Limits{}.holdMs; }

void Save(const Settings& settings, int batch, const judge::Record& record) {
    if (settings.records.empty()) return;
    std::string path = settings.records + "\\" + settings.caseName + "-" + std::to_string(batch) + ".rec";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fputs(judge::Format(judge::TrimmedForKeeping(record)).c_str(), file);
        std::fclose(file);
    }
}

// A run of a row and its twin, and where the twin's own name is among the
// names watched (when it holds one). At the console: what the driver saw of
// each, and whether the harness had to end one.
struct Pair {
    Launched run, twin;
    std::optional<size_t> twinName;
    judge::Console console, twinConsole;
    bool runStopped = false, twinStopped = false;
};

void Stop(const Launched& launched) {
    TerminateProcess(launched.process, 99);
    WaitForSingleObject(launched.process, 5000);
}

// Waits up to `ms` for a process to end, else ends it; true when it ended by
// itself.
bool EndsWithin(const Launched& launched, double ms) {
    if (WaitForSingleObject(launched.process, ms > 0 ? static_cast<DWORD>(ms) : 0) == WAIT_OBJECT_0) return true;
    Stop(launched);
    return false;
}

// A row typed at the console: first its twin, typed at the same way (a bare
// prompt, whose times and exit code are what the system gives a program
// treated so), then the run. The run's end is waited for as long as its
// twin's took twice, and a hold: a program still there then has hung. A twin
// the driver could not finish gives no time: its run gets the hang guard (a
// busy host's twin left so once made a right run's guard its own hold).
void DriveAtConsole(const Settings& settings, Pair& pair, const Row& row) {
    const judge::Expected& e = row.expected;
    console_driver::Guards guards;
    if (settings.emulated) guards = {120000, 120000, 120000};
    launch::Resume(pair.twin);
    pair.twinConsole = console_driver::Drive(pair.twin.process, pair.twin.id, e.typed, e.finish, guards);
    double twinTime = 0;
    if (pair.twinConsole.finished) {
        pair.twinStopped = !EndsWithin(pair.twin, HangGuardMs(settings));
        twinTime = observe::NowMs() - pair.twinConsole.finishedAt;
    } else {
        pair.twinStopped = !EndsWithin(pair.twin, 0);
    }
    double endGuard = pair.twinConsole.finished ? RunGuardMs(twinTime) : HangGuardMs(settings);
    guards.leaveMs = static_cast<DWORD>(endGuard);
    launch::Resume(pair.run);
    pair.console = console_driver::Drive(pair.run.process, pair.run.id, e.typed, e.finish, guards);
    double left = pair.console.finished ? pair.console.finishedAt + endGuard - observe::NowMs() : 0;
    pair.runStopped = !EndsWithin(pair.run, left);
}


// Creates every run and its twin suspended; a twin that holds gets its own
// name among those watched.
void LaunchAll(const Settings& settings, Launches& launches, const std::vector<Row>& rows,
               std::vector<Pair>& pairs, std::vector<std::string>& names) {
    auto launch = [&](const std::string& program, Launched& launched, const Row& row) {
        const launch::Input* input = row.input ? &*row.input : nullptr;
        launch::Started started = launch::Launch(program, launched, row.expected.commandLine, input,
                                                 true, &launches.planted);
        ++launches.asked;
        launches.retried += started.started && started.tries > 1;
        launches.failed += !started.started;
        return started.started;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        launch(settings.program, pairs[i].run, row);
        if (launch(TwinOf(settings, row), pairs[i].twin, row) && row.expected.lastsHold) {
            pairs[i].twinName = names.size();
            names.push_back(TwinName(pairs[i].twin.id));
        }
    }
}

void ReportMemory(const std::string& label, size_t processes) {
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    std::printf("        %s: %zu processes created suspended; memory in use %llu of %llu MiB\n", label.c_str(),
                processes, (memory.ullTotalPhys - memory.ullAvailPhys) >> 20, memory.ullTotalPhys >> 20);
}

bool Ended(const Launched& launched) {
    return launched.process == nullptr || WaitForSingleObject(launched.process, 0) != WAIT_TIMEOUT;
}

// Waits for a resumed pair to end, each process within its own guard from
// its own resume, and stops what is past it: a hang is a verdict, and one
// hung pair delays the next by no more than its guards.
void WaitForPair(const Settings& settings, Pair& pair, double offsetMs) {
    const double now = observe::NowMs();
    if (pair.twin.process != nullptr && !Ended(pair.twin)) {
        pair.twinStopped = !EndsWithin(pair.twin, pair.twin.started + HangGuardMs(settings) - now);
    }
    if (pair.run.process == nullptr || Ended(pair.run)) return;
    double guard = HangGuardMs(settings);
    if (pair.twin.process != nullptr && !pair.twinStopped) {
        guard = RunGuardMs(ExitedAtMs(pair.twin.process, offsetMs) - pair.twin.started);
    }
    pair.runStopped = !EndsWithin(pair.run, pair.run.started + guard - observe::NowMs());
}

// Waits until a resumed pair's twin holds its name, or has ended, within
// its hang guard.
void UntilTwinHolds(const Settings& settings, const Pair& pair, const observe::Observer& observer) {
    double guard = pair.twin.started + HangGuardMs(settings);
    auto holds = [&] { return pair.twinName && observer.Appearances(*pair.twinName) > 0; };
    while (!holds() && !Ended(pair.twin) && observe::NowMs() < guard) Sleep(1);
}

// Resumes each pair as its row's `start` says (a row typed at is driven at
// its console), then waits for every process, each within its guard.
//
// A run whose hold is its alone, nothing started beside it, is judged
// against its twin's hold: that twin is resumed first, and the run once the
// twin holds its name, so that the two holds end a start-up apart and
// neither close waits behind the other's exit: resumed together, on one
// emulated CPU a right run's close came hundreds of ms behind its twin's with
// no stall of the poller to show it (BENCHMARKS.md). Runs
// started together or beside a hold are resumed with their twins, so that
// each twin starts amid what its run does.
void ResumeInTurn(const Settings& settings, const std::vector<Row>& rows, std::vector<Pair>& pairs,
                  const observe::Observer& observer, double offsetMs) {
    for (size_t i = 0; i < rows.size(); ++i) {
        Pair& before = pairs[i > 0 ? i - 1 : 0];
        if (i > 0 && rows[i].start == Start::AfterPrevious) WaitForPair(settings, before, offsetMs);
        if (i > 0 && rows[i].start == Start::OncePreviousHolds) UntilTwinHolds(settings, before, observer);
        if (rows[i].expected.atConsole) {
            DriveAtConsole(settings, pairs[i], rows[i]);
            continue;
        }
        bool withOthers = (i + 1 < rows.size() && rows[i + 1].start != Start::AfterPrevious) ||
                          rows[i].start != Start::AfterPrevious;
        if (pairs[i].twinName && !withOthers) {
            launch::Resume(pairs[i].twin);
            UntilTwinHolds(settings, pairs[i], observer);
            launch::Resume(pairs[i].run);
            continue;
        }
        launch::Resume(pairs[i].run);
        launch::Resume(pairs[i].twin);
    }
    for (Pair& pair : pairs) WaitForPair(settings, pair, offsetMs);
}

// What became of one row: its run's and its twin's ends (as the system noted
// them), exit codes and output. At the console a run is timed from the
// moment its line was finished, as its twin is: the time before is the
// typist's.
judge::Run Recorded(const Row& row, Pair& pair, double offsetMs) {
    judge::Run run;
    run.expected = row.expected;
    if (pair.run.process != nullptr) {
        run.exited = !pair.runStopped;
        (run.exited ? run.ended : run.stopped) = ExitedAtMs(pair.run.process, offsetMs);
        launch::Ended end = launch::Wait(pair.run, 0);
        run.code = end.code;
        run.consumedKnown = end.readKnown && end.read <= judge::Expected::kAnyAmount;
        run.consumed = static_cast<uint32_t>(end.read);
        run.started = pair.run.started;
        run.output = std::move(pair.run.output);
    }
    if (pair.twin.process != nullptr) {
        run.twinExited = !pair.twinStopped;
        if (run.twinExited) run.twinEnded = ExitedAtMs(pair.twin.process, offsetMs);
        run.twinCode = launch::Wait(pair.twin, 0).code;
        run.twinStarted = pair.twin.started;
    }
    if (run.expected.atConsole) {
        run.console = pair.console;
        run.started = run.console.finishedAt;
        run.twinStarted = pair.twinConsole.finishedAt;
    }
    return run;
}

// The poller's sightings: of the names, and of each holding twin's own.
void RecordSightings(const std::vector<observe::Appearance>& seen, const std::vector<Pair>& pairs,
                     judge::Record& record) {
    for (const observe::Appearance& a : seen) {
        if (a.name < observe::kNameCount) {
            record.seen[a.name].push_back(a.times);
            continue;
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].twinName == a.name) record.runs[i].twinHolds.push_back(a.times);
        }
    }
}

}  // namespace

judge::Record RunBatch(const Settings& settings, Launches& launches, const std::string& label,
                  const std::vector<Row>& rows) {
    std::vector<Pair> pairs(rows.size());  // never grows: their threads hold on to them
    std::vector<std::string> names(observe::kNames, observe::kNames + observe::kNameCount);
    LaunchAll(settings, launches, rows, pairs, names);
    if (rows.size() >= 10) ReportMemory(label, 2 * rows.size());
    ClockReading atStart = ReadClocks();
    observe::Observer observer(names, judge::Limits{}.pollStallMs);
    ResumeInTurn(settings, rows, pairs, observer, atStart.offsetMs);
    ClockReading atEnd = ReadClocks();
    std::vector<observe::Appearance> seen = observer.Stop();

    judge::Record record;
    record.label = label;
    double offsetMs = (atStart.offsetMs + atEnd.offsetMs) / 2;
    record.clockSlackMs = std::abs(atStart.offsetMs - atEnd.offsetMs) / 2 +
                          std::max(atStart.halfWidthMs, atEnd.halfWidthMs) + SystemTickMs();
    for (size_t i = 0; i < rows.size(); ++i) record.runs.push_back(Recorded(rows[i], pairs[i], offsetMs));
    RecordSightings(seen, pairs, record);
    record.stalls = observer.Stalls();
    Save(settings, ++launches.batches, record);
    return record;
}

std::string TwinName(DWORD processId) { return kTwinNamePrefix + std::to_string(processId); }

}  // namespace driver
