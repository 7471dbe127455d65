/*
 * Faults and thread death. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on a pool
 * thread ends that thread only: its session is closed, its slot released and
 * the listener told to re-create it. A fault on any other thread (the
 * listener, the main thread) ends the process with status 1. SIGABRT is
 * logged and ends the process: an assertion always does.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the handlers; once, before the pool is created. */
void gw_signal_init(void);

/* Ends the calling thread's part: for the listener (role 0, or a thread that
 * never stored an id) "MAIN THREAD DEAD" and status 1; for a pool thread
 * "THREAD %d DEAD", its session closed, its event, semaphore, log and
 * allocator released, its slot marked dead and the listener told. Returns to
 * the pool thread's fault frame, which then ends the thread. */
void gw_thr_die(int signo, uint32_t id);

#ifdef __cplusplus
}
#endif
