/*
 * Threads as the gateway uses them: detached, with a stack of a stated size,
 * started with one pointer argument. Nothing joins them; a thread that must be
 * waited for reports its end through the caller's own state.
 */
#pragma once

#include <pthread.h>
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

/* The call behind zr_thread_create, replaceable so that a test can make
 * thread creation fail: pthread_create's arguments and result. NULL puts
 * pthread_create back. Set before threads are created. */
typedef int (*zr_thread_creator_t)(pthread_t* thread, const pthread_attr_t* attr, zr_thread_fn_t fn, void* arg);
void zr_thread_set_creator(zr_thread_creator_t creator);

/* Sleeps `ms` milliseconds, resuming after signals. */
void zr_sleep_ms(uint32_t ms);

#ifdef __cplusplus
}
#endif
