// The prompt against the fake platform: the help screen's bytes and calls,
// the console line rules, and the redirected reader replayed with every
// chunk size, read error and refused allocation that matters.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_help.h"
#include "fake_platform.h"
#include "fake_test.h"
#include "signal/signal.h"

namespace {

using Calls = std::vector<std::string>;

using expected::kHelpBytes;

class ConsoleTest : public FakeTest {
protected:

    // ReadLine as the prompt calls it, with the console's handles in place.
    static std::string ReadPromptLine() {
        console::OpenPromptConsole("t");
        fake::state().calls.clear();
        return console::ReadLine().c_str();
    }
};

TEST_F(ConsoleTest, PromptCallsInOrder) {
    fake::state().hasConsoleInput = true;
    fake::state().consoleInput = "active\r\n";
    EXPECT_STREQ(console::PromptForCommand().c_str(), "active");

    Calls expected = {"AllocConsole", "GetStdHandle input", "GetStdHandle output",
                      "SetConsoleTitleA Tessivar - Command Line Interface"};
    for (const char* line : console::kHelpScreen) {
        expected.push_back("WriteConsoleA " + std::string(line) + "\r\n");
        expected.push_back("FlushFileBuffers output");
    }
    expected.insert(expected.end(), {"SetConsoleMode input 7", "ReadConsoleA 4096", "FreeConsole"});
    EXPECT_EQ(fake::state().calls, expected);
    EXPECT_EQ(fake::state().output, kHelpBytes);
}

// The help screen's command lines are the signal table's words and meanings,
// in its order: "   " + the word padded to 13 + the meaning.
TEST_F(ConsoleTest, HelpScreenListsTheSignalTable) {
    std::vector<std::string> lines(std::begin(console::kHelpScreen), std::end(console::kHelpScreen));
    auto commands = std::find(lines.begin(), lines.end(), "Commands:");
    ASSERT_NE(commands, lines.end());
    std::vector<std::string> listed(commands + 1, lines.end() - 1);  // up to the closing blank
    std::vector<std::string> table;
    for (const signalling::SignalEntry& entry : signalling::kSignalTable) {
        std::string word = entry.command;
        table.push_back("   " + word + std::string(13 - word.size(), ' ') + entry.meaning);
    }
    EXPECT_EQ(listed, table);
    EXPECT_EQ(lines.back(), "");
}

TEST_F(ConsoleTest, OutputThatIsNoConsoleGetsTheSameBytesThroughWriteFile) {
    fake::state().consoleOutput = false;
    console::PromptForCommand();
    EXPECT_EQ(fake::state().output, kHelpBytes);
    EXPECT_EQ(std::count(fake::state().calls.begin(), fake::state().calls.end(),
                         "WriteConsoleA failed"),
              10);
}

TEST_F(ConsoleTest, LineWithoutMemoryIsSkippedAndTheScreenGoesOn) {
    console::OpenPromptConsole("t");
    fake::state().refuseAllocation = [](size_t bytes) { return bytes == 6; };  // "abc" + CR LF NUL
    console::PrintLine("abc");
    console::PrintLine("de");
    EXPECT_EQ(fake::state().output, "de\r\n");
}

TEST_F(ConsoleTest, ConsoleLineRules) {
    struct Row {
        std::string delivered;
        std::string line;
        const char* rule;
    };
    const Row rows[] = {
        {"start\r\n", "start", "CR LF is dropped"},
        {"\r\n", "", "Enter alone is the empty line"},
        {" Start \r\n", " Start ", "nothing else is trimmed or folded"},
        {"\x1a\r\n", "\x04", "Ctrl+Z alone is the end-of-input marker"},
        {"a\x1a\r\n", "a\x1a", "Ctrl+Z among other bytes stays"},
        {"\x1a", "\x04", "a lone Ctrl+Z delivered without line end"},
        {"st\rx", "st", "CR second to last: two bytes go, the last unexamined"},
        {"start\n", "start\n", "LF alone is no line end on the console"},
        {"x", "x", "one byte"},
        {std::string("sta\0rt\r\n", 8), "sta", "the word ends at a NUL"},
        {std::string(4096, 'x'), std::string(4096, 'x'), "a full buffer loses nothing"},
        {std::string(5000, 'y') + "\r\n", std::string(4096, 'y'), "beyond 4096 is never read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const CheckedRow fresh(*this);
        fake::state().hasConsoleInput = true;
        fake::state().consoleInput = row.delivered;
        EXPECT_EQ(ReadPromptLine(), row.line);
        EXPECT_EQ(fake::state().fileReads, 0);
    }
}

// A console read that returns nothing was cut short by Ctrl+C: the program
// reads again rather than act on an empty line and exit by itself, so the
// system's handling of the event decides how it ends (or, where the event is
// ignored, the prompt goes on).
TEST_F(ConsoleTest, AConsoleReadCutShortIsReadAgain) {
    fake::state().hasConsoleInput = true;
    fake::state().cutShortReads = 2;
    fake::state().consoleInput = "start\r\n";
    EXPECT_EQ(ReadPromptLine(), "start");
    int reads = 0;
    for (const std::string& call : fake::state().calls) reads += call.rfind("ReadConsoleA", 0) == 0;
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(fake::state().fileReads, 0);
}

struct Redirected {
    std::string input;
    fake::ReadResult end;  // what reads give once the input is used up
    std::string line;
    const char* rule;
};

const fake::ReadResult kEndOfFile{};
const fake::ReadResult kBrokenPipe{"", false, 109};
const fake::ReadResult kOtherError{"", false, 5};

const Redirected kRedirected[] = {
    {"start\r\n", kEndOfFile, "start", "CR LF"},
    {"start\n", kEndOfFile, "start", "LF alone"},
    {"start\r", kEndOfFile, "start", "CR alone"},
    {"start", kEndOfFile, "start", "the last line without a line end"},
    {"start", kBrokenPipe, "start", "the writer closed the pipe"},
    {"start", kOtherError, "start", "another error keeps what was read"},
    {"active\r\nstart\r\n", kEndOfFile, "active", "only the first line is used"},
    {"\r\nstart\r\n", kEndOfFile, "", "an empty first line"},
    {"\nstart", kEndOfFile, "", "an empty first line ended by LF"},
    {"", kEndOfFile, "\x04", "zero bytes give the end-of-input marker"},
    {"", kBrokenPipe, "\x04", "a pipe closed before writing gives the marker"},
    {"", kOtherError, "", "unreadable input gives the empty line"},
    {std::string("sta\0rt\n", 7), kEndOfFile, "sta", "the word ends at a NUL"},
    {" Start \n", kEndOfFile, " Start ", "no trimming, no folding"},
    {"\x1a\n", kEndOfFile, "\x1a", "Ctrl+Z has no meaning in redirected input"},
};

// Every row, replayed with reads of every size from one byte up to the
// whole input: the line must not depend on how the bytes arrive.
TEST_F(ConsoleTest, RedirectedLineDoesNotDependOnChunkSize) {
    for (const Redirected& row : kRedirected) {
        for (size_t chunk = 1; chunk <= row.input.size() + 1; ++chunk) {
            SCOPED_TRACE(std::string(row.rule) + ", chunk " + std::to_string(chunk));
            const CheckedRow fresh(*this);
            fake::state().pieces = fake::Chunked(row.input, chunk);
            fake::state().end = row.end;
            EXPECT_EQ(ReadPromptLine(), row.line);
        }
    }
}

TEST_F(ConsoleTest, StopsReadingAtTheFirstLineEnd) {
    fake::state().pieces = {{"st"}, {"art"}, {"\r"}, {"\nmore"}};
    EXPECT_EQ(ReadPromptLine(), "start");
    EXPECT_EQ(fake::state().fileReads, 3) << "nothing is read after the CR";
    EXPECT_EQ(fake::state().calls, (Calls{"SetConsoleMode input 7", "ReadConsoleA 4096"}));
}

TEST_F(ConsoleTest, LongFirstLinesComeBackWhole) {
    for (size_t length : {4095u, 4096u, 4097u, 3u * 4096u + 100u, 6u << 20}) {
        SCOPED_TRACE(length);
        const CheckedRow fresh(*this);
        std::string line(length, 'q');
        for (size_t i = 0; i < length; i += 1000) {
            line[i] = static_cast<char>('a' + i / 1000 % 26);
        }
        fake::state().pieces = fake::Chunked(line + "\r\nnext", 1000);
        EXPECT_EQ(ReadPromptLine(), line);
    }
}

// A huge line costs linear time: the buffer grows geometrically, never to
// less than the bytes held plus 4096, and no read gets less than 512 bytes.
TEST_F(ConsoleTest, GrowsGeometricallyWithRoomForEveryRead) {
    fake::state().pieces = fake::Chunked(std::string(6 << 20, 'z') + "\n", 3000);
    ReadPromptLine();
    const std::vector<uint32_t>& asks = fake::state().readRequests;
    ASSERT_FALSE(asks.empty());
    EXPECT_EQ(asks.front(), 4096u);
    EXPECT_GE(*std::min_element(asks.begin(), asks.end()), 512u);
    EXPECT_LT(fake::state().allocations, 20u) << "one allocation per doubling";
}

TEST_F(ConsoleTest, RefusedAllocations) {
    // No buffer at all: the empty line, and nothing is read.
    fake::state().pieces = {{"start\n"}};
    fake::state().refuseAllocation = [](size_t) { return true; };
    EXPECT_EQ(ReadPromptLine(), "");
    EXPECT_EQ(fake::state().fileReads, 0);

    // No room to grow: the line is what was held.
    ExpectNoLeak();
    const CheckedRow noRoom(*this);
    std::string held(4000, 'h');
    fake::state().pieces = {{held}, {"more\n"}};
    fake::state().refuseAllocation = [](size_t bytes) { return bytes > 4097; };
    EXPECT_EQ(ReadPromptLine(), held);
    EXPECT_EQ(fake::state().fileReads, 1);
}

}  // namespace
