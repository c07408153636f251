// The few byte-string helpers the program needs, without a C runtime.
#pragma once

#include <cstddef>

namespace text {

constexpr size_t Length(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

// Whole-string, byte-for-byte equality: same length, same bytes, no folding.
constexpr bool Equal(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

inline void Copy(char* to, const char* from, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        to[i] = from[i];
    }
}

}  // namespace text
