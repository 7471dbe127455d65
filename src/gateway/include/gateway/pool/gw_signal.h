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
 * SIGUSR2 are ignored with a log line (gateway/process/gw_service.h).
 */
#pragma once

#include <stdint.h>

#include "common/sys/zr_signal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Installs `handler` (or SIG_DFL, SIG_IGN) for `signo` with the C library's
 * signal() and returns the handler it replaces, SIG_ERR when signal()
 * refuses. */
zr_signal_handler_t gw_signal_set(int signo, zr_signal_handler_t handler);

/* The fault handler of the threads outside the pool (the listener, the main
 * thread), run in signal context by the platform's fault handling
 * (platform/fault.h): writes the line "MAIN THREAD DEAD: Signal %d (%s)
 * caught (TID = %d, PID = %d): si_addr = %p" and returns, so that the
 * signal's default action ends the process. A pool thread's fault does not
 * come here: it jumps to the thread's fault frame, and its death runs
 * there, out of signal context. */
void gw_signal_fault_handler(int signo, void* address);

/* The SIGABRT handler: writes "Thread #%d: SIGABRT caught" and ends the
 * process with status 1. */
void gw_signal_abort_handler(int signo);

/* Offered for the file-size and CPU-time limit signals, which the signal
 * layer does not carry: each writes its line to standard error
 * ("SIGXFSZ: RLIMIT_FSIZE not supported in WIN32", "SIGXCPU: RLIMIT_CPU not
 * supported in WIN32") and returns. Async-signal-safe. */
void gw_signal_xfsz_handler(int signo);
void gw_signal_xcpu_handler(int signo);

/* Ends the calling thread's part: for the listener (role 0, or a thread that
 * never stored an id) the fatal line "MAIN THREAD DEAD" (gw_fatal); for a pool thread
 * "THREAD %d DEAD", its session closed (the special thread's: every
 * connection it had waiting as well), its event, semaphore, log and
 * allocator released, its slot marked dead and the listener told. Returns to
 * the pool thread's fault frame, which then ends the thread. */
void gw_thr_die(int signo, uint32_t id);

/* How long a death path may take before the watchdog ends the process
 * (5000 ms); for tests, before the listener starts. */
void gw_death_watch_set_limit_ms(uint32_t ms);

#ifdef __cplusplus
}
#endif
