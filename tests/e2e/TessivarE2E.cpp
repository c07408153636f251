// End-to-end checks of the real TessivarCommand.exe, run under Wine (or
// Windows). The cases are tables of runs: the exact command line, the
// standard input, the name a right program holds (or none) and its exit
// code. driver.cpp launches each batch and records it; judge.cpp judges the
// record.
//
//   TessivarE2E [--emulated] <path of TessivarCommand.exe> <case>
//   TessivarE2E --list    the cases, one a line
//
// --emulated: the machine is emulated (scripts/guest), where a batch may take
// minutes; only the hang guards are longer. TESSIVAR_E2E_RECORDS=<folder>
// keeps each batch's record there, for the judge's fixtures.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "judge.h"
#include "launch.h"

namespace {

using driver::Command;
using driver::Prompt;
using driver::Row;

int failures = 0;

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Report(bool ok, const std::string& text) {
    Print((ok ? judge::kPassMark : judge::kFailMark) + text);
    failures += !ok;
}

void RunAndJudge(const std::string& label, const std::vector<Row>& rows) {
    for (const judge::Verdict& v : judge::Judge(driver::Run(label, rows))) {
        Print(judge::Line(v));
        failures += v.kind != judge::Kind::Pass;
    }
}

void CaseCommands() {
    // One at a time: two of them hold one name.
    for (const Row& row : {Command("TessivarCommand inactive", "Tessivar_Inactive"),
                           Command("TessivarCommand active", "Tessivar_Active"),
                           Command("TessivarCommand start", "Tessivar_Now"),
                           Command("TessivarCommand start now", "Tessivar_Now"),
                           Command("\"C:\\Program Files\\TessivarCommand.exe\" in\"act\"ive",
                                   "Tessivar_Inactive")}) {
        RunAndJudge(row.expected.commandLine, {row});
    }
}

void CaseNoSignal() {
    std::vector<Row> rows;
    for (const char* line :
         {"TessivarCommand Inactive", "TessivarCommand START", "TessivarCommand activate",
          "TessivarCommand act", "TessivarCommand starting", "TessivarCommand nactive",
          "TessivarCommand \"\"", "TessivarCommand \"\" start", "TessivarCommand \" start\"",
          "TessivarCommand start\t"}) {
        rows.push_back(Command(line));
    }
    RunAndJudge("no command", rows);
}

void CaseNameTakenByEvent() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "Tessivar_Now");
    Report(event != nullptr, "an event named Tessivar_Now exists");
    // It cannot create its mutex, but still waits the hold time, and says so.
    Row row = Command("TessivarCommand start");
    row.expected.lastsHold = true;
    row.expected.code = 1;
    RunAndJudge("start while an event holds the name", {row});
    CloseHandle(event);
}

void CaseOverlap() {
    // Two starts at once: whichever comes to the mutex second finds it held.
    // One object, there until the later run closes it, and neither run waits
    // for the other (one that did would last seconds longer than its twin).
    std::vector<Row> rows(2, Command("TessivarCommand start", "Tessivar_Now"));
    rows[0].withNext = true;
    RunAndJudge("two starts at once", rows);
}

void CasePrompt() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string file = std::string(folder) + "tessivar-e2e-input.txt";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, "active\r\nstart\r\n", 15, &written, nullptr);
    CloseHandle(h);

    std::vector<Row> rows;
    // Typed in pieces, with pauses, the pipe left open: the program must act
    // on the line end, not wait for the end of input.
    rows.push_back(Prompt("TessivarCommand", "", "Tessivar_Now"));
    rows.back().input.pieces = {"st", "art", "\r\n"};
    rows.back().input.pauseMs = 150;
    rows.back().input.closeInput = false;
    // Redirected from a file: the first line counts.
    rows.push_back(Prompt("TessivarCommand", "", "Tessivar_Active"));
    rows.back().input.pieces.clear();
    rows.back().input.file = file.c_str();
    rows.push_back(Prompt("TessivarCommand", "\r\n"));  // Enter alone
    rows.push_back(Prompt("TessivarCommand", ""));      // the input closed at once
    rows.push_back(Prompt("", ""));  // a command line with no token prompts too
    rows.push_back(Prompt("TessivarCommand\tstart", ""));  // the tab does not separate
    rows.push_back(Prompt("TessivarCommand   ", "start \n"));  // the line is "start "
    RunAndJudge("prompt", rows);
    DeleteFileA(file.c_str());
}

// Fifty runs in ten groups: two runs of one command started at once, then
// three words that are none, the first started beside their holds, each of
// the others as the one before ended. No run waits for another.
void CaseMany() {
    const char* commands[][2] = {{"TessivarCommand inactive", "Tessivar_Inactive"},
                                 {"TessivarCommand active", "Tessivar_Active"},
                                 {"TessivarCommand start", "Tessivar_Now"}};
    const char* nothing[] = {"Start", "activ", "inactive2", "\"\"", "now", "ACTIVE", "stop"};
    std::vector<Row> rows;
    for (int group = 0; group < 10; ++group) {
        for (int i = 0; i < 2; ++i) rows.push_back(Command(commands[group % 3][0], commands[group % 3][1]));
        rows[rows.size() - 2].withNext = true;
        rows.back().besideNext = true;
        for (int i = 0; i < 3; ++i) {
            rows.push_back(Command(std::string("TessivarCommand ") + nothing[(3 * group + i) % 7]));
        }
    }
    RunAndJudge("50 runs, in groups", rows);
}

