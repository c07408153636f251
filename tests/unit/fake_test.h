// The fixture of every test against the fake platform: each test, and each
// row of a table, starts from a fresh fake, and each must free what it
// allocated: every row checked, not only the last.
#pragma once

#include <gtest/gtest.h>

#include "fake_platform.h"

class FakeTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
    void TearDown() override {
        ExpectNoLeak();
        fake::reset();
    }
    static void ExpectNoLeak() {
        EXPECT_TRUE(fake::state().liveBlocks.empty()) << fake::state().liveBlocks.size() << " blocks leaked";
    }

    // Declared right after a row's SCOPED_TRACE: starts the row fresh and,
    // as the row ends, checks that it leaked nothing, under the row's trace.
    class CheckedRow {
    public:
        explicit CheckedRow(FakeTest& test) { test.SetUp(); }
        ~CheckedRow() { ExpectNoLeak(); }
        CheckedRow(const CheckedRow&) = delete;
        CheckedRow& operator=(const CheckedRow&) = delete;
    };
};
