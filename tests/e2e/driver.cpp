#include "driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return FileTimeMs(exited) - offsetMs;
}

// The twin of a row: it prompts as the run does (a console, ten lines, one
// line read) when the run is given standard handles, and then holds a mutex
// of its own (named for its process id, so that the poller can tell the
// twins' holds apart) or just exits.
std::string TwinOf(const Row& row) {
    std::string name = row.withInput ? "TwinPrompt" : "Twin";
    name += row.expected.lastsHold ? "Hold" : "Exit";
    return settings.twinFolder + name + ".exe";
}

// Hang guards only, far beyond any right run; they judge nothing.
DWORD HangGuardMs() { return settings.emulated ? 900000 : 120000; }

void Save(const judge::Record& record) {
    static int batch = 0;
    if (settings.records.empty()) return;
    std::string path = settings.records + "\\" + settings.caseName + "-" + std::to_string(++batch) + ".rec";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fputs(judge::Format(record).c_str(), file);
        std::fclose(file);
    }
}

}  // namespace

judge::Record Run(const std::string& label, const std::vector<Row>& rows) {
    size_t n = rows.size();
    std::vector<Launched> runs(2 * n);  // run i at i, its twin at n + i
    std::vector<std::string> names(observe::kNames, observe::kNames + observe::kNameCount);
    std::vector<int> twinName(n, -1);  // where each holding twin's name is in `names`
    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        const launch::Input* input = row.withInput ? &row.input : nullptr;
        const std::string& line = row.expected.commandLine;
        launch::Launch(settings.program, runs[i], line, input, true);
        if (launch::Launch(TwinOf(row), runs[n + i], line, input, true) && row.expected.lastsHold) {
            twinName[i] = static_cast<int>(names.size());
            names.push_back("TessivarE2E_Twin_" + std::to_string(runs[n + i].id));
        }
    }
    if (n >= 10) {
        MEMORYSTATUSEX memory = {};
        memory.dwLength = sizeof memory;
        GlobalMemoryStatusEx(&memory);
        std::printf("        %s: %zu processes created suspended; memory in use %llu of %llu MiB\n",
                    label.c_str(), 2 * n, (memory.ullTotalPhys - memory.ullAvailPhys) >> 20,
                    memory.ullTotalPhys >> 20);
    }
    ClockReading atStart = ReadClocks();
    launch::Observer observer(names);
    // Each pair is resumed once the pair before has ended, unless the row
    // before says otherwise. So at most one pair (or one group started
    // together) is starting at any time, and nothing starts beside a hold
    // that is to be timed: on an emulated machine a hundred programs started
    // at one moment take half a minute, which of them gets the CPU first
    // decides seconds of each one's time, and a hold beside others starting
    // ends seconds late.
    double settleGuard = observe::NowMs() + HangGuardMs();
    auto ended = [](const Launched& run) {
        return run.process == nullptr || WaitForSingleObject(run.process, 0) != WAIT_TIMEOUT;
    };
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && !rows[i - 1].withNext) {
            const Launched &run = runs[i - 1], &twin = runs[n + i - 1];
            int name = twinName[i - 1];
            auto settled = [&] {
                if (rows[i - 1].besideNext) return (name >= 0 && observer.Appearances(name) > 0) || ended(twin);
                return ended(run) && ended(twin);
            };
            while (observe::NowMs() < settleGuard && !settled()) Sleep(1);
        }
        launch::Resume(runs[i]);
        launch::Resume(runs[n + i]);
    }
    double deadline = observe::NowMs() + HangGuardMs();
    for (Launched& run : runs) {
        if (run.process == nullptr) continue;
        double left = deadline - observe::NowMs();
        WaitForSingleObject(run.process, left > 0 ? static_cast<DWORD>(left) : 0);
    }
    ClockReading atEnd = ReadClocks();
    std::vector<launch::Interval> seen = observer.Stop();

    judge::Record record;
    record.label = label;
    double offsetMs = (atStart.offsetMs + atEnd.offsetMs) / 2;
    record.clockSlackMs = std::abs(atStart.offsetMs - atEnd.offsetMs) / 2 +
                          std::max(atStart.halfWidthMs, atEnd.halfWidthMs) + SystemTickMs();
    record.runs.resize(n);
    for (size_t i = 0; i < 2 * n; ++i) {
        Launched& launched = runs[i];
        if (launched.process == nullptr) continue;
        judge::Run& run = record.runs[i % n];
        double ended = ExitedAtMs(launched.process, offsetMs);
        launch::Ended end = launch::Wait(launched, 0);  // stops what is still running
        if (i < n) {
            run.exited = end.exited;
            run.code = end.code;
            run.started = launched.started;
            run.ended = ended;
            run.output = std::move(launched.output);
        } else {
            run.twinExited = end.exited;
            run.twinStarted = launched.started;
            run.twinEnded = ended;
        }
    }
    for (size_t i = 0; i < n; ++i) record.runs[i].expected = rows[i].expected;
    for (const launch::Interval& v : seen) {
        judge::Interval interval{v.before, v.first, v.last, v.after};
        if (v.name < observe::kNameCount) {
            record.seen[v.name].push_back(interval);
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            if (twinName[i] == v.name) record.runs[i].twinHolds.push_back(interval);
        }
    }
    for (const launch::Gap& gap : observer.Gaps()) record.stalls.push_back({gap.from, gap.to});
    Save(record);
    return record;
}

Row Command(std::string commandLine, const char* name) {
    Row row;
    row.expected.commandLine = std::move(commandLine);
    row.expected.name = name ? judge::NameIndex(name) : -1;
    row.expected.lastsHold = name != nullptr;
    return row;
}

Row Prompt(std::string commandLine, std::string typed, const char* name) {
    Row row = Command(std::move(commandLine), name);
    row.withInput = true;
    row.input.pieces = {std::move(typed)};
    row.expected.helpScreen = true;
    return row;
}

}  // namespace driver
