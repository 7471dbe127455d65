/*
 * Re-creating the pool threads that died: each slot in state DEAD gets a new
 * thread with the same id and role. A slot whose thread cannot be created
 * stays DEAD, its bit set, so it counts as busy for growth; the next death
 * news tries it again.
 */
#include <atomic>
#include <cstring>

#include "common/log/client_log.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"

extern "C" void gw_thr_restart_dead(void) {
    const uint32_t count = gw_pool_count();
    for (uint32_t id = 1; id <= count && !gw_stop_requested(); ++id) {
        if (std::atomic_ref<uint32_t>(gw_thr_slot(id)->state).load() != GW_THR_STATE_DEAD) continue;
        const int rc = gw_thr_create(id);
        if (rc != 0)
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CANNOT RE-CREATE THREAD %u: %s", id,
                             std::strerror(rc));
    }
}
