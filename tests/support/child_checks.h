// Checks that must run in a fresh process (process-wide state read once, such
// as the environment snapshot or the registry environment): the test calls
// EXPECT_EXIT(zr_test::run_child_checks(checks), ExitedWithCode(0), "") with
// the "threadsafe" death-test style; the child runs the checks, prints every
// failed expectation to standard error (which the parent shows) and exits 1
// when any failed.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zr_test {

template <typename Checks>
[[noreturn]] void run_child_checks(Checks checks) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& result = results.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
    std::exit(results.size() == 0 ? 0 : 1);
}

}  // namespace zr_test
