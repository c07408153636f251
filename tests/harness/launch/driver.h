// The end-to-end driver: launches a batch of runs, each with its twin beside
// it, and records what happened for the judge. It judges nothing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "judge/judge.h"
#include "launch/launcher.h"

namespace driver {

// When a run is resumed. By default once the pair before it (the run and its
// twin) has ended: on an emulated machine a hundred programs started at one
// moment take half a minute, which of them gets the CPU first decides
// seconds of each one's time, and a hold beside others starting ends seconds
// late.
enum class Start {
    AfterPrevious,
    // Together with the run before: runs whose holds must overlap, so that
    // whichever comes to the name second finds it held.
    WithPrevious,
    // Once the twin of the run before holds its name: a run to start beside
    // a hold.
    OncePreviousHolds,
};

// One run of a case: what to run, what a right program does with it, and how
// to start it.
struct Row {
    judge::Expected expected;
    // Standard handles as this says, and the run prompts; without it the run
    // inherits none.
    std::optional<launch::Input> input;
    Start start = Start::AfterPrevious;
};

struct Settings {
    std::string program;     // the exe under test, a Windows path
    std::string twinFolder;  // where Twin*.exe are, with a trailing separator
    bool emulated = false;   // only the hang guard depends on it
    std::string records;     // when set, each batch's record is written there
    std::string caseName;    // for the records' file names
};

// Every launch of a case, for its account of them.
struct Launches {
    int asked = 0;    // CreateProcess calls that were asked for
    int retried = 0;  // of them, refused by the platform at first and started later
    int failed = 0;   // not started at all
    launch::PlantedRefusals planted;
    int batches = 0;  // batches run so far, for the records' file names
};

// Creates every run and its twin suspended, then resumes them in one loop,
// each run with its twin, each as its row's `start` says, waits for all of
// them and returns the record: starts, ends (as the system noted them), exit
// codes, output, and the poller's sightings of the Tessivar_* names and of
// each holding twin's own name, with its stalls.
judge::Record RunBatch(const Settings& settings, Launches& launches, const std::string& label,
                  const std::vector<Row>& rows);

// The name a twin that holds holds, for its process id: the poller tells the
// twins' holds apart by it. (tests/harness/twins/twin.h makes the same name.)
std::string TwinName(DWORD processId);

}  // namespace driver
