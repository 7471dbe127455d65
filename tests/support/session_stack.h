// Gives the test's thread a session error stack, as the gateway does for each
// session, so that code under test can raise through gw_throw_err.
#pragma once

#include "common/allocator.h"
#include "common/gw_raise.h"
#include "common/zr_err_stack.h"

namespace zr_test {

class ScopedSessionStack {
public:
    explicit ScopedSessionStack(allocator_t* allocator = &_system_allocator)
        : previous_(gw_get_thread_err_stack()) {
        zr_err_stack_init(&stack_, allocator);
        gw_set_thread_err_stack(&stack_);
    }
    ~ScopedSessionStack() {
        gw_set_thread_err_stack(previous_);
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
