// Fault to thread death: a fault inside zr_fault_run runs the death path on
// the same thread and the process lives on; a fault inside the death path
// goes to the second path instead of recursing.
#include "platform/fault.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <thread>

namespace {

struct Trace {
    int faulted = 0;
    int second = 0;
    bool body_finished = false;
    bool fault_again = false;
};

void faulting_body_(void* arg) {
    raise(SIGSEGV);
    static_cast<Trace*>(arg)->body_finished = true;
}

void on_fault_(int signo, void* arg) {
    auto* trace = static_cast<Trace*>(arg);
    trace->faulted = signo;
    if (trace->fault_again) raise(SIGBUS);
}

void on_second_(int signo, void* arg) { static_cast<Trace*>(arg)->second = signo; }

Trace run_on_thread_(bool fault_again, void (*body)(void*)) {
    zr_fault_install(nullptr);
    Trace trace;
    trace.fault_again = fault_again;
    std::thread thread([&] { zr_fault_run(body, on_fault_, on_second_, &trace); });
    thread.join();
    return trace;
}

TEST(Fault, FaultInBodyRunsDeathPathAndProcessLivesOn) {
    const Trace trace = run_on_thread_(false, faulting_body_);
    EXPECT_EQ(trace.faulted, SIGSEGV);
    EXPECT_FALSE(trace.body_finished);
    EXPECT_EQ(trace.second, 0);
}

TEST(Fault, FaultInDeathPathRunsSecondPathOnce) {
    const Trace trace = run_on_thread_(true, faulting_body_);
    EXPECT_EQ(trace.faulted, SIGSEGV);
    EXPECT_EQ(trace.second, SIGSEGV);  // the first fault's signal
}

TEST(Fault, BodyWithoutFaultRunsNoPath) {
    const Trace trace = run_on_thread_(false, [](void* arg) { static_cast<Trace*>(arg)->body_finished = true; });
    EXPECT_TRUE(trace.body_finished);
    EXPECT_EQ(trace.faulted, 0);
}

TEST(FaultDeathTest, FaultOutsideRunGoesToProcessHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zr_fault_install([](int signo) { _exit(40 + signo); });
            raise(SIGFPE);
        },
        testing::ExitedWithCode(40 + SIGFPE), "");
}

TEST(Fault, NamesTheFourSignals) {
    EXPECT_STREQ(zr_fault_name(SIGSEGV), "SIGSEGV");
    EXPECT_STREQ(zr_fault_name(SIGBUS), "SIGBUS");
    EXPECT_STREQ(zr_fault_name(SIGILL), "SIGILL");
    EXPECT_STREQ(zr_fault_name(SIGFPE), "SIGFPE");
    EXPECT_STREQ(zr_fault_name(SIGTERM), "unknown");
}

}  // namespace
