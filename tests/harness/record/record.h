// What the end-to-end driver records of a batch of runs, and the record as
// text: what was run, what a right program does with it, and what happened,
// so that a recorded batch can be judged again, here or natively, and kept
// as a fixture. Pure and portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signals.h"
#include "timeline.h"

namespace judge {

using signals::kNameCount;
using signals::kNames;
enum : int { kNoName = -1, kInactive = 0, kActive = 1, kNow = 2 };
int NameIndex(std::string_view name);  // -1 for none

using timeline::Interval;
using timeline::State;
using timeline::Overlaps;
using timeline::Stall;

// How a line typed at the program's own console is finished: Enter, Ctrl+C,
// or the console window closed.
enum class Finish { Enter, CtrlC, Close };

// What was run and what a right program does with it (a row of a case)...
struct Expected {
    std::string commandLine;
    int nameIndex = -1;     // the name it must hold (index into kNames), or -1
    uint32_t code = 0;      // its exit code
    bool lastsHold = false;  // it lasts a hold, with or without the name
    // It prompts (a console, the help screen, one line read), and so does
    // its twin: decided here, once, by the row.
    bool prompts = false;
    bool helpScreen = false;     // its output, seen by the harness, is the help screen byte for byte
    bool printsNothing = false;  // its output, seen by the harness, is empty: it did not prompt
    // Typed at the console the program opens, as a person would: `typed`
    // (characters, with \b for Backspace and \x1A for Ctrl+Z), then `finish`.
    bool atConsole = false;
    std::string typed;
    Finish finish = Finish::Enter;
    // The system ends the run (Ctrl+C, the window closed): its exit code is
    // the one the system gives its twin, a bare program treated the same.
    bool systemCode = false;
    // Its standard input is a pipe the harness writes, and what it reads of
    // it is measured: at least `mustRead` bytes (its whole first line, its
    // end included, or all of it where no line ends), and at most `mayRead`
    // (kAnyAmount: no bound; the pieces paced, the piece that holds that end).
    bool piped = false;
    uint32_t mustRead = 0;
    uint32_t mayRead = kAnyAmount;
    static constexpr uint32_t kAnyAmount = 0xFFFFFFFFu;
};

// What the console driver saw of a program's console. Times on the harness's
// clock.
struct Console {
    bool attached = false;     // the program opened a console and the driver found it
    std::string title;
    std::vector<std::string> screen;  // its lines once the prompt was waiting, trailing spaces cut
    uint32_t mode = 0;         // the input mode then
    bool window = false;       // the console has a window on the desktop
    bool echoSeen = false;     // the typing's echo is on the screen, not scrolled away
    std::string echo;          // what the screen shows of the typing, before the finish
    bool finished = false;     // the finish was given (a window is needed to close)
    double finishedAt = 0;     // when
    // The last look at the console's processes that still found the program
    // there, and the first that did not (0: none).
    double lastThere = 0, firstGone = 0;
};

// ...and what happened. All times in ms on the harness's clock; starts are
// when the run was resumed (at the console: when the line was finished),
// ends when the system noted its exit.
struct Run {
    Expected expected;
    bool exited = false;
    uint32_t code = 0;
    double started = 0, ended = 0;
    double stopped = 0;  // one that did not end by itself: when the harness stopped it
    std::string output;
    Console console;
    // Of a piped input: whether the harness could tell what it read, and
    // how many bytes (those written to the pipe less those left in it).
    bool consumedKnown = false;
    uint32_t consumed = 0;
    bool twinExited = false;
    uint32_t twinCode = 0;
    double twinStarted = 0, twinEnded = 0;
    std::vector<Interval> twinHolds;  // its own name, for a twin that holds
    double Elapsed() const { return ended - started; }
    double Excess() const { return Elapsed() - (twinEnded - twinStarted); }
};

struct Record {
    std::string label;
    std::vector<Run> runs;
    std::vector<Interval> seen[kNameCount];
    std::vector<Stall> stalls;
    double clockSlackMs = 0;  // how far off a recorded end may be
};

// The record as text and back: one line per batch, run, sighting and stall,
// each a kind and then name=value fields, so that a recorded run can be kept
// as a fixture. Bytes outside the printable ASCII range, the space and the
// backslash are written \xHH.
std::string Format(const Record& record);
bool Parse(std::string_view text, Record& record, std::string* error = nullptr);
bool Load(const std::string& path, Record& record, std::string* error = nullptr);  // a file

// The record's words, which verdicts use too: bytes as the record writes
// them, and the names of a peer's finding and of a finish.
std::string Escape(std::string_view bytes);
const char* StateName(State state);
const char* FinishName(Finish finish);

}  // namespace judge
