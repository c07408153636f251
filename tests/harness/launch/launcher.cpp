#include "launch/launcher.h"

#include "observe.h"
#include "spawn.h"

namespace launch {

namespace {

// The child's ends of its standard handles, closed here once it has its own.
struct ChildEnds {
    HANDLE in = nullptr, out = nullptr;
    void Close() {
        if (in) CloseHandle(in);
        if (out) CloseHandle(out);
    }
};

// 1. The standard handles: the caller's own, or an input pipe (or file) and
// an output pipe, whose harness ends go into `run`.
ChildEnds StandardHandles(const Input* input, Launched& run, STARTUPINFOA& si) {
    ChildEnds child;
    if (input == nullptr) return child;
    si.dwFlags = STARTF_USESTDHANDLES;
    if (input->useStandard) {
        si.hStdInput = si.hStdOutput = si.hStdError = input->standard;
        return child;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (input->file != nullptr) {
        child.in = CreateFileA(input->file, GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    } else {
        CreatePipe(&child.in, &run.inputWrite, &inherit, 0);
        SetHandleInformation(run.inputWrite, HANDLE_FLAG_INHERIT, 0);
        DuplicateHandle(GetCurrentProcess(), child.in, GetCurrentProcess(), &run.inputLeft, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    CreatePipe(&run.outputRead, &child.out, &inherit, 0);
    SetHandleInformation(run.outputRead, HANDLE_FLAG_INHERIT, 0);
    si.hStdInput = child.in;
    si.hStdOutput = child.out;
    si.hStdError = child.out;
    return child;
}

// 2. The planted refusals: whether this launch's tries are refused, the
// first only or all of them.
struct Refusal {
    PlantedRefusals* planted = nullptr;
    bool refuse = false;
    explicit Refusal(PlantedRefusals* p) : planted(p) {
        refuse = planted != nullptr && (planted->always || planted->firstTries > 0);
        if (refuse && !planted->always) --planted->firstTries;
    }
    // This try: refused as the platform would refuse it.
    bool Refused() {
        if (!refuse) return false;
        refuse = planted->always;
        SetLastError(ERROR_INTERNAL_ERROR);
        return true;
    }
};

// 3. CreateProcess, tried again where the platform refuses a start.
spawn::Result Create(const std::string& program, const std::string& commandLine, bool inherit, bool suspended,
                     STARTUPINFOA& si, PROCESS_INFORMATION& pi, Launched& run, Refusal& refusal) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    return spawn::Start(commandLine.c_str(), [&] {
        if (refusal.Refused()) return false;
        run.started = observe::NowMs();
        return CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, inherit,
                              suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &si, &pi) != FALSE;
    });
}

// 4. The threads on the pipes: the reader keeps all the program writes; the
// writer types the input's pieces once the program is resumed.
void StartPipeThreads(Launched& run, const Input& input, bool suspended) {
    HANDLE out = run.outputRead;
    run.reader = win::Thread([&run, out] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            run.output.append(buffer, got);
        }
    });
    if (run.inputWrite == nullptr) return;
    Input copy = input;
    if (suspended) run.resumed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The harness's own read end keeps the pipe open after the program ends:
    // the writer stops at its end instead, and a write the full pipe holds up
    // completes as Wait reads what was left.
    run.writer = win::Thread([&run, copy] {
        if (run.resumed) WaitForSingleObject(run.resumed, INFINITE);
        auto ended = [&](DWORD ms) { return WaitForSingleObject(run.process, ms) == WAIT_OBJECT_0; };
        bool first = true;
        for (const std::string& piece : copy.pieces) {
            if (ended(copy.pauseMs)) break;
            DWORD waiting = 0;
            while (copy.paced && !first &&
                   PeekNamedPipe(run.inputLeft, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
                   !ended(1)) {
            }
            first = false;
            DWORD written = 0;
            if (ended(0) ||
                !WriteFile(run.inputWrite, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr)) {
                break;
            }
            run.written += written;
        }
        if (!copy.closeInput) ended(INFINITE);
        CloseHandle(run.inputWrite);
        run.inputWrite = nullptr;
    });
}

}  // namespace

Started Launch(const std::string& program, Launched& run, const std::string& commandLine,
               const Input* input, bool suspended, PlantedRefusals* planted) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    ChildEnds child = StandardHandles(input, run, si);
    Refusal refusal(planted);
    PROCESS_INFORMATION pi = {};
    spawn::Result started = Create(program, commandLine, input != nullptr, suspended, si, pi, run, refusal);
    child.Close();
    if (!started.started) {
        for (HANDLE* end : {&run.inputWrite, &run.inputLeft, &run.outputRead}) {
            if (*end) CloseHandle(*end);
            *end = nullptr;
        }
        return {false, started.tries};
    }
    if (suspended) {
        run.thread = pi.hThread;
    } else {
        CloseHandle(pi.hThread);
    }
    run.process = pi.hProcess;
    run.id = pi.dwProcessId;
    if (run.outputRead != nullptr) StartPipeThreads(run, *input, suspended);
    return {true, started.tries};
}

void Resume(Launched& run) {
    if (run.thread == nullptr) return;
    run.started = observe::NowMs();
    ResumeThread(run.thread);
    CloseHandle(run.thread);
    run.thread = nullptr;
    if (run.resumed) SetEvent(run.resumed);
}

Ended Wait(Launched& run, DWORD timeoutMs) {
    Resume(run);
    Ended end;
    end.exited = WaitForSingleObject(run.process, timeoutMs) == WAIT_OBJECT_0;
    end.elapsed = observe::NowMs() - run.started;
    if (!end.exited) {
        TerminateProcess(run.process, 99);
        WaitForSingleObject(run.process, 5000);
    }
    GetExitCodeProcess(run.process, &end.code);
    // What the program left in the pipe; the read ends once the writer has
    // closed its end, and so lets the writer end too.
    const bool measured = run.inputLeft != nullptr;
    uint64_t unread = 0;
    if (measured) {
        std::vector<char> left(1 << 16);
        DWORD got = 0;
        while (ReadFile(run.inputLeft, left.data(), static_cast<DWORD>(left.size()), &got, nullptr) && got > 0) {
            unread += got;
        }
        CloseHandle(run.inputLeft);
        run.inputLeft = nullptr;
    }
    if (run.writer.joinable()) run.writer.join();
    end.readKnown = measured && run.written >= unread;
    end.read = end.readKnown ? run.written - unread : 0;
    CloseHandle(run.process);
    if (run.resumed) CloseHandle(run.resumed);
    run.resumed = nullptr;
    if (run.inputWrite) CloseHandle(run.inputWrite);
    if (run.reader.joinable()) run.reader.join();
    if (run.outputRead) CloseHandle(run.outputRead);
    return end;
}

}  // namespace launch
