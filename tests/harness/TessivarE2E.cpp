// End-to-end checks of the real TessivarCommand.exe, run under Wine (or
// Windows). The cases are tables of runs: the exact command line, the
// standard input, the name a right program holds (or none) and its exit
// code. driver.cpp launches each batch and records it; judge.cpp judges the
// record.
//
//   TessivarE2E [--emulated] <path of TessivarCommand.exe> <case>
//   TessivarE2E --list    the cases, one a line: its name, then the planted
//                         faults it must catch
//   TessivarE2E --hold-limits   the shortest and the longest right hold, in
//                               ms, as the judge holds a hold to them
//
// --emulated: the machine is emulated (scripts/machinery/guest), where a batch may take
// minutes; only the hang guards are longer. TESSIVAR_E2E_RECORDS=<folder>
// keeps each batch's record there, for the judge's fixtures.
// TESSIVAR_E2E_UNTIL_CAUGHT=1 ends a case at its first failed batch.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launch/console_driver.h"
#include "launch/driver.h"
#include "judge/judge.h"
#include "observe.h"

namespace {

using driver::Row;
using driver::Start;
using judge::kActive;
using judge::kInactive;
using judge::kNow;

// What a right program reads of a piped input: nothing where it does not
// prompt; else through its first line's end (the first CR or LF), or all of
// it where no line ends, and, its pieces paced, no further than the piece
// that holds that end.
void ExpectReads(Row& row) {
    if (!row.input || row.input->file != nullptr || row.input->useStandard) return;
    judge::Expected& e = row.expected;
    e.piped = true;
    e.mustRead = e.mayRead = 0;
    if (!e.prompts) return;
    e.mayRead = judge::Expected::kAnyAmount;
    uint32_t before = 0;
    for (const std::string& piece : row.input->pieces) {
        size_t end = piece.find_first_of("\r\n");
        if (end != std::string::npos) {
            e.mustRead = before + static_cast<uint32_t>(end) + 1;
            if (row.input->paced) e.mayRead = before + static_cast<uint32_t>(piece.size());
            return;
        }
        before += static_cast<uint32_t>(piece.size());
    }
    e.mustRead = before;
}

// What every case runs with, and its account so far.
struct Harness {
    driver::Settings settings;
    driver::Launches launches;
    int failures = 0;   // verdicts (and reports) that failed
    int unjudged = 0;   // batches still unmeasured at their last attempt
    // A planted fault's case needs only its first failure: the rest of its
    // batches are not run (TESSIVAR_E2E_UNTIL_CAUGHT). A case that passes
    // runs whole either way.
    bool untilCaught = false;

