// The line reader fed by a fuzzer-chosen sequence of reads: chunks of bytes,
// the end of a file, a broken pipe, other read errors, console reads cut
// short by Ctrl+C, and refused allocations; checked against a plain reference
// of the first line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "fake_platform.h"

namespace {

// Turns the fuzzer's bytes into a script of reads.
struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

enum class End { File, BrokenPipe, OtherError };

fake::ReadResult EndResult(End end) {
    switch (end) {
        case End::File: return {};
        case End::BrokenPipe: return {"", false, os::kErrorBrokenPipe};
        case End::OtherError: return {"", false, 5};
    }
    return {};
}

// The first line as the rules define it, from the reads in order: the bytes
// up to the first CR or LF; at the end of input, what was read, or the
// end-of-input marker if nothing was; after another error, what was read.
std::string ReferenceLine(const std::deque<fake::ReadResult>& reads, End end) {
    std::string held;
    for (const fake::ReadResult& read : reads) {
        if (!read.ok) {
            return read.error == os::kErrorBrokenPipe && held.empty() ? "\x04" : held;
        }
        if (read.bytes.empty()) {
            return held.empty() ? "\x04" : held;
        }
        size_t lineEnd = read.bytes.find_first_of("\r\n");
        if (lineEnd != std::string::npos) return held + read.bytes.substr(0, lineEnd);
        held += read.bytes;
    }
    if (end == End::OtherError) return held;
    return held.empty() ? "\x04" : held;
}

// The console path: one delivery, CR LF dropped, Ctrl+Z alone is the marker.
std::string ReferenceConsoleLine(std::string delivered) {
    delivered = delivered.substr(0, console::kReadSize);
    size_t n = delivered.size();
    if (n >= 2 && delivered[n - 2] == '\r') delivered.resize(n - 2);
    if (delivered == "\x1a") delivered = "\x04";
    return delivered;
}

std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fake::reset();
    Script script{data, size};
    uint8_t flags = script.next();
    fake::Platform& platform = fake::state();

    // Refuse every allocation above a chosen size, or none.
    static constexpr size_t kLimits[] = {SIZE_MAX, 4096, 8192, 9000, 20000, 70000};
    size_t limit = kLimits[(flags >> 1) % 6];
    platform.refuseAllocation = [limit](size_t bytes) { return bytes > limit; };

    End end = static_cast<End>((flags >> 4) % 3);
    std::string expected;
    if (flags & 1) {
        std::string delivered;
        while (!script.empty()) delivered += static_cast<char>(script.next());
        // A console read waits for a line; it returns nothing only when
        // Ctrl+C cuts it short, and the reader then reads again.
        if (delivered.empty()) return 0;
        platform.hasConsoleInput = true;
        platform.consoleInput = delivered;
        platform.cutShortReads = flags >> 6;
        expected = ReferenceConsoleLine(delivered);
    } else {
        std::deque<fake::ReadResult> reads;
        // Enough for several rounds of growth, little enough to stay fast.
        constexpr size_t kLongBytesCap = 96 * 1024;
        size_t longBytes = 0;
        while (!script.empty()) {
            uint8_t op = script.next();
            switch (op % 8) {
                case 5: reads.push_back({}); break;
                case 6: reads.push_back({"", false, os::kErrorBrokenPipe}); break;
                case 7: reads.push_back({"", false, 997}); break;
                case 4: {  // a long run of one byte, to make the buffer grow
                    size_t length = (script.next() % 16 + 1u) * 1024u;
                    char byte = static_cast<char>(script.next());
                    if (longBytes + length <= kLongBytesCap) {
                        longBytes += length;
                        reads.push_back({std::string(length, byte)});
                    }
                    break;
                }
                default: {
                    size_t length = 1 + script.next() % 64;
                    std::string bytes;
                    for (size_t i = 0; i < length && !script.empty(); ++i) {
                        bytes += static_cast<char>(script.next());
                    }
                    if (!bytes.empty()) reads.push_back({bytes});
                }
            }
        }
        expected = ReferenceLine(reads, end);
        platform.pieces = reads;
        platform.end = EndResult(end);
    }

    console::OpenPromptConsole("fuzz");
    std::string line;
    {
        os::Bytes word = console::ReadLine();
        line = word.c_str();
    }
    if (!platform.liveBlocks.empty()) std::abort();  // the buffer was freed
    if (limit < console::kReadSize + 1) {
        // No buffer at all: the empty line.
        if (!line.empty()) std::abort();
        return 0;
    }
    expected = UpToNul(expected);
    if (limit == SIZE_MAX) {
        if (line != expected) std::abort();
    } else if (expected.compare(0, line.size(), line) != 0 && line != "\x04") {
        // Growth refused: the line is what was held then, a prefix of the line.
        std::abort();
    }
    return 0;
}
