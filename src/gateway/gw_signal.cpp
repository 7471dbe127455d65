/*
 * The fault paths of the gateway's threads; see gateway/gw_signal.h and
 * platform/fault.h.
 *
 * A pool thread's fault jumps back to the top of the thread (zr_fault_run)
 * and gw_thr_fault_path runs there on the normal stack: it logs the signal
 * and runs the death. The jump left the thread's try-block chain pointing
 * into frames it jumped over, so both paths first forget that chain, and the
 * session's close runs in a try block of its own: a raise there is logged and
 * the death goes on. A second fault while the signal is being logged (the
 * in-signal flag is still set) has freed nothing yet, so the second path runs
 * the whole death without that log line; a second fault during the clean-up
 * itself frees nothing more and only hands the slot back, so a fault never
 * recurses. The slot is marked DEAD as the last step before the listener is
 * told: from then on the thread touches nothing of the slot.
 *
 * A fault outside the pool and an abort end the process. Their handlers run
 * in signal context and log through stdio, which may deadlock when the fault
 * hit inside malloc or stdio: an alarm set first ends the process anyway.
 */
#include "gateway/gw_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "common/client_log.h"
#include "common/client_try.h"
#include "common/region_alloc.h"
#include "common/zr_signal.h"
#include "gateway/gw_env.h"
#include "gateway/gw_pool.h"
#include "gw_pool_internal.h"
#include "platform/fault.h"

namespace {

// Bounds how long a process-ending handler may take (SIGALRM's default action
// ends the process).
constexpr unsigned kLastWordsSeconds = 2;

void log_signal_(int signo, uint32_t id) {
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Signal %d (%s) caught (TID = %u, PID = %d): si_addr = %p",
                     signo, zr_fault_name(signo), id, static_cast<int>(getpid()), nullptr);
}

// The slot is free for re-creation; the listener is told.
void hand_back_(gw_thr_t* slot) {
    gw_thread_ended();
    std::atomic_ref<uint32_t>(slot->state).store(GW_THR_STATE_DEAD);
    gw_event_post(0, GW_EVENT_THREAD_DIED);
}

// The calling thread's slot number for a log line; 0 for a thread without
// a slot.
uint32_t logged_id_() {
    const uint32_t id = gw_thr_id();
    return gw_thr_slot(id) != nullptr ? id : 0;
}

// A fault on a thread without a fault frame: the listener or the main thread.
void process_fault_(int signo) {
    alarm(kLastWordsSeconds);
    log_signal_(signo, logged_id_());
    gw_thr_die(signo, 0);
}

void abort_handler_(int) {
    alarm(kLastWordsSeconds);
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Thread #%u: SIGABRT caught", logged_id_());
    std::fflush(nullptr);
    std::_Exit(1);
}

// The session's close may raise; the death goes on after logging it.
void close_session_(gw_thr_t* slot) {
    client_try([slot] { gw_close(slot); },
               [slot](int32_t code) {
                   client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "THREAD %u: CLOSE RAISED %d", slot->id,
                                    code);
               });
}

}  // namespace

extern "C" void gw_signal_init(void) {
    zr_fault_install(process_fault_);
    (void)zr_signal_set_handler(SIGABRT, abort_handler_);
}

void gw_thr_fault_path(int signo, void* arg) {
    client_try_reset();
    auto* slot = static_cast<gw_thr_t*>(arg);
    slot->in_signal = 1;
    log_signal_(signo, slot->id);
    slot->in_signal = 0;
    gw_thr_die(signo, slot->id);
}

void gw_thr_second_fault_path(int signo, void* arg) {
    client_try_reset();
    auto* slot = static_cast<gw_thr_t*>(arg);
    if (slot->in_signal != 0) {
        // The fault came while logging the first: nothing is freed yet.
        slot->in_signal = 0;
        gw_thr_die(signo, slot->id);
        return;
    }
    hand_back_(slot);
}

extern "C" void gw_thr_die(int, uint32_t id) {
    gw_thr_t* slot = gw_thr_slot(id);
    if (id == 0 || slot == nullptr || slot->role == GW_THR_ROLE_MAIN) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "MAIN THREAD DEAD");
        std::_Exit(1);
    }
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "THREAD %u DEAD", id);
    close_session_(slot);
    gw_event_destroy(id);
    zr_sem_destroy(slot->sem);
    slot->sem = nullptr;
    gw_thr_close_log(slot);
    region_alloc_delete(slot->allocator);
    slot->allocator = nullptr;
    hand_back_(slot);
}
