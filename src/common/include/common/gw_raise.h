/*
 * The raise function through which every library of zrgw fails, and the fatal
 * error report of the gateway.
 *
 * gw_throw_err formats the catalogue message of `code` with the message
 * arguments, pushes an error record on the calling thread's session error
 * stack and raises `code` to the innermost try block (client_throw). Code 0
 * empties the stack instead and returns. The session stack is found through a
 * thread-local hook that the gateway sets for each session
 * (gw_set_thread_err_stack); a raise on a thread without one is fatal.
 */
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "common/zr_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zr_err_stack zr_err_stack_t;

/* `unused_ptr` and `unused_byte` are passed as 0 by every caller and ignored. */
void gw_throw_err(const char* file, uint32_t line, const char* function, void* unused_ptr,
                  char unused_byte, int32_t code, ...);

/* The error stack that gw_throw_err uses on the calling thread; NULL when the
 * thread serves no session. The stack stays owned by the caller. */
void gw_set_thread_err_stack(zr_err_stack_t* stack);
zr_err_stack_t* gw_get_thread_err_stack(void);

/* Appends "<local time>.<usec> <message>" to the fatal error file, echoes the
 * message to standard error and ends the process with status 1. The file is
 * $ZRGW_ERR_FILE, else /var/tmp/gateway.err. */
ZR_NORETURN void gw_fatal(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
