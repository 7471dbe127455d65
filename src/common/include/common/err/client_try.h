/*
 * Try blocks and the raise jump.
 *
 * A raise is a C++ exception carrying the error code. client_throw asserts
 * that the calling thread has a try block open and throws; the try block is an
 * RAII frame (client_try_frame) that makes itself the thread's innermost block
 * and restores the previous one when it ends, normally or by a raise.
 * Destructors of everything between the raise and the block run on the way.
 *
 * Usage:
 *     client_try([&] { ...protected code... },
 *                [&](int32_t code) { ...handler; may raise again... });
 * The handler runs after the block has been closed, so a raise inside it
 * reaches the enclosing try block.
 *
 * The innermost-block slot is thread_local: each thread has its own chain of
 * try blocks and a raise never leaves its thread.
 */
#pragma once

#include <stdint.h>

#include "common/sys/zr_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct client_try_frame client_try_frame_t;

/* The calling thread's innermost open try block, or NULL. */
client_try_frame_t* client_try_current(void);

/* Forgets the calling thread's try blocks: the innermost becomes NULL. For
 * the fault path only, after a jump over open try blocks has left the chain
 * pointing into frames that no longer exist; nothing else may call it. */
void client_try_reset(void);

/* Raises `code` to the innermost try block of the calling thread. A raise with
 * no try block open is an assertion failure ("jmpbuf != NULL"). */
ZR_NORETURN void client_throw(int32_t code);

#ifdef __cplusplus
}

/* The object a raise throws. Only try blocks catch it. */
struct client_raise {
    int32_t code;
};

/* One open try block; installs itself as the thread's innermost block. */
struct client_try_frame {
    client_try_frame();
    ~client_try_frame();
    client_try_frame(const client_try_frame&) = delete;
    client_try_frame& operator=(const client_try_frame&) = delete;

    client_try_frame* previous;
};

/* Runs `body` in a try block; a raise inside it closes the block and then
 * calls `handler` with the code. */
template <class Body, class Handler>
void client_try(Body&& body, Handler&& handler) {
    int32_t code;
    {
        client_try_frame frame;
        try {
            body();
            return;
        } catch (const client_raise& raise) {
            code = raise.code;
        }
    }
    handler(code);
}
#endif
