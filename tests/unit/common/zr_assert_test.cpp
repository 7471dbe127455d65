// Assertion reports: the exact report formats and the end of the process.
#include "common/sys/zr_assert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Both '/' and '\' separate, in any mix, so "a/b\c/d.c" gives "d.c". A path without a separator
// comes back whole, and one that ends in a separator gives an empty string.
TEST(ZrAssert, BasenameCutsAtTheLastSeparatorOfEitherKind) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"src/common/zr_err.cpp", "zr_err.cpp"},
        {"c:\\src\\common\\zr_err.c", "zr_err.c"},
        {"c:\\src/common\\zr_err.c", "zr_err.c"},
        {"a/b\\c/d.c", "d.c"},
        {"plain.c", "plain.c"},
        {"dir/", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(zr_path_basename(c.path), c.expected) << c.path;
}

TEST(ZrAssert, ReportWithValuesShowsEachSizeInItsForm) {
    CaptureStderr();
    errno = EINVAL;
    // After the count come triples of name, size and value. The size picks the form: -1 in 2 bytes
    // is also shown unsigned as 65535, in 4 bytes as 4294967295.
    assert_report_args("a == b", 5, "zr_err.cpp", 42, "fn", "c", 1, 'A', "h", 2, -1, "ec", 4, -1,
                       "big", 8, INT64_C(-1), "errno", 4, EINVAL);
    std::string out = GetCapturedStderr();
    EXPECT_EQ(out,
              "zr_err.cpp:42:fn: Assert failed: a == b (5 args)"
              "\n\tc = 'A' = 0x41"
              "\n\th = -1 = 65535 = 0xffff"
              "\n\tec = -1 = 4294967295 = 0xffffffff"
              "\n\tbig = -1 = 18446744073709551615 = 0xffffffffffffffff"
              "\n\terrno = 22 = 22 = 0x16 Invalid argument"
              "\n");
}

TEST(ZrAssert, ValueOfUnknownSizeEndsTheListing) {
    CaptureStderr();
    // Size 3 has no form, so the listing stops after "odd = " and "ec" is not shown, though the
    // header still counts 2 args.
    assert_report_args("x", 2, "f.c", 7, "fn", "odd", 3, 5, "ec", 4, 1);
    EXPECT_EQ(GetCapturedStderr(), "f.c:7:fn: Assert failed: x (2 args)\n\todd = \n");
}

TEST(ZrAssertDeathTest, FailedAssertionReportsAndEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern ends in "\n$", so the text printed after the assertion would break the match if
    // the process went on.
    EXPECT_DEATH(
        {
            int answer = 41;
            ZR_ASSERT(answer == 42);
            std::fputs("after the assertion", stderr);
        },
        "^zr_assert_test.cpp:[0-9]+: Assertion fail with condition 'answer == 42' "
        "\\(PID=[0-9]+, pthread id=[0-9]+\\)\n$");
}

}  // namespace
