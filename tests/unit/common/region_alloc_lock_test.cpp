// The block lock of a shared region allocator: threads that contend for it
// long enough to spin, yield and sleep still never hold it together.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/region/alloc_block_lock.h"
#include "region_test_util.h"

namespace {

// A plain counter bumped under the lock by many threads at once: a lost
// update would show an overlap (and ThreadSanitizer would name the race).
TEST(RegionAllocBlockLock, ContendingThreadsNeverHoldItTogether) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    zr_test::RegionPtr a = zr_test::new_region_allocator();
    CLI_alloc_t* alloc = zr_test::cli(a.get());
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([alloc, &counter] {
            for (int i = 0; i < kRounds; ++i) {
                zr_alloc::BlockLock lock(alloc);
                long seen = counter;
                std::this_thread::yield();  // hold it long enough for the others to wait
                counter = seen + 1;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_EQ(alloc->block_lock, 0u);  // free, with no sleeper marked
}

// A waiter that ran out of spins and yields marks the lock and sleeps; the
// holder's unlock must wake it.
TEST(RegionAllocBlockLock, WaiterThatWentToSleepIsWokenByTheUnlock) {
    zr_test::RegionPtr a = zr_test::new_region_allocator();
    CLI_alloc_t* alloc = zr_test::cli(a.get());
    std::atomic<bool> entered{false};
    std::thread waiter;
    {
        zr_alloc::BlockLock lock(alloc);
        waiter = std::thread([alloc, &entered] {
            zr_alloc::BlockLock lock(alloc);
            entered = true;
        });
        std::atomic_ref<uint32_t> word(alloc->block_lock);
        while (word.load() != 2)  // the waiter is about to sleep, or asleep
            std::this_thread::yield();
        EXPECT_FALSE(entered);
    }
    waiter.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(alloc->block_lock, 0u);
}

}  // namespace
