/*
 * The thread's chain of open try blocks and the raise jump. The chain lives in
 * one thread_local slot because a raise must find the innermost block of its
 * own thread without any session state being passed down.
 */
#include "common/err/client_try.h"

#include "common/sys/zr_assert.h"

namespace {
thread_local client_try_frame* innermost_try_ = nullptr;
}  // namespace

client_try_frame::client_try_frame() : previous(innermost_try_) { innermost_try_ = this; }

client_try_frame::~client_try_frame() { innermost_try_ = previous; }

extern "C" client_try_frame_t* client_try_current(void) { return innermost_try_; }

extern "C" void client_try_reset(void) { innermost_try_ = nullptr; }

extern "C" void client_throw(int32_t code) {
    client_try_frame* jmpbuf = innermost_try_;
    ZR_ASSERT(jmpbuf != NULL);
    // A handler must be able to tell a raise from a normal end: 0 arrives as 1.
    throw client_raise{code != 0 ? code : 1};
}
