/*
 * Checks how cmdline splits the command line of a process into arguments, against a table of lines
 * and the arguments each must give. Each test puts a line into the fake platform's state and calls
 * CountArguments and ReadArgument, which fetch it from there. The same state counts allocations,
 * logs platform calls and can refuse memory, so the tests pin down the cost and the failure
 * behaviour as well as the text. The line has to be set before the first call that reads it.
 */
#include "cmdline/cmdline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_test.h"

namespace {

struct SplitRow {
    // The whole command line, program name included.
    std::string line;
    // The program name is left out, so index 0 is the first token after it. An empty list means a
    // count of 0, while a list holding one empty string means a count of 1.
    std::vector<std::string> arguments;  // every argument, in order
    const char* rule;
};

// Grouped by the rule each row shows. The program's own rule: only the space
// separates, backslashes are plain text, a quoted token ends at its quote.
const SplitRow kSplitRows[] = {
    // Program name only, and blanks around tokens.
    {"TessivarCommand", {}, "only the program name"},
    {"TessivarCommand   ", {}, "trailing spaces make no argument"},
    {"   TessivarCommand    start   ", {"start"}, "a run of spaces separates once"},
    {"", {}, "no token at all counts as no argument"},
    {"     ", {}, "spaces only count as no argument"},
    // Plain arguments.
    {"TessivarCommand inactive", {"inactive"}, "one argument"},
    {"TessivarCommand inactive extra", {"inactive", "extra"}, "two arguments"},
    {"TessivarCommand START", {"START"}, "no change of case"},
    // Tabs are text.
    {"TessivarCommand\tinactive", {}, "the tab does not separate"},
    {"TessivarCommand inactive\t", {"inactive\t"}, "the tab is ordinary text"},
    // The program name.
    {"\"C:\\Program Files\\TessivarCommand.exe\" active", {"active"},
     "a quoted program name may hold spaces"},
    {"C:\\Program Files\\TessivarCommand.exe active", {"Files\\TessivarCommand.exe", "active"},
     "an unquoted program name ends at its first space"},
    {"\"TessivarCommand\"start", {"start"}, "text right after a quoted name is argument 0"},
    {"\"TessivarCommand start", {}, "an unclosed quote makes the whole line the name"},
    // Quotes inside plain tokens.
    {"TessivarCommand in\"act\"ive", {"inactive"}, "quotes inside a plain token are dropped"},
    {"TessivarCommand ab\"c d\"e", {"abc de"}, "a quoted stretch holds the space"},
    {"TessivarCommand ab\"c d", {"abc d"}, "an unclosed stretch runs to the end"},
    // Quoted tokens.
    {"TessivarCommand \"inactive\"", {"inactive"}, "a quoted argument"},
    {"TessivarCommand \"ab\"cd", {"ab", "cd"}, "a quoted token ends at its closing quote"},
    {"TessivarCommand \"ab\"\"cd\"", {"ab", "cd"}, "two quoted tokens back to back"},
    {"TessivarCommand \"\"", {""}, "an empty quoted token is an argument"},
    {"TessivarCommand \"\" start", {"", "start"}, "an empty argument before another"},
    {"TessivarCommand \"in active", {"in active"}, "an unclosed quote runs to the end"},
    {"TessivarCommand \"", {""}, "a lone quote at the end is an empty argument"},
    {"TessivarCommand \"\"\"", {"", ""}, "three quotes make two empty arguments"},
    {"TessivarCommand \" start \"", {" start "}, "spaces inside quotes stay"},
    // Backslashes escape nothing.
    {"TessivarCommand \\\"start\\\"", {"\\start\\"}, "the backslash escapes nothing"},
    // High and control bytes are text.
    {"TessivarCommand \x01\x7f\x80\xff", {"\x01\x7f\x80\xff"}, "bytes pass unchanged"},
};

class CommandLineTest : public FakeTest {
protected:
};

TEST_F(CommandLineTest, SplitsEveryRowAsTheRuleSays) {
    for (const SplitRow& row : kSplitRows) {
        SCOPED_TRACE(std::string("row \"") + row.rule + "\": [" + row.line + "]");
        const CheckedRow fresh(*this);
        fake::state().commandLine = row.line;
        // A wrong count ends the whole test here, so later rows do not run; a wrong argument below
        // is reported and the loop goes on.
        ASSERT_EQ(cmdline::CountArguments(), static_cast<int32_t>(row.arguments.size()));
        for (size_t i = 0; i < row.arguments.size(); ++i) {
            EXPECT_EQ(cmdline::ReadArgument(static_cast<int32_t>(i)).c_str(), row.arguments[i])
                << "argument " << i;
        }
        // Reading past the end gives the same empty string as a real empty argument, so only the
        // count tells the two apart.
        EXPECT_STREQ(cmdline::ReadArgument(static_cast<int32_t>(row.arguments.size())).c_str(), "")
            << "one past the last argument";
    }
}

// Seven reads and one count make the eight platform calls expected at the end, so a call added or
// removed here changes that number. Indexes out of range count too: they also fetch the line.
TEST_F(CommandLineTest, ReadsAnyIndexAfreshOnEveryCall) {
    fake::state().commandLine = "TessivarCommand a b c";
    EXPECT_STREQ(cmdline::ReadArgument(0).c_str(), "a");
    EXPECT_STREQ(cmdline::ReadArgument(1).c_str(), "b");
    EXPECT_STREQ(cmdline::ReadArgument(2).c_str(), "c");
    EXPECT_STREQ(cmdline::ReadArgument(3).c_str(), "");
    EXPECT_STREQ(cmdline::ReadArgument(5).c_str(), "");
    EXPECT_STREQ(cmdline::ReadArgument(-1).c_str(), "") << "no index names the program";
    // Going back to index 0 after higher and invalid ones shows that no position is carried from
    // call to call.
    EXPECT_STREQ(cmdline::ReadArgument(0).c_str(), "a");
    EXPECT_EQ(cmdline::CountArguments(), 3);
    // Every call reads the command line again; nothing is kept in between.
    EXPECT_EQ(std::count(fake::state().calls.begin(), fake::state().calls.end(), "GetCommandLineA"),
              8);
}

TEST_F(CommandLineTest, CountingAllocatesNothingAndReadingAllocatesOnce) {
    fake::state().commandLine = "TessivarCommand \"a b\" c\"d\"e f";
    cmdline::CountArguments();
    EXPECT_EQ(fake::state().allocations, 0u);
    // Argument 1 is written c"d"e, five characters, but its text is cde: three bytes and the
    // terminator make 4. A buffer sized from the raw token would ask for 6, be refused and read as
    // empty.
    fake::state().refuseAllocation = [](size_t bytes) { return bytes != 4; };
    EXPECT_STREQ(cmdline::ReadArgument(1).c_str(), "cde") << "exactly length + 1 bytes requested";
    // The count above added nothing, so this one allocation belongs to the read.
    EXPECT_EQ(fake::state().allocations, 1u);
}

TEST_F(CommandLineTest, ArgumentWithoutMemoryIsEmpty) {
    fake::state().commandLine = "TessivarCommand start";
    fake::state().refuseAllocation = [](size_t) { return true; };
    // A refused allocation must still give a readable empty string, since EXPECT_STREQ does not
    // accept a null pointer as equal to "".
    EXPECT_STREQ(cmdline::ReadArgument(0).c_str(), "");
}

}  // namespace
