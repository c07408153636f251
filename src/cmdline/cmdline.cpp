#include "cmdline/cmdline.h"

namespace cmdline {

namespace {
constexpr char kSpace = ' ';
constexpr char kQuote = '"';
}  // namespace

bool NextToken(const char*& cursor, Token& token) {
    const char* p = cursor;
    while (*p == kSpace) {
        ++p;
    }
    if (*p == '\0') {
        cursor = p;
        return false;
    }
    if (*p == kQuote) {
        // A quoted token ends at its closing quote; whatever follows that
        // quote, blank or not, belongs to the next token.
        const char* begin = ++p;
        while (*p != '\0' && *p != kQuote) {
            ++p;
        }
        token = {begin, static_cast<size_t>(p - begin)};
        cursor = (*p == kQuote) ? p + 1 : p;
        return true;
    }
    const char* begin = p;
    bool quoted = false;
    while (*p != '\0' && (quoted || *p != kSpace)) {
        if (*p == kQuote) {
            quoted = !quoted;
        }
        ++p;
    }
    token = {begin, static_cast<size_t>(p - begin)};
    cursor = (*p == kSpace) ? p + 1 : p;
    return true;
}

int32_t CountArguments(const char* line) {
    int32_t tokens = 0;
    Token token;
    while (NextToken(line, token)) {
        ++tokens;
    }
    // The first token is the program name. A line without one holds no
    // arguments either, so it behaves like a start without arguments.
    return tokens > 0 ? tokens - 1 : 0;
}

os::Bytes ReadArgument(const char* line, int32_t index) {
    Token token;
    if (index < 0 || !NextToken(line, token)) {
        return {};
    }
    for (int32_t i = 0; i <= index; ++i) {
        if (!NextToken(line, token)) {
            return {};
        }
    }
    size_t length = 0;
    for (size_t i = 0; i < token.length; ++i) {
        length += token.begin[i] != kQuote;
    }
    char* text = static_cast<char*>(os::HeapAlloc(length + 1));
    if (text == nullptr) {
        return {};
    }
    char* out = text;
    for (size_t i = 0; i < token.length; ++i) {
        if (token.begin[i] != kQuote) {
            *out++ = token.begin[i];
        }
    }
    *out = '\0';
    return os::Bytes(text);
}

int32_t CountArguments() { return CountArguments(os::GetCommandLineA()); }

os::Bytes ReadArgument(int32_t index) { return ReadArgument(os::GetCommandLineA(), index); }

}  // namespace cmdline
