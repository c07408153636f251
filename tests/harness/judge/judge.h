// The end-to-end judge: turns the record of a batch of runs into verdicts.
// Pure and portable: the Windows harness judges what it just recorded, and the
// native unit tests judge recorded runs kept as fixtures.
//
// Every run under test has a twin started beside it, a bare program with the
// program's resources that does only what a right run must: exit, or hold a
// mutex of its own for the hold time, after allocating a console when the run
// prompts. A run is judged by its excess (how much longer it lasted than its
// twin), which holds however slow the machine is; its holds are judged
// against the hold time and its twin's hold as the poller saw them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record/record.h"

namespace judge {

// Every limit, in one place. Each one the judge uses is a base from here plus
// what the record says about the same moments (the stalls that overlap them,
// the clocks' uncertainty), and has a ceiling: a limit beyond it could no
// longer tell a right program from a wrong one, so the check fails as
// "cannot judge".
struct Limits {
    double holdMs = signals::kHoldMs;
    // A sleeper wakes this late, or a timer of the default resolution this
    // early: the hold's own tolerance.
    double holdSlackMs = 25;
    // How much longer or shorter than its twin a run may last: half a hold,
    // the midpoint between a right run and one that waited for a hold, held
    // twice or did not hold, which are a whole hold off. Twins start side
    // by side and do the same, but on an emulated machine two right
    // programs' start-ups differ by a second and more.
    double excessMs = 2000;
    // The poller's stall that overlaps a run tells how long the machine may
    // have kept it from running; beyond this the midpoint no longer tells
    // right from wrong.
    double stallCeilingMs = 1000;
    // A hold may exceed the twin's by at most the hold slack and the stalls
    // around it; beyond this a 4.5 s hold could pass.
    double holdCeilingMs = 400;

    // The poller asks for a look every millisecond; a gap of more than this
    // between two looks is recorded as a stall.
    double pollStallMs = signals::kPollStallMs;
    // The platform now and then refuses to start a process, and a launch is
    // tried again; more refusals than one in this many launches (plus one)
    // would hide a platform that refuses too often.
    int launchesPerRefusal = 50;

    // A hold shorter than this was cut short.
    double ShortestHold() const { return holdMs - holdSlackMs; }
    int RefusalsAllowed(int launches) const { return 1 + launches / launchesPerRefusal; }
};

enum class Kind { Pass, Fail, CannotJudge };

struct Verdict {
    Kind kind;
    std::string text;
};

// The verdicts of a batch, rule by rule: exit codes, timing against the
// twins, then for each name that runs hold its appearances, their coverage of
// each hold and their bounds, then names no run holds, the help screen, and
// what the console driver saw of the consoles.
std::vector<Verdict> Judge(const Record& record, const Limits& limits = {});

// The record with only the poller's stalls that its verdicts read: what a
// kept record needs, where the poller may note thousands of short stalls
// no verdict looks at. Judged with the same limits, it gives the same
// verdicts.
Record TrimmedForKeeping(const Record& record, const Limits& limits = {});

// A verdict as one report line. The marks are stable: scripts/faults and the
// case scripts count lines by them.
inline constexpr const char* kPassMark = "ok      ";
inline constexpr const char* kFailMark = "FAILED  ";
inline constexpr const char* kCannotJudgeMark = "FAILED  cannot judge: ";
std::string Line(const Verdict& verdict);

// The text a console shows for typed keys: Backspace takes back the last
// character, Ctrl+Z shows as ^Z.
std::string EchoOf(std::string_view typed);

// The longest part of a stall that lies inside [from, to].
double StallWithin(const std::vector<Stall>& stalls, double from, double to);

}  // namespace judge
