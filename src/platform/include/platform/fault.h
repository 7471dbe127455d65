/*
 * Fault to thread death: a hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL)
 * on a thread that runs its work under zr_fault_run ends only that work, not
 * the process.
 *
 * Design. zr_fault_run gives the calling thread an alternate signal stack and
 * a sigsetjmp point, then runs the body. The fault handler runs on the
 * alternate stack (a fault from stack exhaustion still finds a stack) and only
 * jumps back to that point; the caller's death path then runs on the thread's
 * normal stack with signals as they were before the fault. While the death
 * path runs, the jump point leads to a second, minimal path instead, so a
 * fault during the clean-up never recurses into it. A fault outside any
 * zr_fault_run (the listener thread, the main thread) goes to the process
 * handler given to zr_fault_install, in signal context: it may write its last
 * words (async-signal-safe calls only, platform/last_words.h) and return; the
 * fault then ends the process through the signal's default action, so a core
 * dump is made where the system makes them.
 *
 * Every path is given the faulting address (si_addr): the address whose
 * access faulted, or of the faulting instruction; NULL for a signal that was
 * sent rather than caused (kill, raise).
 *
 * Frames jumped over are not unwound: their destructors do not run and locks
 * they held stay held by the thread (robust mutexes recover at the thread's
 * end). The death path must therefore free what the body owned by its owners
 * (allocators), not by scope.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*zr_fault_body_t)(void* arg);
typedef void (*zr_fault_path_t)(int signo, void* address, void* arg);
typedef void (*zr_process_fault_t)(int signo, void* address);

/* Installs the fault handlers for the four signals, once per process; later
 * calls only replace `process_fault`. */
void zr_fault_install(zr_process_fault_t process_fault);

/* Runs body(arg). A fault inside it runs on_fault(signo, address, arg); a
 * fault inside on_fault runs on_second_fault(signo and address of the first
 * fault, arg); a fault inside on_second_fault ends the process. Returns when whichever ran
 * returns. Without an alternate stack (no memory) the body runs all the
 * same; a fault from stack exhaustion then ends the process. */
void zr_fault_run(zr_fault_body_t body, zr_fault_path_t on_fault, zr_fault_path_t on_second_fault,
                  void* arg);

/* "SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", or "unknown". */
const char* zr_fault_name(int signo);

#ifdef __cplusplus
}
#endif
