// The pool's sizes (by the configuration and by the descriptor limit), busy
// bitmap and slot semaphores: the table bounds, the bit of each id, the
// all-busy test over exactly the words the pool uses, and a try-wait that
// takes a post only when one is there.
#include <gtest/gtest.h>

#include "gateway/pool/gw_pool.h"

namespace {

TEST(PoolSizes, MaxHeldToOneThrough1024AndMinToMax) {
    struct Case { int32_t max_pool; int32_t min_pool; uint32_t max_threads; uint32_t count; };
    const Case cases[] = {
        {100, 10, 100, 10}, {8, 20, 8, 8},       // MIN above MAX: bounded by the table
        {2000, 5, 1024, 5}, {-1, 5, 1024, 5},     // above 1024 or negative: 1024
        {0, 10, 1, 1},      {1024, -1, 1024, 1024}, // negative MIN read unsigned: as many as may be
        {10, 0, 10, 0},
    };
    for (const Case& c : cases) {
        const uint32_t max_threads = gw_pool_max_threads(c.max_pool);
        EXPECT_EQ(max_threads, c.max_threads) << c.max_pool;
        EXPECT_EQ(gw_pool_initial_count(c.min_pool, max_threads), c.count) << c.min_pool;
    }
}

TEST(PoolSizes, ThreadsCarriedLeaveASocketBesideEachThreadsLog) {
    struct Case { uint64_t limit; uint32_t threads; };
    const Case cases[] = {
        {64, 28}, {65, 29}, {2055, 1024},  // (limit - 7) / 2: a log and a socket each
        {11, 2},  {0, 2},                  // never fewer than the special thread and a worker
        {UINT64_MAX, UINT32_MAX},          // no limit: the table alone bounds the pool
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gw_pool_threads_carried(c.limit), c.threads) << c.limit;
        if (c.limit >= gw_descriptors_needed(2)) {
            EXPECT_LE(gw_descriptors_needed(c.threads), c.limit) << c.limit;
        }
    }
}

TEST(PoolBitmap, IdsMapFromTheTopBitOfWordZero) {
    uint64_t bitmap[GW_POOL_BITMAP_WORDS];
    gw_thr_bitmap_init(bitmap, 65);
    EXPECT_EQ(bitmap[0], 0u);
    EXPECT_EQ(bitmap[1], ~uint64_t{0} >> 1);  // id 65 is the top bit of word 1
    EXPECT_EQ(bitmap[2], ~uint64_t{0});
    gw_thr_set_busy(bitmap, 1);
    EXPECT_EQ(bitmap[0], uint64_t{1} << 63);
    gw_thr_set_busy(bitmap, 64);
    EXPECT_EQ(bitmap[0], (uint64_t{1} << 63) | 1u);
    gw_thr_set_idle(bitmap, 1);
    EXPECT_EQ(bitmap[0], 1u);
}

TEST(PoolBitmap, AllBusyOnlyWhenEveryMemberIsBusy) {
    for (uint32_t count : {1u, 63u, 64u, 65u, 1024u}) {
        uint64_t bitmap[GW_POOL_BITMAP_WORDS];
        gw_thr_bitmap_init(bitmap, count);
        for (uint32_t id = 1; id < count; ++id) gw_thr_set_busy(bitmap, id);
        EXPECT_FALSE(gw_thr_all_busy(bitmap, count)) << count;
        gw_thr_set_busy(bitmap, count);
        EXPECT_TRUE(gw_thr_all_busy(bitmap, count)) << count;
    }
}

TEST(PoolBitmap, EmptyPoolIsNeverAllBusy) {
    uint64_t bitmap[GW_POOL_BITMAP_WORDS];
    gw_thr_bitmap_init(bitmap, 0);
    EXPECT_FALSE(gw_thr_all_busy(bitmap, 0));
}

// The maximum count is 1: a second post before a wait is not kept.
TEST(PoolSemaphore, TryWaitTakesOnePostAndNeverWaits) {
    zr_sem_t* sem = gw_sem_init(0);
    EXPECT_FALSE(gw_sem_trywait(sem));
    gw_sem_post(sem);
    gw_sem_post(sem);
    EXPECT_TRUE(gw_sem_trywait(sem));
    EXPECT_FALSE(gw_sem_trywait(sem));
    zr_sem_destroy(sem);
}

}  // namespace
