// Splitting the process's command line. The rule is the program's own: only
// the space separates, a backslash escapes nothing, and a token that opens
// with a double quote ends at the next double quote. The line is scanned
// afresh on every call; nothing is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace cmdline {

// One token: where its stretch begins and how many bytes it spans. A quoted
// token's stretch lies between its quotes; a plain token's includes any quotes.
struct Token {
    const char* begin;
    size_t length;
};

// Finds the token at or after `cursor` and moves `cursor` past it; false at
// the end of the line.
bool NextToken(const char*& cursor, Token& token);

// Arguments after the program name in `line`. A line with no token at all
// counts as holding none. Allocates nothing.
int32_t CountArguments(const char* line);
// Argument `index` (from 0) without its double quotes, or "" when there is
// none. Empty as well when memory for the copy cannot be had.
os::Bytes ReadArgument(const char* line, int32_t index);

// The same, over the process's own command line.
int32_t CountArguments();
os::Bytes ReadArgument(int32_t index);

}  // namespace cmdline
