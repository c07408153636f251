// The whole run against the fake platform: which word is taken, which
// signal follows, in what order the console and the signal come, and the
// exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TessivarCommand.h"
#include "fake_platform.h"
#include "fake_test.h"
#include "signal/signal.h"

namespace {

using Calls = std::vector<std::string>;

class RunTest : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        signalling::ForgetTimerResolutionRequest();
    }

    // The calls that make up a signal, in the order they happened.
    static Calls SignalCalls() {
        Calls signal;
        for (const std::string& call : fake::state().calls) {
            if (call.rfind("CreateMutexA", 0) == 0 || call == "TimeBeginPeriod1" ||
                call.rfind("Sleep", 0) == 0 || call == "CloseHandle") {
                signal.push_back(call);
            }
        }
        return signal;
    }
    static Calls Held(const std::string& name) {
        // Default security (no child inherits it) and unowned: a peer that
        // waits on it finds it free, and never abandoned.
        return {"CreateMutexA null unowned " + name, "TimeBeginPeriod1", "Sleep 4000", "CloseHandle"};
    }
};

struct DispatchRow {
    const char* commandLine;
    const char* mutex;  // nullptr: no signal at all
};

const DispatchRow kDispatchRows[] = {
    {"TessivarCommand inactive", "Tessivar_Inactive"},
    {"TessivarCommand active", "Tessivar_Active"},
    {"TessivarCommand start", "Tessivar_Now"},
    {"TessivarCommand start now", "Tessivar_Now"},      // only the first argument counts
    {"TessivarCommand in\"act\"ive", "Tessivar_Inactive"},  // quotes are gone before dispatch
    // Letter case counts.
    {"TessivarCommand Inactive", nullptr},
    {"TessivarCommand START", nullptr},
    {"TessivarCommand Start", nullptr},
    // No prefix, suffix or partial match.
    {"TessivarCommand activate", nullptr},
    {"TessivarCommand act", nullptr},
    {"TessivarCommand starting", nullptr},
    {"TessivarCommand nactive", nullptr},
    {"TessivarCommand \" start\"", nullptr},
    {"TessivarCommand \"start \"", nullptr},
    {"TessivarCommand start\t", nullptr},
    // An empty argument is no reason to prompt.
    {"TessivarCommand \"\"", nullptr},
    {"TessivarCommand \"\" start", nullptr},
    {"TessivarCommand \x80start", nullptr},
};

TEST_F(RunTest, DispatchesTheFirstArgumentExactly) {
    for (const DispatchRow& row : kDispatchRows) {
        SCOPED_TRACE(row.commandLine);
        const CheckedRow fresh(*this);
        fake::state().commandLine = row.commandLine;
        EXPECT_EQ(RunTessivarCommand(), 0u);
        EXPECT_EQ(SignalCalls(), row.mutex ? Held(row.mutex) : Calls{});
        EXPECT_EQ(std::count(fake::state().calls.begin(), fake::state().calls.end(), "AllocConsole"),
                  0)
            << "an argument was given, so no prompt";
    }
}

TEST_F(RunTest, FailedSignalStillHoldsThenExitsWithOne) {
    // Every command, not only one: a script that signals before a
    // maintenance window must hear that nothing was signalled.
    for (const DispatchRow& row : {kDispatchRows[0], kDispatchRows[1], kDispatchRows[2]}) {
        SCOPED_TRACE(row.commandLine);
        const CheckedRow fresh(*this);
        fake::state().commandLine = row.commandLine;
        fake::state().mutexFails = true;
        EXPECT_EQ(RunTessivarCommand(), 1u);
        EXPECT_EQ(SignalCalls(), (Calls{std::string("CreateMutexA null unowned ") + row.mutex, "TimeBeginPeriod1",
                                        "Sleep 4000"}))
            << "the hold takes place; there is no handle to close";
    }
}

TEST_F(RunTest, TimerResolutionIsRequestedOnceBeforeTheFirstWait) {
    signalling::WaitMilliseconds(5);
    signalling::WaitMilliseconds(7);
    EXPECT_EQ(fake::state().calls, (Calls{"TimeBeginPeriod1", "Sleep 5", "Sleep 7"}));
}

// Loading the timer's library counts towards the first wait, so the object
// exists for the hold time, not the hold time plus the load.
TEST_F(RunTest, TimeSpentOnTheTimerRequestCountsTowardsTheWait) {
    struct Row {
        uint64_t requestTicks;
        const char* sleep;
    };
    const Row rows[] = {
        {0, "Sleep 4000"},
        {60 * fake::kTicksPerSecond / 1000, "Sleep 3940"},
        {fake::kTicksPerSecond * 4, "Sleep 0"},
        {fake::kTicksPerSecond * 9, "Sleep 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requestTicks);
        const CheckedRow fresh(*this);
        fake::state().timerRequestTicks = row.requestTicks;
        signalling::WaitMilliseconds(4000);
        signalling::WaitMilliseconds(4000);
        EXPECT_EQ(fake::state().calls, (Calls{"TimeBeginPeriod1", row.sleep, "Sleep 4000"}));
    }
}

TEST_F(RunTest, PromptedWordIsDispatchedAfterTheConsoleIsGone) {
    fake::state().hasConsoleInput = true;
    fake::state().consoleInput = "start\r\n";
    EXPECT_EQ(RunTessivarCommand(), 0u);
    const Calls& calls = fake::state().calls;
    auto freed = std::find(calls.begin(), calls.end(), "FreeConsole");
    auto created = std::find(calls.begin(), calls.end(), "CreateMutexA null unowned Tessivar_Now");
    ASSERT_NE(freed, calls.end());
    ASSERT_NE(created, calls.end());
    EXPECT_LT(freed, created);
    EXPECT_EQ(SignalCalls(), Held("Tessivar_Now"));
}

TEST_F(RunTest, PromptedLinesThatSignalNothing) {
    struct Row {
        const char* typed;
        const char* why;
    };
    const Row rows[] = {
        {"\r\n", "Enter alone"},
        {"start \r\n", "a trailing blank stays"},
        {"\x1a\r\n", "Ctrl+Z gives the end-of-input marker"},
        {"Start\r\n", "letter case"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const CheckedRow fresh(*this);
        fake::state().hasConsoleInput = true;
        fake::state().consoleInput = row.typed;
        EXPECT_EQ(RunTessivarCommand(), 0u);
        EXPECT_EQ(SignalCalls(), Calls{});
        EXPECT_EQ(fake::state().calls.back(), "FreeConsole");
    }
}

TEST_F(RunTest, CommandLineWithoutAnyTokenPrompts) {
    fake::state().commandLine = "   ";
    fake::state().pieces = fake::Chunked("active\n", 64);
    EXPECT_EQ(RunTessivarCommand(), 0u);
    EXPECT_EQ(SignalCalls(), Held("Tessivar_Active"));
}

}  // namespace
