/*
 * The listener thread (slot 0, the service's thread): it sets up its slot,
 * opens the listening sockets, creates the pool, and then only reacts to its
 * slot's events: a pool thread died (re-create it), every worker is busy
 * (grow the pool) and the stop (close its log, which moves it to the
 * backups, and leave).
 *
 * The stop closes the stop gate before it posts its event, and the loop
 * checks the gate after it says it waits for events: a stop that comes
 * before the loop finds the gate closed, one after finds the loop waiting.
 */
#include <atomic>

#include "common/region/region_alloc.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kEndPollMs = 10;

std::atomic<bool> listener_mode_{false};
std::atomic<bool> waiting_for_events_{false};
std::atomic<bool> log_closed_{false};

}  // namespace

bool gw_listener_mode() { return listener_mode_.load(); }
void gw_set_listener_mode(bool on) { listener_mode_.store(on); }

extern "C" void gw_listener_start(void) {
    gw_signal_init();
    gw_listener_loop();
}

extern "C" void gw_thr_main_init(void) {
    gw_thr_set_id(0);
    gw_thr_t* slot = gw_thr_slot(0);
    slot->role = GW_THR_ROLE_MAIN;
    slot->allocator = real_sys_region_allocator_new_clnt(gw_root_allocator, __FILE__, __LINE__);
    gw_log_open(slot);
    slot->sem = gw_sem_init(0);
    gw_event_init(0);
}

extern "C" void gw_listener_loop(void) {
    gw_set_listener_mode(true);
    gw_thr_pool_init();
    gw_thr_main_init();
    gw_pool_limit_pending_logons();
    gw_server_sockets_init();
    gw_thr_create_all();
    waiting_for_events_.store(true);
    while (!gw_stop_requested()) {
        const uint64_t bits = gw_event_wait(0, GW_EVENT_THREAD_DIED | GW_EVENT_ALL_BUSY | GW_EVENT_STOP);
        if ((bits & GW_EVENT_STOP) != 0) break;
        if ((bits & GW_EVENT_THREAD_DIED) != 0) gw_thr_restart_dead();
        if ((bits & GW_EVENT_ALL_BUSY) != 0) gw_thr_grow();
    }
    gw_thr_close_log(gw_thr_slot(0), true);
    log_closed_.store(true);
}

extern "C" void gw_listener_end(uint32_t wait_ms) {
    if (!waiting_for_events_.load()) return;
    gw_event_post(0, GW_EVENT_STOP);
    for (uint32_t waited = 0; !log_closed_.load() && waited < wait_ms; waited += kEndPollMs) zr_sleep_ms(kEndPollMs);
}
