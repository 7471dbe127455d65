/*
 * The pool's busy bitmap: thread id k (1..1024) owns bit 63 - (k - 1) % 64 of
 * word (k - 1) / 64, counted from the most significant bit of word 0 onward.
 * These functions take no lock; the callers hold the pool mutex.
 */
#include "gateway/pool/gw_pool.h"

#include "common/sys/zr_assert.h"

namespace {

constexpr uint64_t kAllOnes = ~uint64_t{0};

uint64_t bit_(uint32_t id) { return uint64_t{1} << (63 - (id - 1) % 64); }

}  // namespace

extern "C" void gw_thr_set_busy(uint64_t* bitmap, uint32_t id) {
    ZR_ASSERT(id >= 1 && id <= GW_POOL_MAX_THREADS);
    bitmap[(id - 1) / 64] |= bit_(id);
}

extern "C" void gw_thr_set_idle(uint64_t* bitmap, uint32_t id) {
    ZR_ASSERT(id >= 1 && id <= GW_POOL_MAX_THREADS);
    bitmap[(id - 1) / 64] &= ~bit_(id);
}

extern "C" void gw_thr_bitmap_init(uint64_t* bitmap, uint32_t count) {
    ZR_ASSERT(count <= GW_POOL_MAX_THREADS);
    for (uint32_t word = 0; word < GW_POOL_BITMAP_WORDS; ++word) bitmap[word] = kAllOnes;
    for (uint32_t id = 1; id <= count; ++id) gw_thr_set_idle(bitmap, id);
}

extern "C" bool gw_thr_all_busy(const uint64_t* bitmap, uint32_t count) {
    if (count == 0) return false;
    ZR_ASSERT(count <= GW_POOL_MAX_THREADS);
    for (uint32_t word = 0; word <= (count - 1) / 64; ++word)
        if (bitmap[word] != kAllOnes) return false;
    return true;
}

extern "C" void gw_thr_check_all_busy(const uint64_t* bitmap, uint32_t count) {
    if (gw_thr_all_busy(bitmap, count)) gw_event_post(0, GW_EVENT_ALL_BUSY);
}
