/*
 * Growing the pool: when every worker is busy the listener adds up to five
 * threads, never past the table. A thread that cannot be created (threads or
 * memory exhausted) stops the growth there: the ids created so far join the
 * pool, the rest stay out of it, and the next all-busy news tries again.
 */
#include <algorithm>
#include <cstring>

#include "common/log/client_log.h"
#include "gateway/pool/gw_pool.h"
#include "gw_pool_internal.h"

extern "C" void gw_thr_grow(void) {
    const uint32_t count = gw_pool_count();
    const uint32_t grown = std::min(gw_pool_max(), count + GW_POOL_GROWTH);
    if (grown <= count || gw_stop_requested()) return;
    gw_pool_admit(count + 1, grown);
    for (uint32_t id = count + 1; id <= grown; ++id) {
        const int rc = gw_thr_create(id);
        if (rc == 0) continue;
        gw_pool_exclude(id, grown);
        gw_pool_set_count(id - 1);
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CANNOT CREATE THREAD %u: %s; POOL KEEPS %u THREADS",
                         id, std::strerror(rc), id - 1);
        return;
    }
    gw_pool_set_count(grown);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "POOL GROWN TO %u THREADS", grown);
}
