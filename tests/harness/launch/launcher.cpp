#include "launch/launcher.h"

#include "observe.h"
#include "spawn.h"

namespace launch {

Started Launch(const std::string& program, Launched& run, const std::string& commandLine,
               const Input* input, bool suspended, PlantedRefusals* planted) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    HANDLE childIn = nullptr, childOut = nullptr;
    if (input != nullptr && input->useStandard) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = input->standard;
    } else if (input != nullptr) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        if (input->file != nullptr) {
            childIn = CreateFileA(input->file, GENERIC_READ, FILE_SHARE_READ, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
        } else {
            CreatePipe(&childIn, &run.inputWrite, &inherit, 0);
            SetHandleInformation(run.inputWrite, HANDLE_FLAG_INHERIT, 0);
            DuplicateHandle(GetCurrentProcess(), childIn, GetCurrentProcess(), &run.inputLeft, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        }
        CreatePipe(&run.outputRead, &childOut, &inherit, 0);
        SetHandleInformation(run.outputRead, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = childIn;
        si.hStdOutput = childOut;
        si.hStdError = childOut;
    }
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION pi = {};
    bool refuse = planted != nullptr && (planted->always || planted->firstTries > 0);
    if (refuse && !planted->always) --planted->firstTries;
    spawn::Result started = spawn::Start(commandLine.c_str(), [&] {
        if (refuse) {
            refuse = planted->always;
            SetLastError(ERROR_INTERNAL_ERROR);
            return false;
        }
        run.started = observe::NowMs();
        return CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, input != nullptr,
                              suspended ? CREATE_SUSPENDED : 0, nullptr, nullptr, &si, &pi) != FALSE;
    });
    if (childIn) CloseHandle(childIn);
    if (childOut) CloseHandle(childOut);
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
    if (run.outputRead != nullptr) {
        HANDLE out = run.outputRead;
        run.reader = win::Thread([&run, out] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                run.output.append(buffer, got);
            }
        });
        if (run.inputWrite != nullptr) {
            Input copy = *input;
            if (suspended) run.resumed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            // The harness's own read end keeps the pipe open after the
            // program ends: the writer stops at its end instead, and a write
            // the full pipe holds up completes as Wait reads what was left.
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
                    if (ended(0) || !WriteFile(run.inputWrite, piece.data(), static_cast<DWORD>(piece.size()),
                                               &written, nullptr)) {
                        break;
                    }
                    run.written += written;
                }
                if (!copy.closeInput) ended(INFINITE);
                CloseHandle(run.inputWrite);
                run.inputWrite = nullptr;
            });
        }
    }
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
