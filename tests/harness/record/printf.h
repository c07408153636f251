// printf into a std::string, for the judge's verdicts and the record's
// text, with the compiler checking each format against its arguments.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace judge {

#ifdef __MINGW_PRINTF_FORMAT
#define JUDGE_PRINTF __MINGW_PRINTF_FORMAT
#else
#define JUDGE_PRINTF printf
#endif
#define JUDGE_FORMAT(at) __attribute__((format(JUDGE_PRINTF, at, at + 1)))

inline std::string VPrintf(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

inline std::string Printf(const char* format, ...) JUDGE_FORMAT(1);
inline std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VPrintf(format, args);
    va_end(args);
    return text;
}

}  // namespace judge
