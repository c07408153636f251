// The record reader on any text: it refuses what is no record with the line
// that is wrong, and what it reads it writes back so that reading that again
// gives the same record (the judge's fixtures go through both).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "judge/judge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    judge::Record record;
    std::string error;
    if (!judge::Parse(text, record, &error)) {
        if (error.rfind("line ", 0) != 0) std::abort();  // every refusal names its line
        return 0;
    }
    const std::string written = judge::Format(record);
    judge::Record again;
    if (!judge::Parse(written, again, &error)) std::abort();
    if (judge::Format(again) != written) std::abort();
    return 0;
}
