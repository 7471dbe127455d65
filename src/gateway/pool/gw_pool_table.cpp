/*
 * The pool's table and its shared state: the sizes (MAX_POOL_SIZE, no more
 * threads than the descriptor limit carries), the thread count, the
 * busy bitmap under the pool mutex, and the accept mutex.
 *
 * The count is written by the listener thread only (initial pool, growth)
 * and read by every pool thread; the bitmap is touched only under the pool
 * mutex. The special thread's bit is set once, at pool start, and stays set
 * for the thread's life: it never takes main-port connections, so "every
 * worker busy" must not wait for it.
 */
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "common/sys/zr_assert.h"
#include "gateway/config/gw_option.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/session/gw_peer_hosts.h"
#include "gw_pool_internal.h"

namespace {

uint32_t max_threads_ = 0;             // table slots - 1; written before threads start
std::atomic<uint32_t> count_{0};        // written by the listener only
uint64_t busy_[GW_POOL_BITMAP_WORDS];    // guarded by pool_mutex_
zr_mutex_t* pool_mutex_ = nullptr;
zr_mutex_t* accept_mutex_ = nullptr;

// The soft limit of open descriptors; no limit reads as the largest.
uint64_t descriptor_limit_() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur;
}

}  // namespace

allocator_t* gw_root_allocator = nullptr;

extern "C" uint32_t gw_pool_max_threads(int32_t max_pool_size) {
    if (max_pool_size < 1) return max_pool_size < 0 ? GW_POOL_MAX_THREADS : 1;
    return std::min<uint32_t>(static_cast<uint32_t>(max_pool_size), GW_POOL_MAX_THREADS);
}

extern "C" uint64_t gw_descriptors_needed(uint32_t max_threads) {
    return 2 * uint64_t{max_threads} + GW_LISTENER_DESCRIPTORS;
}

extern "C" uint32_t gw_pool_threads_carried(uint64_t descriptor_limit) {
    constexpr uint64_t kFewest = 2;  // the special thread and one worker
    if (descriptor_limit < gw_descriptors_needed(kFewest)) return kFewest;
    return static_cast<uint32_t>(std::min<uint64_t>((descriptor_limit - GW_LISTENER_DESCRIPTORS) / 2, UINT32_MAX));
}

extern "C" uint32_t gw_pool_initial_count(int32_t min_pool_size, uint32_t max_threads) {
    // Read unsigned: a negative size asks for as many as may be.
    return std::min(static_cast<uint32_t>(min_pool_size), max_threads);
}

extern "C" void gw_thr_pool_init(void) {
    pool_mutex_ = zr_mutex_create();
    accept_mutex_ = zr_mutex_create();
    ZR_ASSERT(pool_mutex_ != nullptr && accept_mutex_ != nullptr);
    zr::MutexLock lock(pool_mutex_);
    max_threads_ = std::min(gw_pool_max_threads(gw_option.max_pool_size),
                            gw_pool_threads_carried(descriptor_limit_()));
    count_.store(gw_pool_initial_count(gw_option.min_pool_size, max_threads_));
    gw_thr_table_init(gw_root_allocator, max_threads_ + 1);
    gw_thr_bitmap_init(busy_, count_.load());
    gw_thr_set_busy(busy_, 1);  // the special thread's, for its whole life
}

void gw_pool_limit_pending_logons() {
    // What one host's pending logons may hold follows the pool the
    // descriptors carry, which may be smaller than MAX_POOL_SIZE.
    const uint32_t workers = max_threads_ - 1;
    const int32_t pending = gw_option_logon_pending_limit(workers);
    gw_peer_hosts_set_pending_limit(pending);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "LOGON_PENDING_PER_HOST %d OF %u WORKERS", pending, workers);
}

uint32_t gw_pool_count() { return count_.load(); }
uint32_t gw_pool_max() { return max_threads_; }
void gw_pool_set_count(uint32_t count) { count_.store(count); }
zr_mutex_t* gw_accept_mutex() { return accept_mutex_; }

void gw_pool_mark_idle(uint32_t id) {
    zr::MutexLock lock(pool_mutex_);
    gw_thr_set_idle(busy_, id);
}

void gw_pool_mark_busy(uint32_t id) {
    zr::MutexLock lock(pool_mutex_);
    gw_thr_set_busy(busy_, id);
    gw_thr_check_all_busy(busy_, count_.load());
}

void gw_pool_admit(uint32_t first, uint32_t last) {
    zr::MutexLock lock(pool_mutex_);
    for (uint32_t id = first; id <= last; ++id) gw_thr_set_idle(busy_, id);
}

void gw_pool_exclude(uint32_t first, uint32_t last) {
    zr::MutexLock lock(pool_mutex_);
    for (uint32_t id = first; id <= last; ++id) gw_thr_set_busy(busy_, id);
}
