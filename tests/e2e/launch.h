// Starting a program under test and watching the Tessivar_* names while it
// runs: shared by the end-to-end harness and the benchmarks.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "observe.h"
#include "spawn.h"

namespace launch {

// A joinable thread over CreateThread: this toolchain's C++ library has no
// std::thread.
class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) : body_(new std::function<void()>(std::move(body))) {
        handle_ = CreateThread(nullptr, 0, &Start, body_, 0, nullptr);
    }
    Thread(const Thread&) = delete;
    Thread& operator=(Thread&& other) {
        join();
        handle_ = other.handle_;
        body_ = other.body_;
        other.handle_ = nullptr;
        other.body_ = nullptr;
        return *this;
    }
    ~Thread() { join(); }
    bool joinable() const { return handle_ != nullptr; }
    void join() {
        if (handle_ != nullptr) {
            WaitForSingleObject(handle_, INFINITE);
            CloseHandle(handle_);
            handle_ = nullptr;
        }
        delete body_;
        body_ = nullptr;
    }

private:
    static DWORD WINAPI Start(void* body) {
        (*static_cast<std::function<void()>*>(body))();
        return 0;
    }
    HANDLE handle_ = nullptr;
    std::function<void()>* body_ = nullptr;
};

// One appearance of a name; see observe::Sighting for the four times. An
// interval still open when the observer stops ends at the stop.
struct Interval {
    int name;  // index into the observer's names
    double before, first, last, after;
    double Shortest() const { return last - first; }  // what the poller saw
    double Longest() const { return after - before; }  // what it may have missed
};

// A time the poller went without looking, beyond its own 1 ms pause.
struct Gap {
    double from, to;
};

// Polls the names (by default the three Tessivar_* names) on a thread of its
// own while the case runs, and keeps every gap of more than kGapMs between
// two looks.
class Observer {
public:
    static constexpr double kGapMs = 5;
    explicit Observer(std::vector<std::string> names = {observe::kNames,
                                                        observe::kNames + observe::kNameCount})
        : names_(std::move(names)), seen_(names_.size()),
          appeared_(new std::atomic<int>[names_.size()]()), thread_([this] { Loop(); }) {}
    ~Observer() { Stop(); }
    std::vector<Interval> Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return intervals_;
    }
    const std::vector<Gap>& Gaps() const { return gaps_; }
    // How many times name i has appeared so far; safe while the observer runs.
    int Appearances(size_t i) const { return appeared_[i].load(); }
    // The longest the poller went between two looks (it asks for 1 ms): how
    // late a sleeping thread woke on this machine while it watched.
    double LongestGapMs() const { return longestGap_; }

private:
    void Loop() {
        double previous = 0;
        while (!stop_) {
            double now = observe::NowMs();
            if (previous > 0 && now - previous > longestGap_) longestGap_ = now - previous;
            if (previous > 0 && now - previous > kGapMs) gaps_.push_back({previous, now});
            previous = now;
            for (size_t i = 0; i < names_.size(); ++i) {
                int change = observe::Look(names_[i].c_str(), seen_[i]);
                if (change > 0) ++appeared_[i];
                if (change < 0) Record(i, seen_[i].after);
            }
            Sleep(1);
        }
        double now = observe::NowMs();
        for (size_t i = 0; i < names_.size(); ++i) {
            if (seen_[i].present) Record(i, now);
        }
    }
    void Record(size_t i, double after) {
        const observe::Sighting& s = seen_[i];
        intervals_.push_back({static_cast<int>(i), s.before, s.first, s.last, after});
    }

    std::vector<std::string> names_;
    std::vector<observe::Sighting> seen_;
    std::unique_ptr<std::atomic<int>[]> appeared_;
    volatile bool stop_ = false;
    double longestGap_ = 0;
    std::vector<Gap> gaps_;
    std::vector<Interval> intervals_;
    Thread thread_;
};

struct Input {
    // Written to a pipe piece by piece with a pause before each piece; the
    // pipe is closed once the pieces are written (closeInput) or when the
    // program has ended.
    std::vector<std::string> pieces;
    DWORD pauseMs = 0;
    bool closeInput = true;
    const char* file = nullptr;  // standard input from this file instead
    bool useStandard = false;    // or all three standard handles are `standard`
    HANDLE standard = nullptr;
};

