/*
 * Shared inside the dblink test client: failing with a formatted DblinkError,
 * and calling code that may raise through the system's raise function.
 *
 * A raise needs a session error stack on the thread and an open try block;
 * run_guarded provides both (a stack of its own only when the thread has
 * none), turns a raise into a DblinkError carrying the raised code and the
 * newest record's message, and takes the records the raise pushed off the
 * caller's stack again, so a failed call leaves the thread as it found it.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "../session_stack.h"
#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/err/zr_err_stack.h"
#include "dblink/dblink_error.h"

namespace zr_test::dblink_internal {

[[noreturn]] void fail(DblinkFault fault, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

template <class Body>
void run_guarded(DblinkFault fault, const char* action, Body&& body) {
    std::optional<ScopedSessionStack> own_stack;
    if (gw_get_thread_err_stack() == nullptr)
        own_stack.emplace();
    zr_err_stack_t* stack = gw_get_thread_err_stack();
    const auto mark = static_cast<int32_t>(stack->next_seq);
    int32_t raised = 0;
    std::string message;
    client_try([&] { body(); },
               [&](int32_t code) {
                   raised = code;
                   const zr_err_inst_t* top = zr_err_stack_top(stack);
                   if (top != nullptr)
                       message = top->msg;
                   zr_err_stack_truncate(stack, mark);
               });
    if (raised != 0)
        fail(fault, "%s raised %d:%s", action, raised, message.c_str());
}

}  // namespace zr_test::dblink_internal
