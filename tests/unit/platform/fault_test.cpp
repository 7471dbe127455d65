// Fault to thread death: a fault inside zr_fault_run runs the death path on
// the same thread with the fault's address and the process lives on; a fault
// inside the death path goes to the second path instead of recursing; a fault
// outside ends the process through the signal's default action.
#include "platform/fault.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <cstdint>
#include <thread>

namespace {

struct Trace {
    int faulted = 0;
    void* address = nullptr;
    int second = 0;
    bool body_finished = false;
    bool fault_again = false;
};

void faulting_body_(void* arg) {
    raise(SIGSEGV);
    static_cast<Trace*>(arg)->body_finished = true;
}

// A write to an address no mapping holds: a real SIGSEGV with that si_addr.
constexpr uintptr_t kBadAddress = 0x18;
void write_to_bad_address_(void*) {
    static volatile uintptr_t address = kBadAddress;
    *reinterpret_cast<volatile int*>(address) = 1;
}

void on_fault_(int signo, void* address, void* arg) {
    auto* trace = static_cast<Trace*>(arg);
    trace->faulted = signo;
    trace->address = address;
    if (trace->fault_again) raise(SIGBUS);
}

void on_second_(int signo, void*, void* arg) { static_cast<Trace*>(arg)->second = signo; }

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
    EXPECT_EQ(trace.address, nullptr);  // sent, not caused: no address
    EXPECT_FALSE(trace.body_finished);
    EXPECT_EQ(trace.second, 0);
}

TEST(Fault, DeathPathIsGivenTheFaultingAddress) {
    const Trace trace = run_on_thread_(false, write_to_bad_address_);
    EXPECT_EQ(trace.faulted, SIGSEGV);
    EXPECT_EQ(trace.address, reinterpret_cast<void*>(kBadAddress));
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

TEST(FaultDeathTest, FaultOutsideRunGoesToProcessHandlerThenTheDefaultAction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler's words reach standard error; the signal then ends the
    // process as if no handler were installed.
    EXPECT_EXIT(
        {
            zr_fault_install([](int, void* address) {
                const char words[] = "last words\n";
                if (address == reinterpret_cast<void*>(kBadAddress)) (void)!write(2, words, sizeof words - 1);
            });
            write_to_bad_address_(nullptr);
        },
        testing::KilledBySignal(SIGSEGV), "last words");
}

TEST(Fault, NamesTheFourSignals) {
    EXPECT_STREQ(zr_fault_name(SIGSEGV), "SIGSEGV");
    EXPECT_STREQ(zr_fault_name(SIGBUS), "SIGBUS");
    EXPECT_STREQ(zr_fault_name(SIGILL), "SIGILL");
    EXPECT_STREQ(zr_fault_name(SIGFPE), "SIGFPE");
    EXPECT_STREQ(zr_fault_name(SIGTERM), "unknown");
}

}  // namespace
