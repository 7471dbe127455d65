/*
 * The err/ folder: errors in flight: error records and stacks, their wire
 * form, try blocks and raise. It uses sys/ (whose catalogue gives each code
 * its message), alloc/ and text/, and installs the raise that an exhausted
 * allocator calls.
 *
 * The raise function through which every library of zrgw fails, and the fatal
 * error report of the gateway.
 *
 * gw_throw_err formats the catalogue message of `code` with the message
 * arguments, pushes an error record on the calling thread's session error
 * stack and raises `code` to the innermost try block (client_throw). Code 0
 * empties the stack instead and returns. The libraries know nothing of
 * sessions, so the session stack is found through a finder function that the
 * gateway installs at start-up (through its thread table); a raise on a
 * thread for which the finder gives no stack is fatal.
 */
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "common/sys/zr_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zr_err_stack zr_err_stack_t;

/* `unused_ptr` and `unused_byte` are passed as 0 by every caller and ignored. */
void gw_throw_err(const char* file, uint32_t line, const char* function, void* unused_ptr,
                  char unused_byte, int32_t code, ...);

/* Gives the error stack of the session that the calling thread serves, or
 * NULL. It must not raise. */
typedef zr_err_stack_t* (*gw_err_stack_finder_t)(void);

/* Installs `finder` in front of the installed one, which it may ask for the
 * threads it does not know, so that two owners of sessions (the gateway and a
 * test) can share a process. The replaced finder (NULL at first) is stored in
 * *previous before `finder` is published, so a thread that raises meanwhile
 * never finds `finder` without its predecessor. *previous must outlive the
 * process's raises, be written by no one else, and be read only through
 * gw_find_err_stack_with. Safe while other threads raise. */
void gw_install_err_stack_finder(gw_err_stack_finder_t finder, gw_err_stack_finder_t* previous);
/* What the finder stored in *previous (by gw_install_err_stack_finder) finds
 * on the calling thread; NULL when that finder is NULL. */
zr_err_stack_t* gw_find_err_stack_with(gw_err_stack_finder_t* previous);

/* The finder installed now (NULL when none). */
gw_err_stack_finder_t gw_get_err_stack_finder(void);

/* The error stack that gw_throw_err uses on the calling thread, through the
 * installed finder; NULL without a finder or when the thread serves no
 * session. */
zr_err_stack_t* gw_get_thread_err_stack(void);

/* Appends "<local time>.<usec> <message>" to the fatal error file, echoes the
 * message to standard error and ends the process with status 1. The file is
 * $ZRGW_ERR_FILE, else /var/tmp/gateway.err. */
/* The fatal error file: $ZRGW_ERR_FILE, else /var/tmp/gateway.err. */
const char* gw_fatal_err_file(void);

ZR_NORETURN void gw_fatal(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <source_location>

/* Raises `code` with no message arguments, recorded as raised in `function`
 * at the caller's source file and line. */
[[noreturn]] inline void gw_raise_code(const char* function, int32_t code,
                                       std::source_location at = std::source_location::current()) {
    gw_throw_err(at.file_name(), at.line(), function, nullptr, 0, code);
    __builtin_unreachable();
}
#endif
