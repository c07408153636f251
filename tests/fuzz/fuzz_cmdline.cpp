// The splitter against a deliberately plain reference: for any command line,
// the count and every argument must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "fake_platform.h"

namespace {

// The rule, written for clarity, not speed: only the space separates; a token
// that opens with a quote ends at the next quote; in any other token quotes
// toggle a stretch in which spaces are text, and are themselves dropped.
std::vector<std::string> ReferenceSplit(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && line[i] == ' ') ++i;
        if (i == n) break;
        std::string token;
        if (line[i] == '"') {
            for (++i; i < n && line[i] != '"'; ++i) token += line[i];
            if (i < n) ++i;  // the closing quote; whatever follows starts a new token
        } else {
            bool quoted = false;
            for (; i < n && (quoted || line[i] != ' '); ++i) {
                if (line[i] == '"') {
                    quoted = !quoted;
                } else {
                    token += line[i];
                }
            }
        }
        tokens.push_back(token);
    }
    if (!tokens.empty()) tokens.erase(tokens.begin());  // the program name
    return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fake::reset();
    // A command line ends at its first NUL.
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> expected = ReferenceSplit(line);

    int32_t count = cmdline::CountArguments(line.c_str());
    if (count != static_cast<int32_t>(expected.size())) std::abort();
    // Each read scans the line afresh, so reading every argument of a line
    // with thousands of them is quadratic: check the first and last 32.
    for (int32_t i = 0; i <= count; i = (i == 31 && count > 64) ? count - 32 : i + 1) {
        os::Bytes argument = cmdline::ReadArgument(line.c_str(), i);
        const std::string want = i < count ? expected[i] : std::string();
        if (want != argument.c_str()) std::abort();
    }
    if (!fake::state().liveBlocks.empty()) std::abort();  // every argument was freed
    return 0;
}
