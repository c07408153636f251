// Judges recorded batches again, natively: judge_records <file.rec>...
// For working on the judge against real runs (TESSIVAR_E2E_RECORDS keeps
// them). Exits with 1 when a verdict did not pass.
#include <cstdio>

#include "judge/judge.h"

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        judge::Record record;
        std::string error;
        if (!judge::Load(argv[i], record, &error)) {
            std::printf("%s%s: %s\n", judge::kFailMark, argv[i], error.c_str());
            failed = 1;
            continue;
        }
        for (const judge::Verdict& v : judge::Judge(record)) {
            std::printf("%s\n", judge::Line(v).c_str());
            failed |= v.kind != judge::Kind::Pass;
        }
    }
    return failed;
}