    void Report(bool ok, const std::string& text) {
        Print((ok ? judge::kPassMark : judge::kFailMark) + text);
        failures += !ok;
    }
    // Runs a batch and reports its verdicts; true when all passed. A batch
    // that could not be measured (a verdict that cannot judge, and none that
    // failed: the observer stalled, a twin did not end) says nothing of the
    // program, so it is measured again, up to kMeasurements times in all,
    // each attempt in the log. A batch with a failed verdict is never run
    // again, and one still unmeasured at the last attempt fails.
    static constexpr int kMeasurements = 3;
    bool RunAndJudge(const std::string& label, std::vector<Row> rows) {
        if (untilCaught && failures > 0) {
            Print("        " + label + ": not run: the case has failed already (TESSIVAR_E2E_UNTIL_CAUGHT)");
            return false;
        }
        for (Row& row : rows) ExpectReads(row);
        for (int attempt = 1;; ++attempt) {
            std::vector<judge::Verdict> verdicts = judge::Judge(driver::RunBatch(settings, launches, label, rows));
            bool failed = false, unmeasured = false;
            for (const judge::Verdict& v : verdicts) {
                failed |= v.kind == judge::Kind::Fail;
                unmeasured |= v.kind == judge::Kind::CannotJudge;
            }
            if (unmeasured && !failed && attempt < kMeasurements) {
                Print("        " + label + ": attempt " + std::to_string(attempt) + " of " +
                      std::to_string(kMeasurements) + " could not be measured; measuring it again. It said:");
                for (const judge::Verdict& v : verdicts) {
                    if (v.kind != judge::Kind::Pass) Print("        | " + judge::Line(v));
                }
                continue;
            }
            for (const judge::Verdict& v : verdicts) Print(judge::Line(v));
            failures += failed;
            unjudged += !failed && unmeasured;
            return !failed && !unmeasured;
        }
    }

private:
    static void Print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

// A run with no standard handles that must hold `name` for a hold, or, with
// no name, end at once.
Row Quiet(std::string commandLine, int name = judge::kNoName) {
    return {.expected = {.commandLine = std::move(commandLine), .nameIndex = name, .lastsHold = name >= 0}};
}

// A Quiet run whose output the harness sees, through a pipe (its input an
// empty one): a program that prompted where it must not would show the help
// screen there.
Row Watched(std::string commandLine, int name = judge::kNoName) {
    Row row = Quiet(std::move(commandLine), name);
    row.expected.printsNothing = true;
    row.input = launch::Input{};
    return row;
}

// A run whose standard input is `typed` through a pipe, closed after it
// (or left open: `closeInput`): it prompts, shows the help screen, and holds
// `name` or nothing.
Row Typed(std::string commandLine, std::string typed, int name = judge::kNoName, bool closeInput = true) {
    return {.expected = {.commandLine = std::move(commandLine), .nameIndex = name, .lastsHold = name >= 0,
                         .prompts = true, .helpScreen = true},
            .input = launch::Input{.pieces = {std::move(typed)}, .closeInput = closeInput}};
}

// A row typed at the console the program opens when started without
// arguments, as from Explorer (its quoted path, no console, no standard
// handles): `typed`, then `finish`. Ctrl+C and a closed window end it as the
// system does.
Row AtConsole(const Harness& h, std::string typed, judge::Finish finish = judge::Finish::Enter,
              int name = judge::kNoName) {
    return {.expected = {.commandLine = "\"" + h.settings.program + "\"", .nameIndex = name, .lastsHold = name >= 0,
                         .prompts = true, .atConsole = true, .typed = std::move(typed), .finish = finish,
                         .systemCode = finish != judge::Finish::Enter}};
}

// The command line's rules, each told apart by a row whose signal changes
// where the rule is wrong: the splitter's unit table (cmdline_test.cpp)
// rule by rule, and the case and batch that depend on it.
//
//   only the program name, or blanks after it   prompt: "TessivarCommand", "TessivarCommand   "
//   no token at all, or blanks alone             prompt: "", "     " (Wine gives a program
//                                                started with an empty line its name instead)
//   a run of blanks separates once, before the
//     name too                                  commands: "the word, as the splitter reads it"
//   one argument; two; no change of case        commands; commands ("start now"); no-signal ("START")
//   the tab does not separate                   prompt ("TessivarCommand\tstart"); no-signal ("start\t")
//   a quoted name may hold blanks               commands ("C:\Program Files\..." in"act"ive)
//   an unquoted name ends at its first blank    no-signal ("C:\Program Files\TessivarCommand.exe start")
//   text right after a quoted name is argument 0  commands: "the word, as the splitter reads it"
//   an unclosed quote makes the line the name   bad-command-lines ("\"TessivarCommand start")
//   quotes inside a plain token are dropped     commands (in"act"ive)
//   a quoted stretch holds the blank; an
//     unclosed one runs to the end              no-signal (st"art "x, st"art x)
//   a quoted token ends at its quote            bad-command-lines ("st"art")
//   two quoted tokens back to back              commands: "the word, as the splitter reads it"
//   an empty quoted token is an argument,
//     before another too                        no-signal ("", "" start)
//   an unclosed quote runs to the end           bad-command-lines ("start, held beside start)
//   a lone quote at the end is an argument      no-signal (a lone ")
//   blanks inside quotes stay                   no-signal (" start")
//   the backslash escapes nothing               bad-command-lines, bytes-inside (start\, st\art)
//   bytes pass unchanged                        bad-command-lines, bytes-inside
//   the first argument is the command           commands ("start now"): last-argument
//   later arguments are never read              commands: "a command after the command"
//   an argument, so no input is read            commands: "an argument, and a command in the input"
//
// No row can tell apart three quotes read as two empty arguments from
// three read as one: no signal, exit code or time differs.
void CaseCommands(Harness& h) {
    // One at a time: two of them hold one name.
    for (const Row& row : {Quiet("TessivarCommand inactive", kInactive), Quiet("TessivarCommand active", kActive),
                           Quiet("TessivarCommand start", kNow), Quiet("TessivarCommand start now", kNow),
                           Quiet("\"C:\\Program Files\\TessivarCommand.exe\" in\"act\"ive", kInactive)}) {
        h.RunAndJudge(row.expected.commandLine, {row});
    }
    // The rows of the batches below start together: each holds another name.
    auto together = [](std::vector<Row> rows) {
        for (size_t i = 1; i < rows.size(); ++i) rows[i].start = Start::WithPrevious;
        return rows;
    };
    h.RunAndJudge("the word, as the splitter reads it", together({
        Watched("   TessivarCommand    start   ", kNow),       // blanks before the name, and runs of them
        Watched("\"TessivarCommand\"inactive", kInactive),     // text right after a quoted name
        Watched("TessivarCommand \"active\"\"now\"", kActive),  // two quoted tokens back to back
    }));
    // Only the first argument is read: a command after it never signals.
    h.RunAndJudge("a command after the command", together({
        Watched("TessivarCommand inactive start", kInactive),
        Watched("TessivarCommand active inactive", kActive),
        Watched("TessivarCommand start active", kNow),
    }));
    // With an argument, the input is never read, not even a command waiting
    // in it, the pipe closed or left open; without one, the same input is.
    auto beside = [](std::string line, int name, bool closeInput) {
        Row row = Watched(std::move(line), name);
        row.input->pieces = {"active\r\n"};
        row.input->closeInput = closeInput;
        return row;
    };
    h.RunAndJudge("an argument, and a command in the input", together({
        beside("TessivarCommand start", kNow, true),
        beside("TessivarCommand inactive", kInactive, false),
        Typed("TessivarCommand", "active\r\n", kActive),
    }));
}

// Two batches, each run after the one before: a program that waits where
// it should exit shows it in the first.
void CaseNoSignal(Harness& h) {
    auto watched = [](std::initializer_list<const char*> lines) {
        std::vector<Row> rows;
        for (const char* line : lines) rows.push_back(Watched(line));
        return rows;
    };
    h.RunAndJudge("no command: case and spelling", watched({
        "TessivarCommand Inactive", "TessivarCommand START", "TessivarCommand activate", "TessivarCommand act",
        "TessivarCommand starting", "TessivarCommand nactive", "TessivarCommand start\t"}));
    h.RunAndJudge("no command: quotes and blanks", watched({
        "TessivarCommand \"\"", "TessivarCommand \"\" start", "TessivarCommand \" start\"",
        "C:\\Program Files\\TessivarCommand.exe start", "TessivarCommand st\"art \"x",
        "TessivarCommand st\"art x", "TessivarCommand \""}));
}

void CaseNameTakenByEvent(Harness& h) {
    // Each command while an event holds its name: it cannot create its
    // mutex, but still waits the hold time, and says so with its exit code.
    // Every command, not only one: a dispatch could get it right for one row
    // of its table alone.
    std::vector<HANDLE> events;
    std::vector<Row> rows;
    const std::pair<const char*, int> commands[] = {{"inactive", kInactive}, {"active", kActive}, {"start", kNow}};
    for (const auto& [command, index] : commands) {
        const std::string name = judge::kNames[index];
        events.push_back(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
        h.Report(events.back() != nullptr, "an event named " + name + " exists");
        rows.push_back({.expected = {.commandLine = std::string("TessivarCommand ") + command, .code = 1,
                                     .lastsHold = true}});
    }
    h.RunAndJudge("each command while an event holds its name", rows);
    for (HANDLE event : events) {
        CloseHandle(event);
    }
}

void CaseOverlap(Harness& h) {
    // Two starts at once: whichever comes to the mutex second finds it held.
    // One object, there until the later run closes it, and neither run waits
    // for the other (one that did would last seconds longer than its twin).
    Row second = Quiet("TessivarCommand start", kNow);
    second.start = Start::WithPrevious;
    h.RunAndJudge("two starts at once", {Quiet("TessivarCommand start", kNow), second});
}

// Where a redirected line ends, the pipe left open: the line is complete at
// its first CR or LF, whatever may follow; without one, at the input's end.
void LineEnds(Harness& h) {
    Row pieces = Typed("TessivarCommand", "", kNow, false);
    pieces.input->pieces = {"start\r", "\n"};
    pieces.input->pauseMs = 150;
    pieces.input->paced = true;  // the LF is left unread
    h.RunAndJudge("line ends", {
        Typed("TessivarCommand", "start\r", kNow, false),  // a lone CR, the last byte for now
        Typed("TessivarCommand", "start\n", kNow, false),  // LF alone
        Typed("TessivarCommand", "start", kNow),           // no line end: the input's end ends it
        pieces,                                            // the CR, and later its LF
    });
    // Which bytes make the word: the first line end, and nothing after it,
    // decides. Each row's next line is a command too, so a program that ends
    // the line by another rule (LF only, CR LF only, the last line, blank
    // lines skipped, Ctrl+Z taken for an end as at the console) gives another
    // signal, or none, where this gives one.
    //
    // Only the unit tests (console_test.cpp) tell some readings apart, as no
    // signal, exit code or time differs: the end-of-input marker from an
    // empty line (neither is a command), a console line cut after one read
    // from one read whole (a line that long is no command either way), a
    // lone LF at the console (Enter gives CR LF), and a read that fails
    // other than at a closed pipe (no pipe of the harness's fails so).
    h.RunAndJudge("which line", {
        Typed("TessivarCommand", "start\ractive\r\n", kNow),    // a lone CR ends "start"
        Typed("TessivarCommand", "active\nstart\r\n", kActive),  // LF alone ends "active"
        Typed("TessivarCommand", "\r\nstart\r\n"),               // an empty first line: no word
        Typed("TessivarCommand", "start\x1A\r\n"),                // Ctrl+Z is part of the word
    });
    // How much of it is read: the first line whole, whatever its length, and
    // nothing after its end. Each next piece comes once the program has read
    // what came before, so one that reads on takes it; the long line ends one
    // byte past a read's worth of the program's, so one that stops at a
    // buffer's end leaves part of it.
    auto paced = [](std::vector<std::string> pieces, int name) {
        Row row = Typed("TessivarCommand", "", name);
        row.input->pieces = std::move(pieces);
        row.input->paced = true;
        return row;
    };
    h.RunAndJudge("read no further", {
        paced({"start\r", "active\r\n"}, kNow),
        paced({"active\n", "start\r\n"}, kActive),
        paced({"\r\n", "start\r\n"}, judge::kNoName),
        Typed("TessivarCommand", std::string(4096, 'x') + "\r\nstart\r\n"),
    });
}

void CasePrompt(Harness& h) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string file = std::string(folder) + "tessivar-e2e-input.txt";
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(handle, "active\r\nstart\r\n", 15, &written, nullptr);
    CloseHandle(handle);

    const judge::Expected prompts{.commandLine = "TessivarCommand", .prompts = true, .helpScreen = true};
    auto holding = [&](int name) {
        judge::Expected e = prompts;
        e.nameIndex = name;
        e.lastsHold = true;
        return e;
    };
    h.RunAndJudge("prompt", {
        // Typed in pieces, with pauses, the pipe left open: the program must
        // act on the line end, not wait for the end of input.
        {.expected = holding(kNow), .input = launch::Input{.pieces = {"st", "art", "\r\n"}, .pauseMs = 150,
                                                           .closeInput = false}},
        // Redirected from a file: the first line counts.
        {.expected = holding(kActive), .input = launch::Input{.file = file.c_str()}},
        Typed("TessivarCommand", "\r\n"),  // Enter alone
        Typed("TessivarCommand", ""),      // the input closed at once
        Typed("", ""),                     // a command line with no token prompts too,
        Typed("     ", ""),                // and one of blanks alone
        Typed("TessivarCommand\tstart", ""),          // the tab does not separate
        Typed("TessivarCommand   ", "start \n"),      // the line is "start "
    });
    LineEnds(h);
    DeleteFileA(file.c_str());
}

// Runs in batches of 60 (a batch's processes are created suspended, side by
// side; its runs one after another); once one batch has failed, the rest
// are not run: a program that waits would take half an hour more. Until a
// fault is caught, in batches of 10: its first failure comes sooner.
void RunInBatches(Harness& h, const std::string& label, const std::vector<Row>& rows, bool passed = true) {
    const size_t size = h.untilCaught ? 10 : 60;
    for (size_t at = 0; at < rows.size(); at += size) {
        if (!passed) {
            h.Report(false, "the case has failed: its remaining batches are not run");
            return;
        }
        std::vector<Row> batch(rows.begin() + at, rows.begin() + std::min(rows.size(), at + size));
        passed = h.RunAndJudge(label + ", " + std::to_string(at + 1) + " to " + std::to_string(at + batch.size()),
                               batch);
    }
}

// Fifty runs in ten groups: two runs of one command started at once, then
// three words that are none, the first started beside their holds, each of
// the others as the one before ended. No run waits for another.
void CaseMany(Harness& h) {
    struct Command {
        const char* line;
        int name;
    };
    const Command commands[] = {{"TessivarCommand inactive", kInactive},
                                {"TessivarCommand active", kActive},
                                {"TessivarCommand start", kNow}};
    const char* nothing[] = {"Start", "activ", "inactive2", "\"\"", "now", "ACTIVE", "stop"};
    std::vector<Row> rows;
    for (int group = 0; group < 10; ++group) {
        const Command& command = commands[group % 3];
        rows.push_back(Quiet(command.line, command.name));
        rows.push_back(Quiet(command.line, command.name));
        rows.back().start = Start::WithPrevious;
        for (int i = 0; i < 3; ++i) {
            rows.push_back(Quiet(std::string("TessivarCommand ") + nothing[(3 * group + i) % 7]));
            if (i == 0) rows.back().start = Start::OncePreviousHolds;
        }
    }
    // One batch; until a fault is caught, two groups a batch, each group's
    // runs still starting together.
    RunInBatches(h, "50 runs, in groups", rows);
}

void CaseBadCommandLines(Harness& h) {
    Row longest = Quiet("TessivarCommand start " + std::string(32766 - 22, 'y'), kNow);
    Row sameName = Quiet("TessivarCommand \"start", kNow);  // runs to the end
    sameName.start = Start::WithPrevious;                   // holds the same name
    bool passed = h.RunAndJudge("long lines and unbalanced quotes", {
        // The longest command line Windows accepts: 32 767 characters with the NUL.
        Quiet("TessivarCommand " + std::string(32766 - 16, 'x')),
        longest,
        // Unbalanced quotes: the splitter's rules decide the word.
        sameName,
        Quiet("TessivarCommand \"st\"art\""),  // "st", then art
        Typed("\"TessivarCommand start", ""),  // all of it is the name: prompts
    });

    // Every byte after "start": only the space and the quote leave the word
    // "start" (the space ends it, the quote is dropped).
    std::vector<Row> bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        char c = static_cast<char>(b);
        bytes.push_back(Quiet(std::string("TessivarCommand start") + c, c == ' ' || c == '"' ? kNow : judge::kNoName));
    }
    RunInBatches(h, "bytes after start", bytes, passed);
}

// Every byte inside "start" but those two: the word is no command. A case
// of its own, so that an emulated machine can run it beside the one above.
void CaseBytesInside(Harness& h) {
    std::vector<Row> bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        char c = static_cast<char>(b);
        if (c != ' ' && c != '"') bytes.push_back(Quiet(std::string("TessivarCommand st") + c + "art"));
    }
    RunInBatches(h, "bytes inside start", bytes);
}

