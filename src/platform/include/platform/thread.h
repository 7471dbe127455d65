/*
 * Threads as the gateway uses them: detached, with a stack of a stated size,
 * started with one pointer argument. Nothing joins them; a thread that must be
 * waited for reports its end through the caller's own state.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*zr_thread_fn_t)(void* arg);

/* Starts a detached thread running fn(arg) on a stack of `stack_size` bytes
 * (raised to the system's minimum when below it): 0, or the error number of
 * the failed creation. */
int zr_thread_create(size_t stack_size, zr_thread_fn_t fn, void* arg);

/* Sleeps `ms` milliseconds, resuming after signals. */
void zr_sleep_ms(uint32_t ms);

#ifdef __cplusplus
}
#endif
