/*
 * Faults and thread death. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on a pool
 * thread ends that thread only: its session is closed, its slot released and
 * the listener told to re-create it; a death path that has not ended within
 * 5 s (a fault under a lock it needs) ends the process with a fatal line. A
 * fault on any other thread (the listener, the main thread) writes its line
 * and ends the process through the signal's default action (a core dump is
 * possible). SIGABRT writes its line and ends the process with status 1: an
 * assertion always ends it. Lines written from a handler go to standard error
 * and the fatal error file (platform/last_words.h). SIGHUP, SIGUSR1 and
 * SIGUSR2 are ignored with a log line (gateway/gw_service.h).
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the handlers; once, before the pool is created. */
void gw_signal_init(void);

/* Ends the calling thread's part: for the listener (role 0, or a thread that
 * never stored an id) the fatal line "MAIN THREAD DEAD" (gw_fatal); for a pool thread
 * "THREAD %d DEAD", its session closed, its event, semaphore, log and
 * allocator released, its slot marked dead and the listener told. Returns to
 * the pool thread's fault frame, which then ends the thread. */
void gw_thr_die(int signo, uint32_t id);

/* How long a death path may take before the watchdog ends the process
 * (5000 ms); for tests, before the listener starts. */
void gw_death_watch_set_limit_ms(uint32_t ms);

#ifdef __cplusplus
}
#endif
