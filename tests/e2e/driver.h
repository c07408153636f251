// The end-to-end driver: launches a batch of runs, each with its twin beside
// it, and records what happened for the judge. It judges nothing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "judge.h"
#include "launch.h"

namespace driver {

// One run of a case: what to run, what a right program does with it, and how
// to start it.
struct Row {
    judge::Expected expected;
    launch::Input input;
    bool withInput = false;  // standard handles as `input` says; the run prompts
    // The next run is resumed with this one (runs whose holds must overlap:
    // whichever comes to the name second finds it held), or once this one's
    // twin holds its name (runs to start beside a hold), rather than once
    // this run and its twin have ended.
    bool withNext = false;
    bool besideNext = false;
};

struct Settings {
    std::string program;     // the exe under test, a Windows path
    std::string twinFolder;  // where Twin*.exe are, with a trailing separator
    bool emulated = false;   // only the hang guard depends on it
    std::string records;     // when set, each batch's record is written there
    std::string caseName;    // for the records' file names
};
inline Settings settings;

// Creates every run and its twin suspended, then resumes them in one loop,
// each run with its twin, each pair once the pair before has ended (or as
// the row before says), waits for all of them and returns the record: starts, ends (as the system
// noted them), exit codes, output, and the poller's sightings of the
// Tessivar_* names and of each holding twin's own name, with its gaps.
judge::Record Run(const std::string& label, const std::vector<Row>& rows);

// A row that runs `commandLine` and, when `name` is given, must hold it.
Row Command(std::string commandLine, const char* name = nullptr);
// A row whose standard handles are pipes: `typed` is written to its input,
// which is then closed. The run prompts, and shows the help screen.
Row Prompt(std::string commandLine, std::string typed, const char* name = nullptr);

}  // namespace driver
