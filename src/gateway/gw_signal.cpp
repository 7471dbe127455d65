/*
 * The fault paths of the gateway's threads; see gateway/gw_signal.h and
 * platform/fault.h.
 *
 * A pool thread's fault jumps back to the top of the thread (zr_fault_run)
 * and gw_thr_fault_path runs there on the normal stack: it logs the signal
 * (unless the thread's in-signal flag says it faulted while logging one) and
 * runs the death. A fault during that clean-up goes to the minimal path,
 * which frees nothing more and only hands the slot back, so a fault never
 * recurses. The slot is marked DEAD as the last step before the listener is
 * told: from then on the thread touches nothing of the slot.
 */
#include "gateway/gw_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "common/client_log.h"
#include "common/region_alloc.h"
#include "common/zr_signal.h"
#include "gateway/gw_env.h"
#include "gateway/gw_pool.h"
#include "gw_pool_internal.h"
#include "platform/fault.h"

namespace {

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

// A fault on a thread without a fault frame: the listener or the main thread.
void process_fault_(int signo) {
    log_signal_(signo, gw_thr_id());
    gw_thr_die(signo, 0);
}

void abort_handler_(int) {
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Thread #%u: SIGABRT caught", gw_thr_id());
}

}  // namespace

extern "C" void gw_signal_init(void) {
    zr_fault_install(process_fault_);
    (void)zr_signal_set_handler(SIGABRT, abort_handler_);
}

void gw_thr_fault_path(int signo, void* arg) {
    auto* slot = static_cast<gw_thr_t*>(arg);
    if (slot->in_signal == 0) {
        slot->in_signal = 1;
        log_signal_(signo, slot->id);
        slot->in_signal = 0;
    }
    gw_thr_die(signo, slot->id);
}

void gw_thr_second_fault_path(int, void* arg) { hand_back_(static_cast<gw_thr_t*>(arg)); }

extern "C" void gw_thr_die(int, uint32_t id) {
    gw_thr_t* slot = gw_thr_slot(id);
    if (id == 0 || slot == nullptr || slot->role == GW_THR_ROLE_MAIN) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "MAIN THREAD DEAD");
        std::_Exit(1);
    }
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "THREAD %u DEAD", id);
    gw_close(slot);
    gw_event_destroy(id);
    zr_sem_destroy(slot->sem);
    slot->sem = nullptr;
    gw_thr_close_log(slot);
    region_alloc_delete(slot->allocator);
    slot->allocator = nullptr;
    hand_back_(slot);
}
