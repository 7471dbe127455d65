/*
 * The fault handler and the per-thread jump point; see platform/fault.h.
 *
 * Invariants. A thread's frame pointer is set only while zr_fault_run runs on
 * that thread, and `armed` is true only while a jump back is allowed: the
 * handler disarms before it jumps, so two faults never take the same jump.
 * The handler reads only the thread's own frame, and touches nothing else but
 * the process handler's pointer (written once, before threads fault).
 */
#include "platform/fault.h"

#include <setjmp.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAltStackSize = 64 * 1024;

struct Frame {
    sigjmp_buf jump;
    volatile sig_atomic_t armed;
    void* volatile address;  // si_addr of the fault that jumped back
};

thread_local Frame* frame_ = nullptr;
std::atomic<zr_process_fault_t> process_fault_{nullptr};

// Ends the process with the fault's own default action (a core dump where
// the system makes one). The signal is blocked while its handler runs, so it
// is raised and then unblocked, which delivers it at once.
[[noreturn]] void die_by_default_(int signo) {
    signal(signo, SIG_DFL);
    raise(signo);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signo);
}

void fault_handler_(int signo, siginfo_t* info, void*) {
    // Only a fault the kernel raised (si_code > 0) has an address; a sent
    // signal's si_addr would read its sender's fields.
    void* address = info != nullptr && info->si_code > 0 ? info->si_addr : nullptr;
    Frame* frame = frame_;
    if (frame != nullptr && frame->armed) {
        frame->armed = 0;
        frame->address = address;
        siglongjmp(frame->jump, signo);
    }
    zr_process_fault_t process_fault = process_fault_.load();
    if (process_fault != nullptr) process_fault(signo, address);
    die_by_default_(signo);
}

// The thread's alternate signal stack for the time of one zr_fault_run.
class AltStack {
  public:
    AltStack() : memory_(std::malloc(kAltStackSize)) {
        if (memory_ == nullptr) return;
        stack_t stack{};
        stack.ss_sp = memory_;
        stack.ss_size = kAltStackSize;
        if (sigaltstack(&stack, &previous_) != 0) {
            std::free(memory_);
            memory_ = nullptr;
        }
    }
    ~AltStack() {
        if (memory_ == nullptr) return;
        sigaltstack(&previous_, nullptr);
        std::free(memory_);
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

  private:
    void* memory_;
    stack_t previous_{};
};

}  // namespace

extern "C" void zr_fault_install(zr_process_fault_t process_fault) {
    process_fault_.store(process_fault);
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = fault_handler_;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signo : kFaultSignals) sigaction(signo, &action, nullptr);
    });
}

extern "C" void zr_fault_run(zr_fault_body_t body, zr_fault_path_t on_fault, zr_fault_path_t on_second_fault,
                             void* arg) {
    AltStack alt_stack;
    Frame frame;
    frame.armed = 0;
    frame.address = nullptr;
    // Written between the jump point and a jump back: volatile keeps them out
    // of registers that the jump restores.
    volatile int stage = 0;
    volatile int first_signo = 0;
    void* volatile first_address = nullptr;
    frame_ = &frame;
    const int signo = sigsetjmp(frame.jump, 1);
    if (signo == 0) {
        frame.armed = 1;
        body(arg);
    } else if (stage == 0) {
        stage = 1;
        first_signo = signo;
        first_address = frame.address;
        frame.armed = 1;
        on_fault(signo, first_address, arg);
    } else {
        on_second_fault(first_signo, first_address, arg);
    }
    frame.armed = 0;
    frame_ = nullptr;
}

extern "C" const char* zr_fault_name(int signo) {
    switch (signo) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        default: return "unknown";
    }
}
