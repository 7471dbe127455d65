// The signal table: which signals can be set, what is returned, dispatch.
#include "common/sys/zr_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace {

// Sets handlers through zr_signal_set_handler and checks what it returns, then raises signals or
// calls the dispatcher directly and reads the counters. Tests share these counters, so one that
// checks g_calls zeroes it first.
std::atomic<int> g_calls{0};  // lock-free, so safe to touch from a handler
std::atomic<int> g_last_signo{0};

void count_signal(int signo) {
    ++g_calls;
    g_last_signo = signo;
}
void other_handler(int) {}

class ZrSignal : public ::testing::Test {
protected:
    // Handlers belong to the whole process, so one left set would carry over into the next test.
    void TearDown() override {
        zr_signal_set_handler(SIGINT, SIG_DFL);
        zr_signal_set_handler(SIGTERM, SIG_DFL);
    }
};

TEST_F(ZrSignal, OnlyInterruptTerminationAndAbortCanBeSet) {
    EXPECT_EQ(zr_signal_set_handler(ZR_SIGNAL_UNSUPPORTED, count_signal), SIG_DFL);
    EXPECT_EQ(zr_signal_set_handler(SIGSEGV, count_signal), SIG_ERR);
    EXPECT_EQ(zr_signal_set_handler(SIGFPE, count_signal), SIG_ERR);
    struct sigaction current;
    // With a null new action sigaction only reads the current one.
    sigaction(SIGSEGV, nullptr, &current);
    EXPECT_NE(current.sa_handler, zr_signal_dispatch);
}

TEST_F(ZrSignal, HandlerIsCalledForEveryDelivery) {
    g_calls = 0;
    zr_signal_set_handler(SIGINT, count_signal);
    std::raise(SIGINT);
    // Had the first delivery reset the handler to SIG_DFL, this one would end the process.
    std::raise(SIGINT);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_last_signo, SIGINT);
}

TEST_F(ZrSignal, SecondSetReturnsTheFirstHandler) {
    zr_signal_set_handler(SIGTERM, count_signal);
    EXPECT_EQ(zr_signal_set_handler(SIGTERM, other_handler), count_signal);
    // Expects the handler set one line earlier, so the order matters.
    EXPECT_EQ(zr_signal_set_handler(SIGTERM, SIG_IGN), other_handler);
    EXPECT_EQ(zr_signal_set_handler(SIGTERM, SIG_DFL), SIG_IGN);
}

TEST_F(ZrSignal, DispatchIgnoresSignalsOutsideTheTable) {
    g_calls = 0;
    zr_signal_set_handler(SIGINT, count_signal);
    // Called directly because raising SIGUSR1 would by default end the process.
    zr_signal_dispatch(SIGUSR1);
    EXPECT_EQ(g_calls, 0);
}

}  // namespace