void CaseBadInput(Harness& h) {
    // Standard handles that are invalid or null: no crash, no hang, no signal.
    auto handles = [](HANDLE standard) {
        return Row{.expected = {.commandLine = "TessivarCommand", .prompts = true},
                   .input = launch::Input{.useStandard = true, .standard = standard}};
    };
    h.RunAndJudge("NUL bytes and bad standard handles", {
        Typed("TessivarCommand", std::string("st\0art\r\n", 8)),  // the word ends at the NUL
        Typed("TessivarCommand", std::string("\0start\n", 7)),    // an empty word
        Typed("TessivarCommand", std::string("start\0\r\n", 8), kNow),
        handles(INVALID_HANDLE_VALUE),
        handles(nullptr),
    });
}

// A first line of 16 and of 64 MiB through a pipe, read whole: each run
// lasts about as long as a twin that reads and keeps the same bytes, so a
// reader slower than linear falls behind its twin on the longer line.
void CaseLongLine(Harness& h) {
    std::vector<Row> rows;
    for (size_t mib : {16u, 64u}) {
        Row row = Typed("TessivarCommand", "");
        row.input->pieces.assign(mib, std::string(1 << 20, 'x'));
        row.input->pieces.push_back("\r\n");
        rows.push_back(row);
    }
    h.RunAndJudge("first lines of 16 and 64 MiB", rows);
}

