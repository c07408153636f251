// Judges recorded batches again, natively: judge_records <file.rec>...
// For working on the judge against real runs (TESSIVAR_E2E_RECORDS keeps
// them). Exits with 1 when a verdict did not pass.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "judge.h"

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i]);
        std::stringstream text;
        text << file.rdbuf();
        judge::Record record;
        std::string error;
        if (!judge::Parse(text.str(), record, &error)) {
            std::printf("FAILED  %s: %s\n", argv[i], error.c_str());
            failed = 1;
            continue;
        }
        for (const judge::Verdict& v : judge::Judge(record)) {
            const char* mark = v.kind == judge::Kind::Pass ? "ok      "
                               : v.kind == judge::Kind::Fail ? "FAILED  "
                                                             : "FAILED  cannot judge: ";
            std::printf("%s%s\n", mark, v.text.c_str());
            failed |= v.kind != judge::Kind::Pass;
        }
    }
    return failed;
}
