// The end-to-end judge on recorded runs: it accepts what right programs did,
// natively and under emulation, and rejects what planted faults did (the
// records in tests/harness/judge/records, kept by TESSIVAR_E2E_RECORDS from real runs),
// and a few records changed by hand where no real run shows the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "judge/judge.h"

namespace {

using judge::Kind;
using judge::Record;

Record Load(const std::string& name) {
    Record record;
    std::string error;
    EXPECT_TRUE(judge::Load(std::string(TESSIVAR_RECORDS_DIR) + "/" + name, record, &error))
        << name << ": " << error;
    return record;
}

const char* Named(Kind kind) {
    return kind == Kind::Pass ? "pass" : kind == Kind::Fail ? "fail" : "cannot judge";
}

// The verdicts that did not pass, one a line, for the failure message.
std::string NotPassed(const std::vector<judge::Verdict>& verdicts) {
    std::string text;
    for (const judge::Verdict& v : verdicts) {
        if (v.kind != Kind::Pass) text += judge::Line(v) + "\n";
    }
    return text;
}

TEST(JudgeTest, AcceptsRecordedRunsOfTheRightProgram) {
    for (const char* name : {"native-start.rec", "native-overlap.rec", "native-event.rec",
                             "native-prompt.rec", "native-many.rec", "native-bad-input.rec",
                             "native-long-line.rec", "native-console.rec", "native-no-signal.rec",
                             "native-line-ends.rec", "native-read-no-further.rec", "emulated-start.rec", "emulated-overlap.rec",
                             "emulated-prompt.rec", "emulated-many.rec",
                             // a peer finds the object free, as its twin's
                             "peer-start.rec",
                             // a run 11030 ms: its own twin 8772, the other
                             // twin resumed with it 10319
                             "emulated-many-crowded.rec",
                             // the poller stalled 568 ms as the twin's hold ended
                             "emulated-twin-end-unseen.rec",
                             // the twin held 4336 ms or more, the run 3969 to 4070
                             "emulated-late-twin.rec",
                             // 16 and 64 MiB, within 71 ms of a twin that keeps
                             // the same line
                             "emulated-long-line.rec"}) {
        SCOPED_TRACE(name);
        Record record = Load(name);
        ASSERT_FALSE(record.runs.empty());
        std::vector<judge::Verdict> verdicts = judge::Judge(record);
        EXPECT_EQ(NotPassed(verdicts), "");
    }
}

// Changes to a recorded run, for faults no real run shows.
void HoldTwice(Record& r) {
    // The run held its name twice, one hold after the other.
    judge::Run& run = r.runs[0];
    judge::Interval second = r.seen[judge::NameIndex("Tessivar_Now")][0];
    for (double* t : {&second.before, &second.first, &second.last, &second.after}) *t += 4000;
    r.seen[judge::NameIndex("Tessivar_Now")].push_back(second);
    run.ended += 4000;
}
void StallThroughTheRun(Record& r) {
    const judge::Run& run = r.runs[0];
    r.stalls.push_back({run.started + 1000, run.started + 3500});
}
// A quiet run that ended later by these many milliseconds, with the poller
// stalled 1.5 s while it ran: as far behind as the machine may have held it,
// or a whole hold behind.
void LaterUnderAStall(Record& r, double ms) {
    judge::Run& run = r.runs[0];
    r.stalls.push_back({run.started + 1, run.started + 1501});
    run.ended += ms;
}
void StallBeforeTheRun(Record& r) {
    const judge::Run& run = r.runs[0];
    r.stalls.push_back({run.started - 3000, run.started - 500});
}
void TwinHoldUnseen(Record& r) { r.runs[0].twinHolds.clear(); }
void TwinStateUnseen(Record& r) { r.runs[0].twinHolds[0].state = judge::State::Unknown; }
// The first quiet run started beside a hold waited a hold before its exit:
// its holding neighbours' twins last about as long, its own twin does not.
void QuietBesideAHoldWaits(Record& r) {
    for (judge::Run& run : r.runs) {
        bool besideAHold = false;
        for (const judge::Run& other : r.runs) {
            besideAHold |= other.expected.lastsHold && other.twinStarted < run.started &&
                           other.twinEnded > run.started;
        }
        if (!run.expected.lastsHold && besideAHold) {
            run.ended += 4000;
            return;
        }
    }
    FAIL() << "no quiet run beside a hold";
}
// The first run that holds the name: its hold, and its twin's, end later by
// these many milliseconds, as sleepers on a busy emulated machine may.
void EndLater(Record& r, double runMs, double twinMs, const char* name = "Tessivar_Now") {
    int index = judge::NameIndex(name);
    auto run = std::find_if(r.runs.begin(), r.runs.end(),
                            [&](const judge::Run& x) { return x.expected.nameIndex == index; });
    ASSERT_NE(run, r.runs.end()) << "no run holds " << name;
    auto seen = std::find_if(r.seen[index].begin(), r.seen[index].end(),
                             [&](const judge::Interval& v) { return v.first >= run->started; });
    ASSERT_NE(seen, r.seen[index].end()) << name << " not seen in its run";
    seen->last += runMs;
    seen->after += runMs;
    run->ended += runMs;
    judge::Interval& twin = run->twinHolds[0];
    twin.last += twinMs;
    twin.after += twinMs;
    run->twinEnded += twinMs;
}
// Everything that happened after this moment, these many ms later.
void LaterFrom(Record& r, double from, double ms) {
    auto later = [&](double& t) { t += t > from ? ms : 0; };
    auto holdLater = [&](judge::Interval& v) {
        for (double* t : {&v.before, &v.first, &v.last, &v.after}) later(*t);
    };
    for (judge::Run& run : r.runs) {
        for (double* t : {&run.started, &run.ended, &run.twinStarted, &run.twinEnded, &run.console.finishedAt,
                          &run.console.lastThere, &run.console.firstGone}) {
            later(*t);
        }
        for (judge::Interval& v : run.twinHolds) holdLater(v);
    }
    for (auto& seen : r.seen) {
        for (judge::Interval& v : seen) holdLater(v);
    }
    for (judge::Stall& stall : r.stalls) {
        later(stall.from);
        later(stall.to);
    }
}
// At the console, where a twin is typed at before its run: the hold of
// "active" ends late, its twin's did not, and the rows after it come later.
void LateAtTheConsole(Record& r, double ms) {
    int active = judge::NameIndex("Tessivar_Active");
    for (const judge::Run& run : r.runs) {
        if (run.expected.nameIndex == active) {
            LaterFrom(r, run.ended, ms);
            break;
        }
    }
    EndLater(r, ms, 0, "Tessivar_Active");
}
void LateHold(Record& r) { EndLater(r, 200, 0); }
void LateTwin(Record& r) { EndLater(r, 200, 250); }
// On an overloaded emulated machine: too late to tell a right program from
// one that holds 4.5 s.
void VeryLate(Record& r) { EndLater(r, 2100, 2000); }

// At the console: the close row where a terminal hosts the console, which
// has no window of its own to close.
judge::Run& CloseRow(Record& r) {
    for (judge::Run& run : r.runs) {
        if (run.expected.finish == judge::Finish::Close) return run;
    }
    return r.runs.front();
}
void NoWindowToClose(Record& r) {
    judge::Run& run = CloseRow(r);
    run.console.window = run.console.finished = false;
    run.exited = run.twinExited = false;
}
// The echo of "startx" and Backspace showing the x still.
void EchoUnedited(Record& r) {
    for (judge::Run& run : r.runs) {
        if (run.expected.typed == "startx\b") run.console.echo = "startx";
    }
}
// A program that never opened a console the driver could find.
void NoConsole(Record& r) { r.runs[1].console = judge::Console{}; }
// The close ended the run with its own code, not the system's its twin got.
void OwnCodeOnClose(Record& r) { CloseRow(r).twinCode = 0xC000013A; }

struct Rejection {
    const char* what;
    const char* record;
    std::function<void(Record&)> change;  // or nullptr: the record as it is
    Kind kind;                            // the worst verdict
    const char* verdict;                  // a verdict of that kind says this
};

// Each row its own test, so that one wrong row hides no other and any row
// runs alone (--gtest_filter='*RejectsWhatWrongProgramsDid*ALateHold*').
const Rejection kRejections[] = {
    {"a run that queued behind another's hold", "queued-overlap.rec", nullptr, Kind::Fail,
     "lasts as long as its twin"},
    // +3890 ms even against the other twin resumed with it
    {"a run that queued, under emulation", "emulated-queued-overlap.rec", nullptr, Kind::Fail,
     "lasts as long as its twin"},
    {"a 3000 ms hold", "short-hold-start.rec", nullptr, Kind::Fail, "lasts a hold"},
    {"a 4500 ms hold", "long-hold-start.rec", nullptr, Kind::Fail, "lasts a hold"},
    {"a hold taken twice (count)", "native-start.rec", HoldTwice, Kind::Fail,
     "appears 2 times (1 to 1"},
    {"a hold taken twice (time)", "native-start.rec", HoldTwice, Kind::Fail,
     "lasts as long as its twin"},
    {"a second run of one command that did not hold", "no-second-hold-overlap.rec", nullptr,
     Kind::Fail, "there through each of its 2 holds"},
    {"a quiet run that waited", "quiet-waits-no-signal.rec", nullptr, Kind::Fail,
     "lasts as long as its twin"},
    {"a quiet run beside a hold that waited", "emulated-many-crowded.rec", QuietBesideAHoldWaits,
     Kind::Fail, "lasts as long as its twin"},
    {"a long line read in quadratic time", "slow-growth-long-line.rec", nullptr, Kind::Fail,
     "lasts as long as its twin"},
    // +2679 and +3859 ms, where its twin took 3.7 s for the 64 MiB line
    {"a long line read, then a 4 s wait", "quiet-waits-long-line.rec", nullptr, Kind::Fail,
     "lasts as long as its twin"},
    {"a console kept through the hold", "console-kept-console.rec", nullptr, Kind::Fail,
     "had left its console when its name appeared"},
    {"a title one character short", "title-off-console.rec", nullptr, Kind::Fail, "is titled"},
    {"a prompt without echo", "echo-off-console.rec", nullptr, Kind::Fail, "what was typed is echoed"},
    {"Ctrl+C read as a character", "ctrl-c-typed-console.rec", nullptr, Kind::Fail, "input mode 7"},
    {"a read without line input", "no-line-input-console.rec", nullptr, Kind::Fail, "input mode 7"},
    {"Ctrl+C handled by the program", "own-ctrl-handler-console.rec", nullptr, Kind::Fail,
     "ends by itself with its exit code"},
    {"an echo that Backspace did not edit", "native-console.rec", EchoUnedited, Kind::Fail,
     "what was typed is echoed"},
    {"no console found", "native-console.rec", NoConsole, Kind::Fail, "titled"},
    // the driver could not finish the twin either: it was stopped
    {"no console found, nor the twin finished", "native-console.rec",
     [](Record& r) { NoConsole(r); r.runs[1].twinExited = false; }, Kind::CannotJudge,
     "no console of the program's was found, and its twin did not end"},
    {"a prompt where none is due", "empty-argument-prompts-no-signal.rec", nullptr, Kind::Fail,
     "must not prompt writes nothing"},
    {"a mutex created owned", "owned-start.rec", nullptr, Kind::Fail, "a peer found Tessivar_Now owned"},
    {"a twin's object not looked at", "peer-start.rec", TwinStateUnseen, Kind::CannotJudge,
     "a peer did not look at its twin's"},
    {"a lone CR at the end that waits for more", "lone-cr-waits-prompt.rec", nullptr, Kind::Fail,
     "ends by itself"},
    // 4096 bytes of first lines of 16 and 64 MiB, and no signal, as a
    // right program gives: only what it read tells
    {"a line cut at one read's worth", "reads-one-block-long-line.rec", nullptr, Kind::Fail,
     "read 4096 bytes of its input, fewer than the 16777217 through its first line's end"},
    {"the input read to its end first", "reads-to-end-read-no-further.rec", nullptr, Kind::Fail,
     "read 14 bytes of its input, more than the 6 up to the piece with its first line's end"},
    {"what a run read unknown", "native-read-no-further.rec",
     [](Record& r) { r.runs[0].consumedKnown = false; }, Kind::CannotJudge,
     "could not tell how much of its input it read"},
    {"an exit code other than the system's", "native-console.rec", OwnCodeOnClose, Kind::Fail,
     "(the system's, as its twin got)"},
    {"a console hosted by a terminal", "native-console.rec", NoWindowToClose, Kind::CannotJudge,
     "no window to close"},
    {"a 2.5 s stall in the run", "native-start.rec", StallThroughTheRun, Kind::CannotJudge,
     "the poller stalled 2500 ms while it ran"},
    {"a twin whose hold was not seen", "native-start.rec", TwinHoldUnseen, Kind::CannotJudge,
     "its twin's hold was seen 0 times"},
    {"a hold 200 ms late where its twin's was not", "native-start.rec", LateHold, Kind::Fail,
     "lasts a hold"},
    {"a hold 2.1 s late where its twin's was 2 s late", "native-start.rec", VeryLate,
     Kind::CannotJudge, "over the hold, beyond 400"},
    {"a run 2.3 s over its twin under a 1.5 s stall", "native-bad-input.rec",
     [](Record& r) { LaterUnderAStall(r, 2300); }, Kind::CannotJudge, "the poller stalled 1500 ms"},
    {"a run a hold over its twin under a 1.5 s stall", "native-bad-input.rec",
     [](Record& r) { LaterUnderAStall(r, 4000); }, Kind::Fail, "lasts as long as its twin"},
    // At the console its twin held before it, not beside it: a late wake
    // there may be the machine's, up to the hold's ceiling.
    {"a hold 250 ms late at the console", "native-console.rec",
     [](Record& r) { LateAtTheConsole(r, 250); }, Kind::CannotJudge,
     "its twin held before it, not beside it"},
    {"a hold 500 ms late at the console", "native-console.rec",
     [](Record& r) { LateAtTheConsole(r, 500); }, Kind::Fail, "lasts a hold"},
    // seen on an overloaded emulated machine: 4 s holds of 7 to 11 s
    {"a run 2.45 s short of a twin that held 9 s", "native-start.rec",
     [](Record& r) { EndLater(r, 2550, 5000); }, Kind::CannotJudge, "but its twin held 8999 ms"},
};
class RejectsWhatWrongProgramsDid : public testing::TestWithParam<Rejection> {};

TEST_P(RejectsWhatWrongProgramsDid, WithTheVerdictItsFaultBreaks) {
    const Rejection& r = GetParam();
    Record record = Load(r.record);
    if (r.change) r.change(record);
    std::vector<judge::Verdict> verdicts = judge::Judge(record);
    Kind worst = Kind::Pass;
    bool said = false;
    for (const judge::Verdict& v : verdicts) {
        if (v.kind == Kind::Fail || (v.kind == Kind::CannotJudge && worst == Kind::Pass)) worst = v.kind;
        said |= v.kind == r.kind && v.text.find(r.verdict) != std::string::npos;
    }
    EXPECT_STREQ(Named(worst), Named(r.kind)) << NotPassed(verdicts);
    EXPECT_TRUE(said) << "no verdict of that kind says \"" << r.verdict << "\":\n" << NotPassed(verdicts);
}

// A row's name is its description in CamelCase: "a 3000 ms hold" is A3000MsHold.
std::string RowName(const testing::TestParamInfo<Rejection>& info) {
    std::string name;
    bool up = true;
    for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            up = false;
        } else {
            up = *c == ' ' || up;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(JudgeTest, RejectsWhatWrongProgramsDid, testing::ValuesIn(kRejections), RowName);

// The verdicts' lines, for comparing two judgements.
std::vector<std::string> Lines(const std::vector<judge::Verdict>& verdicts) {
    std::vector<std::string> lines;
    for (const judge::Verdict& v : verdicts) lines.push_back(judge::Line(v));
    return lines;
}

// A kept record holds only the stalls its verdicts read, and is judged as the
// whole was: thousands of short stalls no verdict looks at are dropped, the
// one that decides a verdict is kept. Every fixture here is kept so.
TEST(JudgeTest, KeptRecordsHoldOnlyWhatTheirVerdictsRead) {
    Record record = Load("native-start.rec");
    StallThroughTheRun(record);  // decides "cannot judge"
    const judge::Run& run = record.runs[0];
    for (int i = 0; i < 1000; ++i) record.stalls.push_back({run.started - 100000 + i * 10, run.started - 99995 + i * 10});
    Record kept = judge::TrimmedForKeeping(record);
    EXPECT_LT(kept.stalls.size(), 10u);
    EXPECT_EQ(Lines(judge::Judge(kept)), Lines(judge::Judge(record)));
    EXPECT_EQ(judge::Format(judge::TrimmedForKeeping(kept)), judge::Format(kept));

    for (const auto& file : std::filesystem::directory_iterator(TESSIVAR_RECORDS_DIR)) {
        const std::string name = file.path().filename().string();
        SCOPED_TRACE(name);
        Record fixture = Load(name);
        EXPECT_EQ(judge::Format(judge::TrimmedForKeeping(fixture)), judge::Format(fixture))
            << "holds stalls no verdict reads: keep it with judge::TrimmedForKeeping";
    }
}

TEST(JudgeTest, OneSlowTwinDoesNotFailARightRun) {
    Record record = Load("native-many.rec");
    for (judge::Run& run : record.runs) {
        if (run.expected.nameIndex < 0) {
            run.twinEnded += 3000;  // as a twin held back on a loaded emulated machine
            break;
        }
    }
    EXPECT_EQ(NotPassed(judge::Judge(record)), "");
}

TEST(JudgeTest, AHoldMayBeAsLateAsItsTwins) {
    Record record = Load("native-start.rec");
    LateTwin(record);
    EXPECT_EQ(NotPassed(judge::Judge(record)), "");
}

// A quiet run started and ended while the first run held its name: the hold
// is no longer alone.
void QuietRunDuringTheHold(Record& r) {
    judge::Run quiet;
    quiet.expected.commandLine = "TessivarCommand Start";
    quiet.exited = quiet.twinExited = true;
    quiet.started = quiet.twinStarted = r.runs[0].started + 1000;
    quiet.ended = quiet.twinEnded = quiet.started + 20;
    r.runs.push_back(quiet);
}

// On an emulated machine a hold beside other programs starting and ending
// may end late, and later than its twin's: its run's time bounds it there,
// not its twin's hold, which bounds it only where nothing else ran.
TEST(JudgeTest, AHoldBesideOtherRunsIsBoundedByItsRun) {
    Record crowded = Load("native-start.rec");
    QuietRunDuringTheHold(crowded);
    EndLater(crowded, 500, 100);
    EXPECT_EQ(NotPassed(judge::Judge(crowded)), "");

    Record alone = Load("native-start.rec");
    EndLater(alone, 500, 100);
    EXPECT_NE(NotPassed(judge::Judge(alone)).find("lasts a hold"), std::string::npos);
}

TEST(JudgeTest, StallsCountOnlyWhereTheyOverlapTheRun) {
    Record record = Load("native-start.rec");
    StallBeforeTheRun(record);
    EXPECT_EQ(NotPassed(judge::Judge(record)), "");
    EXPECT_EQ(judge::StallWithin({{100, 200}, {300, 1300}}, 250, 400), 100);
    EXPECT_EQ(judge::StallWithin({{100, 200}}, 250, 400), 0);
}

TEST(JudgeTest, EchoShowsTheEditedLine) {
    EXPECT_EQ(judge::EchoOf("start"), "start");
    EXPECT_EQ(judge::EchoOf("startx\b"), "start");
    EXPECT_EQ(judge::EchoOf("\b\bab\b"), "a");
    EXPECT_EQ(judge::EchoOf("start\x1A"), "start^Z");
}

// A rule that looked at nothing has no verdict to give: with no row's
// screen showing the echo, the echo rule cannot judge, which fails the case.
TEST(JudgeTest, AnEchoNoRowShowedCannotBeJudged) {
    Record record = Load("native-console.rec");
    for (judge::Run& run : record.runs) run.console.echoSeen = false;
    std::string echo;
    for (const judge::Verdict& v : judge::Judge(record)) {
        if (judge::Line(v).find("what was typed is echoed") == std::string::npos) continue;
        EXPECT_EQ(v.kind, Kind::CannotJudge) << judge::Line(v);
        echo = judge::Line(v);
    }
    EXPECT_NE(echo.find("0 of 12 rows show it whole"), std::string::npos) << echo;
}

TEST(JudgeTest, ConsoleRecordsReadBackAsWritten) {
    Record record = Load("native-console.rec");
    Record back;
    std::string error;
    ASSERT_TRUE(judge::Parse(judge::Format(record), back, &error)) << error;
    EXPECT_EQ(judge::Format(back), judge::Format(record));
    const judge::Run& close = CloseRow(back);
    EXPECT_TRUE(close.expected.atConsole && close.expected.systemCode);
    EXPECT_EQ(close.expected.typed, "start");
    EXPECT_EQ(close.console.screen.size(), 10u);
    EXPECT_EQ(close.console.screen[2], "");
    EXPECT_EQ(close.console.title, "Tessivar - Command Line Interface");
}

TEST(JudgeTest, RecordsReadBackAsWritten) {
    Record record = Load("native-read-no-further.rec");
    record.label = "odd bytes: \t \\ \x01\xFF end";
    record.runs[0].expected.commandLine = "TessivarCommand\tstart \"x\\y\"";
    record.runs[0].output = std::string("a\0b\r\n", 5);
    Record back;
    std::string error;
    ASSERT_TRUE(judge::Parse(judge::Format(record), back, &error)) << error;
    EXPECT_EQ(judge::Format(back), judge::Format(record));
    EXPECT_EQ(back.label, record.label);
    EXPECT_EQ(back.runs[0].expected.commandLine, record.runs[0].expected.commandLine);
    EXPECT_EQ(back.runs[0].output, record.runs[0].output);
    for (size_t i = 0; i < record.runs.size(); ++i) {  // the input line: bounds and what was read
        SCOPED_TRACE(i);
        EXPECT_TRUE(back.runs[i].expected.piped);
        EXPECT_EQ(back.runs[i].expected.mustRead, record.runs[i].expected.mustRead);
        EXPECT_EQ(back.runs[i].expected.mayRead, record.runs[i].expected.mayRead);
        EXPECT_TRUE(back.runs[i].consumedKnown);
        EXPECT_EQ(back.runs[i].consumed, record.runs[i].consumed);
    }
    EXPECT_EQ(back.runs[3].expected.mayRead, judge::Expected::kAnyAmount);
    EXPECT_FALSE(judge::Parse("batch label=x\nrun line=x code 0\n", back, &error));
    EXPECT_EQ(error, "line 2: not a field: code");
    EXPECT_FALSE(judge::Parse("run line=x exitcode=0\n", back, &error));
    EXPECT_EQ(error, "line 1: a field run lines do not have: exitcode");
    EXPECT_FALSE(judge::Parse("stall from=1 from=2\n", back, &error));
    EXPECT_EQ(error, "line 1: not a field: from=2");
    EXPECT_FALSE(judge::Parse("sighting name=Tessivar_Now\n", back, &error));
    EXPECT_EQ(error, "line 1: not a line of a record");
}

// A value its field's type cannot read refuses the record, naming the line
// and the field: read as 0 (or as none), it would be judged as if recorded.
TEST(JudgeTest, MalformedValuesAreErrorsThatNameTheLine) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"batch label=x clock=1.5ms\n", "line 1: not a value of its field: clock=1.5ms"},
        {"batch label=x\nstall from=1 to=\n", "line 2: not a value of its field: to="},
        {"run line=x exit-code=-1\n", "line 1: not a value of its field: exit-code=-1"},
        {"run line=x exit-code=4294967296\n", "line 1: not a value of its field: exit-code=4294967296"},
        {"run line=x exited=yes\n", "line 1: not a value of its field: exited=yes"},
        {"run line=x name=Tessivar_Later\n", "line 1: not a value of its field: name=Tessivar_Later"},
        {"run line=x finish=Escape\n", "line 1: not a value of its field: finish=Escape"},
        {"run line=x\ntwin-seen before=1 first=2x last=3 after=4\n",
         "line 2: not a value of its field: first=2x"},
        // Only what ended by itself has an end time, and only what did not
        // was stopped.
        {"run line=x exited=0 ended=-13442061915607.826\n",
         "line 1: a run that did not end by itself has no end time"},
        {"run line=x exited=1 ended=5 stopped=5\n", "line 1: a run that ended by itself was not stopped"},
        {"run line=x twin-exited=0 twin-ended=5\n", "line 1: a twin that did not end by itself has no end time"},
        {"input must-read=7\n", "line 1: an input line before any run"},
        {"run line=x\ninput must-read=7 consumed=-1\n", "line 2: not a value of its field: consumed=-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Record back;
        std::string error;
        EXPECT_FALSE(judge::Parse(row.text, back, &error));
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