void CaseBadCommandLines() {
    std::vector<Row> rows;
    // The longest command line Windows accepts: 32 767 characters with the NUL.
    rows.push_back(Command("TessivarCommand " + std::string(32766 - 16, 'x')));
    rows.push_back(Command("TessivarCommand start " + std::string(32766 - 22, 'y'), "Tessivar_Now"));
    rows.back().withNext = true;  // the next one holds the same name
    // Unbalanced quotes: the splitter's rules decide the word.
    rows.push_back(Command("TessivarCommand \"start", "Tessivar_Now"));  // runs to the end
    rows.push_back(Command("TessivarCommand \"st\"art\""));            // "st", then art
    rows.push_back(Prompt("\"TessivarCommand start", ""));  // all of it is the name: prompts
    RunAndJudge("long lines and unbalanced quotes", rows);

    // Every byte inside and after "start": only the space separates, and
    // only the space and the quote leave the word "start".
    std::vector<Row> bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        char c = static_cast<char>(b);
        if (c != ' ' && c != '"') bytes.push_back(Command(std::string("TessivarCommand st") + c + "art"));
        bool start = c == ' ' || c == '"';
        bytes.push_back(Command(std::string("TessivarCommand start") + c, start ? "Tessivar_Now" : nullptr));
    }
    for (size_t at = 0; at < bytes.size(); at += 60) {
        if (failures > 0) {  // a program that waits would take half an hour more
            Report(false, "the case has failed: its remaining batches are not run");
            break;
        }
        std::vector<Row> batch(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 60));
        RunAndJudge("bytes inside and after start, " + std::to_string(at + 1) + " to " +
                        std::to_string(at + batch.size()),
                    batch);
    }
}

void CaseBadInput() {
    std::vector<Row> rows;
    rows.push_back(Prompt("TessivarCommand", std::string("st\0art\r\n", 8)));  // the word ends at the NUL
    rows.push_back(Prompt("TessivarCommand", std::string("\0start\n", 7)));    // an empty word
    rows.push_back(Prompt("TessivarCommand", std::string("start\0\r\n", 8), "Tessivar_Now"));
    // Standard handles that are invalid or null: no crash, no hang, no signal.
    for (HANDLE bad : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        Row row = Command("TessivarCommand");
        row.withInput = true;
        row.input.useStandard = true;
        row.input.standard = bad;
        rows.push_back(row);
    }
    RunAndJudge("NUL bytes and bad standard handles", rows);
}

// A first line of 16 and of 64 MiB through a pipe, read whole: each run
// lasts about as long as a twin that reads and keeps the same bytes, so a
// reader slower than linear falls behind its twin on the longer line.
void CaseLongLine() {
    std::vector<Row> rows;
    for (size_t mib : {16u, 64u}) {
        Row row = Prompt("TessivarCommand", "");
        row.input.pieces.assign(mib, std::string(1 << 20, 'x'));
        row.input.pieces.push_back("\r\n");
        rows.push_back(row);
    }
    RunAndJudge("first lines of 16 and 64 MiB", rows);
}

// Every launch of the case started, and the platform refused few of them at
// first: a refusal now and then is the platform's (spawn::Start), but a
// platform that refuses more than a small share would go unnoticed otherwise.
void CheckLaunches() {
    const launch::Tally& tally = launch::tally;
    int allowed = 1 + tally.launches / 50;
    char text[128];
    std::snprintf(text, sizeof text, "every launch of the case started (%d of %d did not)",
                  tally.failed, tally.launches);
    Report(tally.failed == 0, text);
    std::snprintf(text, sizeof text, "%d of %d launches needed a second try (at most %d may)",
                  tally.retried, tally.launches, allowed);
    Report(tally.retried <= allowed, text);
}

struct Case {
    const char* name;
    void (*run)();
};

const Case kCases[] = {
    {"commands", CaseCommands}, {"no-signal", CaseNoSignal}, {"event", CaseNameTakenByEvent},
    {"overlap", CaseOverlap},   {"prompt", CasePrompt},  {"many", CaseMany},
    {"bad-command-lines", CaseBadCommandLines}, {"bad-input", CaseBadInput},
    {"long-line", CaseLongLine},
};

std::string Environment(const char* name) {
    char value[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    observe::RequestMillisecondTimer();
    driver::Settings& settings = driver::settings;
    if (argc == 4 && std::strcmp(argv[1], "--emulated") == 0) {
        settings.emulated = true;
        --argc;
        ++argv;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : kCases) std::printf("%s\n", c.name);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: TessivarE2E [--emulated] <TessivarCommand.exe> <case>\n"
                     "       TessivarE2E --list\n");
        return 2;
    }
    settings.program = argv[1];
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    settings.twinFolder.assign(self, length);
    settings.twinFolder.erase(settings.twinFolder.find_last_of("\\/") + 1);
    settings.records = Environment("TESSIVAR_E2E_RECORDS");
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, argv[2]) != 0) continue;
        settings.caseName = c.name;
        std::string planted = Environment("TESSIVAR_E2E_REFUSE");
        if (!planted.empty()) {
            launch::plantedAlways = planted == "always";
            launch::plantedRefusals = std::atoi(planted.c_str());
            if (launch::plantedAlways) {
                std::printf("the harness itself refuses every try to launch, as the platform would\n");
            } else {
                std::printf("the harness itself refuses the first try of %d launches, as the "
                            "platform would\n", launch::plantedRefusals);
            }
        }
        c.run();
        CheckLaunches();
        std::printf("%s: %s\n", c.name, failures == 0 ? "passed" : "FAILED");
        return failures == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "unknown case %s\n", argv[2]);
    return 2;
}