// The prompt where people type: keys into the program's own console window.
void CaseConsole(Harness& h) {
    if (!console_driver::Prepare()) {
        h.Report(false, "the harness can reach the program's console (its own report must not go to a console: "
                        "redirect its output)");
        return;
    }
    using judge::Finish;
    h.RunAndJudge("typed at the console", {
        AtConsole(h, ""),  // Enter alone
        AtConsole(h, "start", Finish::Enter, kNow),
        AtConsole(h, "inactive", Finish::Enter, kInactive),
        AtConsole(h, "active", Finish::Enter, kActive),
        AtConsole(h, "startx\b", Finish::Enter, kNow),  // Backspace edits the line
        AtConsole(h, " start"),
        AtConsole(h, "Start"),
        AtConsole(h, "\x1A"),  // Ctrl+Z alone
        AtConsole(h, "start\x1A"),
        AtConsole(h, "start", Finish::CtrlC),
        AtConsole(h, "start", Finish::Close),
        AtConsole(h, std::string(5000, 'x')),  // beyond one read of the console
    });
}

// Every launch of the case started, and the platform refused few of them at
// first: a refusal now and then is the platform's (spawn::Start), but a
// platform that refuses more than a small share would go unnoticed otherwise.
void CheckLaunches(Harness& h) {
    const driver::Launches& l = h.launches;
    int allowed = judge::Limits{}.RefusalsAllowed(l.asked);
    char text[128];
    std::snprintf(text, sizeof text, "every launch of the case started (%d of %d did not)", l.failed, l.asked);
    h.Report(l.failed == 0, text);
    std::snprintf(text, sizeof text, "%d of %d launches needed a second try (at most %d may)", l.retried,
                  l.asked, allowed);
    h.Report(l.retried <= allowed, text);
}

