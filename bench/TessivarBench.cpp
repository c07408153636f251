// Benchmarks of TessivarCommand.exe against bare programs, under Wine or on
// Windows. Runs alternate between the two programs of a pair; figures are
// medians.
//
//   TessivarBench <folder with TessivarCommand.exe and the Bare*.exe> [runs]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch/launcher.h"
#include "judge/median.h"
#include "observe/observer.h"

namespace {

using namespace launch;
using observe::Observer;
using timeline::Interval;

std::string folder;

std::string Exe(const char* name) { return folder + "\\" + name + ".exe"; }

// Start to exit.
double Once(const std::string& exe, const std::string& line, const Input* input = nullptr) {
    Launched launched;
    if (!Launch(exe, launched, line, input).started) std::exit(1);
    WaitForSingleObject(launched.process, INFINITE);
    double wallMs = observe::NowMs() - launched.started;
    Wait(launched, 0);
    return wallMs;
}

struct Signalled {
    double latencyMs = 0;
    double peakWorkingSetKiB = 0;
};

// From CreateProcessA to the first sighting of Tessivar_Now by a 1 ms
// poller. The peak working set is read 300 ms into the hold, when all the
// work is done (an ended process has no counters left under Wine); the run
// is then ended, its hold is not what is measured here.
Signalled Latency(const std::string& exe, const std::string& line) {
    Launched launched;
    if (!Launch(exe, launched, line).started) std::exit(1);
    Signalled result;
    for (;;) {
        if (observe::MutexExists("Tessivar_Now")) {
            result.latencyMs = observe::NowMs() - launched.started;
            break;
        }
        Sleep(1);
    }
    Sleep(300);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(launched.process, &counters, sizeof counters)) {
        result.peakWorkingSetKiB = counters.PeakWorkingSetSize / 1024.0;
    }
    TerminateProcess(launched.process, 0);
    Wait(launched, 5000);
    while (observe::MutexExists("Tessivar_Now")) Sleep(1);
    return result;
}

// The held object as a 1 ms poller saw it (see Interval).
Interval Hold() {
    Observer observer;
    Launched launched;
    if (!Launch(Exe("TessivarCommand"), launched, "TessivarCommand start").started) std::exit(1);
    Wait(launched, 30000);
    std::vector<observe::Appearance> seen = observer.Stop();
    return seen.size() == 1 ? seen[0].times : Interval{-1, -1, -1, -1};
}

Input LongLine(size_t mib, bool lineEnd) {
    Input input;
    input.pieces.assign(mib, std::string(1 << 20, 'x'));
    if (lineEnd) input.pieces.push_back("\r\n");
    return input;
}

void Row(const char* what, double ours, double bare, const char* target) {
    std::printf("| %s | %.1f | %.1f | %.3f | %s |\n", what, ours, bare, ours / bare, target);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    platform::RequestMillisecondTimer();  // a 1 ms poll is one only then
    if (argc < 2) {
        std::fprintf(stderr, "usage: TessivarBench <folder> [runs]\n");
        return 2;
    }
    folder = argv[1];
    int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::string ours = Exe("TessivarCommand");

    std::printf("| measure | TessivarCommand | bare | ratio | target |\n|---|---|---|---|---|\n");

    std::vector<double> wallOurs, wallBare;
    for (int i = 0; i < runs; ++i) {
        wallOurs.push_back(Once(ours, "TessivarCommand unknown"));
        wallBare.push_back(Once(Exe("BareExit"), "BareExit unknown"));
    }
    Row("run that signals nothing, wall ms (vs ExitProcess only)", Median(wallOurs),
        Median(wallBare), "<= 1.05");

    std::vector<double> latOurs, latBare, latDressed, peakOurs, peakBare;
    for (int i = 0; i < runs; ++i) {
        Signalled a = Latency(ours, "TessivarCommand start");
        Signalled b = Latency(Exe("BareMutex"), "BareMutex");
        Signalled c = Latency(Exe("BareMutexDressed"), "BareMutexDressed");
        latOurs.push_back(a.latencyMs);
        latBare.push_back(b.latencyMs);
        latDressed.push_back(c.latencyMs);
        peakOurs.push_back(a.peakWorkingSetKiB);
        peakBare.push_back(b.peakWorkingSetKiB);
    }
    Row("signal latency, ms from CreateProcessA to first sighting (vs CreateMutexA first)",
        Median(latOurs), Median(latBare), "<= 1.05");
    Row("signal latency, ms (vs CreateMutexA first, with our icon, version record and manifest)",
        Median(latOurs), Median(latDressed), "-");
    Row("peak working set during the hold, KiB (vs CreateMutexA and Sleep)", Median(peakOurs),
        Median(peakBare), "-");

    // A poller that stalls sees a hold only to within its gaps: the widest
    // reading (last miss before to first miss after) is shown beside it.
    std::vector<double> holds, widest;
    for (int i = 0; i < 5; ++i) {
        Interval seen = Hold();
        holds.push_back(seen.Shortest());
        widest.push_back(seen.Longest());
    }
    std::printf("| hold of start, first to last sighting, ms (5 runs: %.1f .. %.1f; with the "
                "poller's gaps at most %.1f) | %.1f | - | - | 4000 +- 2 |\n",
                *std::min_element(holds.begin(), holds.end()),
                *std::max_element(holds.begin(), holds.end()),
                *std::max_element(widest.begin(), widest.end()), Median(holds));

    double line[2] = {}, bare[2] = {};
    const size_t sizes[2] = {16, 64};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> a, b, c;
        Input withEnd = LongLine(sizes[s], true), toEnd = LongLine(sizes[s], false);
        for (int i = 0; i < 3; ++i) {
            a.push_back(Once(ours, "TessivarCommand", &withEnd));
            b.push_back(Once(Exe("BareRead"), "BareRead", &toEnd));
            c.push_back(Once(Exe("BareKeep"), "BareKeep", &toEnd));
        }
        line[s] = Median(a);
        bare[s] = Median(b);
        char what[120];
        std::snprintf(what, sizeof what, "%zu MiB redirected first line, ms (vs reading it to its end)",
                      sizes[s]);
        Row(what, line[s], bare[s], "<= 2");
        std::snprintf(what, sizeof what,
                      "%zu MiB redirected first line, ms (vs keeping it in a doubling heap block)",
                      sizes[s]);
        Row(what, line[s], Median(c), "-");
    }
    std::printf("| 64 MiB line / 16 MiB line | %.3f | %.3f | - | <= 4.4 |\n", line[1] / line[0],
                bare[1] / bare[0]);
    return 0;
}
