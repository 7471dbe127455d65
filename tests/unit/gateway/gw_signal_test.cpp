// The signal requests a caller may make itself: gw_signal_set hands back the
// handler it replaced and the new one runs; the handlers offered for the
// limit signals write their one line to standard error.
#include "gateway/pool/gw_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>

namespace {

std::atomic<int> delivered_{0};

void count_(int) { ++delivered_; }

TEST(GwSignalSet, InstallsTheHandlerAndHandsBackTheOneItReplaced) {
    const zr_signal_handler_t before = gw_signal_set(SIGUSR2, count_);
    ASSERT_NE(before, SIG_ERR);
    delivered_ = 0;
    std::raise(SIGUSR2);
    EXPECT_EQ(delivered_, 1);
    EXPECT_EQ(gw_signal_set(SIGUSR2, before), count_);
    EXPECT_EQ(gw_signal_set(-1, count_), SIG_ERR);
}

TEST(GwSignalLimitHandlers, EachWritesItsLineToStandardError) {
    const struct {
        zr_signal_handler_t handler;
        const char* line;
    } cases[] = {{gw_signal_xfsz_handler, "SIGXFSZ: RLIMIT_FSIZE not supported in WIN32\n"},
                 {gw_signal_xcpu_handler, "SIGXCPU: RLIMIT_CPU not supported in WIN32\n"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        c.handler(0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

}  // namespace