struct Case {
    const char* name;
    void (*run)(Harness&);
    const char* mustCatch;  // the planted faults it must catch
};

// The cases a function here runs, from their records in cases/cases.def
// (cases.inc is what cases/read --table made of them).
const Case kCases[] = {
#define TESSIVAR_CASE(name, run, faults) {name, run, faults},
#include "cases.inc"
#undef TESSIVAR_CASE
};

std::string Environment(const char* name) {
    char value[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// The folder the harness runs from, where the twins are, with its separator.
std::string OwnFolder() {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder;
}

// TESSIVAR_E2E_REFUSE: launches the harness refuses itself, as the platform
// would ("always", or how many first tries).
void PlantRefusals(launch::PlantedRefusals& p) {
    std::string planted = Environment("TESSIVAR_E2E_REFUSE");
    if (planted.empty()) return;
    p.always = planted == "always";
    p.firstTries = p.always ? 0 : std::atoi(planted.c_str());
    if (p.always) {
        std::printf("the harness itself refuses every try to launch, as the platform would\n");
    } else {
        std::printf("the harness itself refuses the first try of %d launches, as the platform would\n",
                    p.firstTries);
    }
}

// The case's exit code, for scripts that tell a caught fault from a run the
// machine kept from being measured without reading the verdicts' words.
enum ExitCode : int { kPassed = 0, kFailed = 1, kUsage = 2, kCannotJudge = 3 };

int RunCase(Harness& h, const Case& c) {
    h.settings.caseName = c.name;
    PlantRefusals(h.launches.planted);
    c.run(h);
    CheckLaunches(h);
    if (h.failures > 0) {
        std::printf("%s: FAILED\n", c.name);
        return kFailed;
    }
    if (h.unjudged > 0) {
        std::printf("%s: FAILED: it could not be judged\n", c.name);
        return kCannotJudge;
    }
    std::printf("%s: passed\n", c.name);
    return kPassed;
}

}  // namespace

int main(int argc, char** argv) {
    platform::RequestMillisecondTimer();  // a 1 ms poll is one only then
    Harness h;
    if (argc == 4 && std::strcmp(argv[1], "--emulated") == 0) {
        h.settings.emulated = true;
        --argc;
        ++argv;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : kCases) std::printf("%s%s%s\n", c.name, *c.mustCatch ? " " : "", c.mustCatch);
        return 0;
    }
    // The judge's limits of a hold, for the checks outside it (the window
    // test), so that they hold a hold to the same bounds.
    if (argc == 2 && std::strcmp(argv[1], "--hold-limits") == 0) {
        const judge::Limits limits;
        std::printf("%.0f %.0f\n", limits.ShortestHold(), limits.holdMs + limits.holdSlackMs);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: TessivarE2E [--emulated] <TessivarCommand.exe> <case>\n"
                     "       TessivarE2E --list\n"
                     "       TessivarE2E --hold-limits\n");
        return kUsage;
    }
    h.settings.program = argv[1];
    h.settings.twinFolder = OwnFolder();
    h.settings.records = Environment("TESSIVAR_E2E_RECORDS");
    h.untilCaught = !Environment("TESSIVAR_E2E_UNTIL_CAUGHT").empty();
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, argv[2]) == 0) return RunCase(h, c);
    }
    std::fprintf(stderr, "unknown case %s\n", argv[2]);
    return kUsage;
}
