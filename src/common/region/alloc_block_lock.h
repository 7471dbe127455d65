/*
 * The lock of a shared region allocator's block operations (allocation,
 * reallocation, free, the consistency check): a word of the allocator
 * (CLI_alloc_t::block_lock), 0 free, 1 held, 2 held with a thread that may be
 * asleep on it (the futex mutex of Drepper's "Futexes Are Tricky").
 *
 * Why not the allocator's mutex: that one is robust and recursive, and its
 * lock and unlock were most of a block operation's time; under contention its
 * waiters went to sleep at once, so threads sharing one allocator spent their
 * time in the kernel handing it over. A block operation holds this lock for
 * well under a microsecond and calls nothing that could take it again, so a
 * waiter first spins a little (the holder is most likely running), then
 * yields, and only then sleeps. The mutex still guards the allocator's list
 * of children, and whether it is NULL still says whether the allocator is
 * thread-owned (no lock at all).
 */
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

#include "common/region/region_alloc.h"

namespace zr_alloc {

class BlockLock {
public:
    // Locks `alloc` unless it is thread-owned.
    explicit BlockLock(CLI_alloc_t* alloc)
        : word_(alloc->header.mutex != nullptr ? &alloc->block_lock : nullptr) {
        if (word_ != nullptr) {
            uint32_t expected = 0;
            if (!state().compare_exchange_strong(expected, 1, std::memory_order_acquire))
                lock_slowly_();
        }
    }
    ~BlockLock() {
        if (word_ != nullptr && state().exchange(0, std::memory_order_release) == 2)
            state().notify_one();
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    static constexpr int kSpins = 100;
    static constexpr int kYields = 8;

    std::atomic_ref<uint32_t> state() const { return std::atomic_ref<uint32_t>(*word_); }

    [[gnu::noinline]] void lock_slowly_() {
        for (int i = 0; i < kSpins + kYields; ++i) {
            if (i < kSpins) {
                __builtin_ia32_pause();
            } else {
                sched_yield();
            }
            uint32_t expected = 0;
            if (state().load(std::memory_order_relaxed) == 0 &&
                state().compare_exchange_strong(expected, 1, std::memory_order_acquire))
                return;
        }
        // Marked 2 while anyone may sleep, so that the unlock wakes one.
        while (state().exchange(2, std::memory_order_acquire) != 0)
            state().wait(2, std::memory_order_relaxed);
    }

    uint32_t* word_;
};

}  // namespace zr_alloc
