// Gives the test's thread a session error stack, as the gateway does for each
// session, so that code under test can raise through gw_throw_err.
//
// The stack is found through a finder of its own, installed once per process
// and never removed: it answers with the calling thread's test stack and asks
// the finder it replaced (the gateway's, when one was installed first) for
// every other thread. Installing it once keeps the chain free of cycles, and
// never removing it keeps gateway threads served while test threads come and
// go.
#pragma once

#include <mutex>

#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/err/zr_err_stack.h"

namespace zr_test {

namespace session_stack_internal {

inline thread_local zr_err_stack_t* thread_stack = nullptr;
// Written by the installer before find_stack is published; read only through
// gw_find_err_stack_with.
inline gw_err_stack_finder_t replaced_finder = nullptr;

inline zr_err_stack_t* find_stack() {
    if (thread_stack != nullptr) return thread_stack;
    return gw_find_err_stack_with(&replaced_finder);
}

inline void install_finder_once() {
    static std::once_flag once;
    std::call_once(once, [] { gw_install_err_stack_finder(find_stack, &replaced_finder); });
}

}  // namespace session_stack_internal

class ScopedSessionStack {
public:
    explicit ScopedSessionStack(allocator_t* allocator = &_system_allocator)
        : previous_(session_stack_internal::thread_stack) {
        session_stack_internal::install_finder_once();
        zr_err_stack_init(&stack_, allocator);
        session_stack_internal::thread_stack = &stack_;
    }
    ~ScopedSessionStack() {
        session_stack_internal::thread_stack = previous_;
        zr_err_stack_destroy(&stack_);
    }
    ScopedSessionStack(const ScopedSessionStack&) = delete;
    ScopedSessionStack& operator=(const ScopedSessionStack&) = delete;

    zr_err_stack_t* get() { return &stack_; }

private:
    zr_err_stack_t stack_;
    zr_err_stack_t* previous_;
};

}  // namespace zr_test
