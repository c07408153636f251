// TessivarWatch: shows the Tessivar_* signals as the backup application would
// see them, with times in milliseconds.
//
//   TessivarWatch [seconds]             watch (default: until Ctrl+C)
//   TessivarWatch --run "command line"  start a program, watch until it ends,
//                                       and exit with its exit code
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "observe.h"
#include "spawn.h"

namespace {

double origin = 0;

void Report(size_t index, const observe::Sighting& s, bool appeared) {
    if (appeared) {
        std::printf("%9.1f ms  %-18s appeared\n", s.first - origin, observe::kNames[index]);
    } else {
        std::printf("%9.1f ms  %-18s gone, held %.1f ms", s.last - origin, observe::kNames[index],
                    s.last - s.first);
        // A stalled poller can tell the hold only within its gaps.
        double longest = s.after - s.before;
        if (s.before > 0 && longest - (s.last - s.first) > 10) std::printf(" (up to %.1f ms: polls were late)", longest);
        std::printf("\n");
    }
    std::fflush(stdout);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: TessivarWatch [seconds]\n"
                 "       TessivarWatch --run \"TessivarCommand.exe start\"\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    platform::RequestMillisecondTimer();  // a 1 ms poll is one only then
    HANDLE child = nullptr;
    double deadline = 0;
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        auto create = [&] {
            return CreateProcessA(nullptr, argv[2], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &si, &pi) != FALSE;
        };
        if (!spawn::Start(argv[2], create, stderr).started) return 2;
        CloseHandle(pi.hThread);
        child = pi.hProcess;
    } else if (argc == 2 && argv[1][0] != '-') {
        deadline = std::atof(argv[1]) * 1000.0;
    } else if (argc != 1) {
        return Usage();
    }

    origin = observe::NowMs();
    std::printf("watching %s, %s, %s every 1 ms\n", observe::kNames[0], observe::kNames[1], observe::kNames[2]);
    std::fflush(stdout);
    observe::Sighting seen[observe::kNameCount];
    for (;;) {
        observe::PollOnce(observe::kNames, seen, Report);
        double now = observe::NowMs() - origin;
        if (child != nullptr && WaitForSingleObject(child, 0) == WAIT_OBJECT_0) {
            observe::PollOnce(observe::kNames, seen, Report);  // one more look after the exit
            DWORD code = 0;
            GetExitCodeProcess(child, &code);
            std::printf("%9.1f ms  program exited with code %lu\n", now, code);
            return static_cast<int>(code);
        }
        if (deadline > 0 && now >= deadline) {
            return 0;
        }
        Sleep(1);
    }
}
