/*
 * Creating a pool thread and the thread's start.
 *
 * A pool thread runs its accept loop under zr_fault_run, so a fault in its
 * session ends only that thread (gw_signal.cpp has the death path). The
 * slot's state is DEAD only once the dead thread has released everything of
 * the slot; the listener re-creates a slot only in that state, so an old and
 * a new thread never share a slot.
 *
 * Only the initial pool must have all its threads: a thread that cannot be
 * created then ends the start-up. Growth and re-creation go on without it
 * (gw_pool_grow.cpp, gw_pool_restart.cpp).
 */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/region/region_alloc.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"
#include "platform/fault.h"
#include "platform/thread.h"

namespace {

constexpr int kCreateTries = 10;
constexpr uint32_t kCreateRetryMs = 100;

void set_state_(gw_thr_t* slot, uint32_t state) { std::atomic_ref<uint32_t>(slot->state).store(state); }

void run_role_(void* arg) {
    auto* slot = static_cast<gw_thr_t*>(arg);
    if (slot->role == GW_THR_ROLE_SPECIAL) {
        gw_cthr_main(slot);
    } else {
        gw_wthr_main(slot);
    }
    // The loop ended at stop. The slot's memory stays: the process frees it
    // as it ends.
    gw_thr_close_log(slot, true);
    gw_thread_ended();
}

}  // namespace

extern "C" void* gw_thr_entry(void* arg) {
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    gw_thr_t* slot = gw_thr_slot(id);
    gw_thr_set_id(id);
    gw_log_open(slot);
    slot->sem = gw_sem_init(0);
    gw_event_init(id);
    slot->role = id == 1 ? GW_THR_ROLE_SPECIAL : GW_THR_ROLE_WORKER;
    // After a fault the slot may already belong to a re-created thread: the
    // thread touches nothing of it past this call.
    zr_fault_run(run_role_, gw_thr_fault_path, gw_thr_second_fault_path, slot);
    return nullptr;
}

int gw_thr_create(uint32_t id) {
    gw_thr_t* slot = gw_thr_slot(id);
    set_state_(slot, GW_THR_STATE_NEW);
    // A re-created slot may keep what its dead thread left in these.
    slot->in_signal = 0;
    slot->env = nullptr;
    slot->allocator = real_sys_region_allocator_new_clnt(gw_root_allocator, __FILE__, __LINE__);
    gw_thread_started();
    int rc = 0;
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        rc = zr_thread_create(GW_THR_STACK_SIZE, gw_thr_entry, reinterpret_cast<void*>(uintptr_t{id}));
        if (rc == 0) return 0;
        std::printf("create_thr (pthread_create): %s\n", std::strerror(rc));
        std::fflush(stdout);
        zr_sleep_ms(kCreateRetryMs);
    }
    gw_thread_ended();
    region_alloc_delete(slot->allocator);
    slot->allocator = nullptr;
    set_state_(slot, GW_THR_STATE_DEAD);
    return rc;
}

extern "C" void gw_thr_create_all(void) {
    const uint32_t count = gw_pool_count();
    for (uint32_t id = 1; id <= count; ++id) {
        const int rc = gw_thr_create(id);
        if (rc != 0) gw_fatal(__FILE__, __LINE__, "CANNOT CREATE THREAD %u: %s", id, std::strerror(rc));
    }
}