// Every launch of this process, for the case's account of them.
struct Tally {
    int launches = 0;  // CreateProcess calls that were asked for
    int retried = 0;   // of them, refused by the platform at first and started later
    int failed = 0;    // not started at all
};
inline Tally tally;

// Launches the harness itself refuses, as the platform would, before making
// the real call: the first try of as many launches as plantedRefusals says,
// or every try of every launch (TESSIVAR_E2E_REFUSE=N or =always). How the
// retry and the case's account of it are shown to work.
inline int plantedRefusals = 0;
inline bool plantedAlways = false;

struct Launched {
    HANDLE process = nullptr;
    DWORD id = 0;
    HANDLE thread = nullptr;  // its first thread, while it waits to be resumed
    HANDLE resumed = nullptr;  // set when it is: the writer starts typing then
    double started = 0;
    HANDLE inputWrite = nullptr;
    HANDLE outputRead = nullptr;
    Thread writer, reader;
    std::string output;
};

// Starts "TessivarCommand<arguments>" exactly as given. With `input`, the
// standard handles are an input pipe (or file) and an output pipe.
// `suspended`: created with its first thread suspended, so that it starts
// only at Resume().
inline bool Launch(const std::string& program, Launched& run, const std::string& commandLine,
            const Input* input = nullptr, bool suspended = false) {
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
    ++tally.launches;
    bool refuse = plantedAlways || plantedRefusals > 0;
    plantedRefusals -= plantedRefusals > 0;
    spawn::Result started = spawn::Start(commandLine.c_str(), [&] {
        if (refuse) {
            refuse = plantedAlways;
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
        ++tally.failed;
        for (HANDLE* end : {&run.inputWrite, &run.outputRead}) {
            if (*end) CloseHandle(*end);
            *end = nullptr;
        }
        return false;
    }
    tally.retried += started.tries > 1;
    if (suspended) {
        run.thread = pi.hThread;
    } else {
        CloseHandle(pi.hThread);
    }
    run.process = pi.hProcess;
    run.id = pi.dwProcessId;
    if (run.outputRead != nullptr) {
        HANDLE out = run.outputRead;
        run.reader = Thread([&run, out] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                run.output.append(buffer, got);
            }
        });
        if (run.inputWrite != nullptr) {
            Input copy = *input;
            if (suspended) run.resumed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            run.writer = Thread([&run, copy] {
                if (run.resumed) WaitForSingleObject(run.resumed, INFINITE);
                for (const std::string& piece : copy.pieces) {
                    Sleep(copy.pauseMs);
                    DWORD written = 0;
                    WriteFile(run.inputWrite, piece.data(), static_cast<DWORD>(piece.size()),
                              &written, nullptr);
                }
                if (copy.closeInput) {
                    CloseHandle(run.inputWrite);
                    run.inputWrite = nullptr;
                }
            });
        }
    }
    return true;
}

// Starts a program launched suspended; its start counts from here.
inline void Resume(Launched& run) {
    if (run.thread == nullptr) return;
    run.started = observe::NowMs();
    ResumeThread(run.thread);
    CloseHandle(run.thread);
    run.thread = nullptr;
    if (run.resumed) SetEvent(run.resumed);
}

struct Ended {
    bool exited = false;
    DWORD code = 0;
    double elapsed = 0;
};

inline Ended Wait(Launched& run, DWORD timeoutMs = 15000) {
    Resume(run);
    Ended end;
    end.exited = WaitForSingleObject(run.process, timeoutMs) == WAIT_OBJECT_0;
    end.elapsed = observe::NowMs() - run.started;
    if (!end.exited) {
        TerminateProcess(run.process, 99);
        WaitForSingleObject(run.process, 5000);
    }
    GetExitCodeProcess(run.process, &end.code);
    CloseHandle(run.process);
    if (run.writer.joinable()) run.writer.join();
    if (run.resumed) CloseHandle(run.resumed);
    run.resumed = nullptr;
    if (run.inputWrite) CloseHandle(run.inputWrite);
    if (run.reader.joinable()) run.reader.join();
    if (run.outputRead) CloseHandle(run.outputRead);
    return end;
}

}  // namespace launch
