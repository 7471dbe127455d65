// Random allocate/free/realloc sequences with the full consistency check after
// every step: on one thread, on several threads sharing one allocator, and on
// several threads each with its own child of one parent. Every block carries a
// pattern that is verified before it is freed or reallocated, so a chunk
// handed out twice or a copy that loses bytes shows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "common/region/region_alloc.h"
#include "region_test_util.h"

namespace {

constexpr size_t kSlots = 64;

// Mostly small blocks, some that take tree chunks, a few that need regions of
// their own.
int64_t draw_size(std::mt19937& rng) {
    uint32_t kind = rng() % 100;
    if (kind < 70)
        return rng() % 257;
    if (kind < 95)
        return 257 + rng() % 8000;
    return 8192 + rng() % 300000;
}

// The blocks of one thread, each filled with a pattern of its own.
class Workload {
  public:
    Workload(allocator_t* a, uint32_t seed)
        : a_(a), rng_(seed), blocks_(kSlots), sizes_(kSlots), marks_(kSlots) {}

    // One random operation on one slot.
    void step() {
        size_t slot = rng_() % kSlots;
        auto* block = static_cast<unsigned char*>(blocks_[slot]);
        if (block == nullptr) {
            int64_t n = draw_size(rng_);
            void* fresh = rng_() % 4 == 0 ? region_alloc_calloc(a_, n, __FILE__, __LINE__)
                                          : region_alloc_malloc(a_, n, __FILE__, __LINE__);
            ASSERT_NE(fresh, nullptr);
            fill(slot, fresh, n);
            return;
        }
        ASSERT_TRUE(intact(slot, sizes_[slot])) << "slot " << slot;
        if (rng_() % 2 == 0) {
            region_alloc_free(a_, block, __FILE__, __LINE__);
            blocks_[slot] = nullptr;
            return;
        }
        int64_t n = draw_size(rng_) + 1;  // realloc refuses 0
        void* moved = region_alloc_realloc(a_, block, n, __FILE__, __LINE__);
        ASSERT_NE(moved, nullptr);
        blocks_[slot] = moved;
        ASSERT_TRUE(intact(slot, std::min(n, sizes_[slot]))) << "slot " << slot << " after realloc";
        fill(slot, moved, n);
    }

    void free_all() {
        for (size_t slot = 0; slot < kSlots; ++slot) {
            if (blocks_[slot] == nullptr)
                continue;
            EXPECT_TRUE(intact(slot, sizes_[slot]));
            region_alloc_free(a_, blocks_[slot], __FILE__, __LINE__);
            blocks_[slot] = nullptr;
        }
    }

    // After a reset of the allocator: every block is gone.
    void forget_all() { std::fill(blocks_.begin(), blocks_.end(), nullptr); }

    const std::vector<void*>& blocks() const { return blocks_; }
    void check_with_blocks() const {
        region_alloc_check(a_, static_cast<int64_t>(blocks_.size()), blocks_.data());
    }

  private:
    void fill(size_t slot, void* block, int64_t n) {
        blocks_[slot] = block;
        sizes_[slot] = n;
        marks_[slot] = static_cast<uint8_t>(rng_());
        auto* bytes = static_cast<unsigned char*>(block);
        for (int64_t i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(marks_[slot] + i);
    }
    bool intact(size_t slot, int64_t n) const {
        auto* bytes = static_cast<const unsigned char*>(blocks_[slot]);
        for (int64_t i = 0; i < n; ++i) {
            if (bytes[i] != static_cast<unsigned char>(marks_[slot] + i))
                return false;
        }
        return true;
    }

    allocator_t* a_;
    std::mt19937 rng_;
    std::vector<void*> blocks_;
    std::vector<int64_t> sizes_;
    std::vector<uint8_t> marks_;
};

using zr_test::cli;
using zr_test::new_region_child;

// Shared (locked) and thread-owned (lock-free) allocators alike; some reset
// now and then, as a request's allocator is, and go on in the region kept.
TEST(RegionAllocRandom, SingleThreadSequenceKeepsEveryInvariant) {
    struct Case {
        uint32_t seed;
        bool thread_owned;
        int reset_every;  // steps; 0: never
    };
    const Case cases[] = {{1, false, 0}, {2, false, 0}, {3, false, 700}, {1, true, 0}, {4, true, 0},
                          {5, true, 300}};
    for (Case c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " thread-owned " << c.thread_owned
                                        << " reset every " << c.reset_every);
        allocator_t* a = new_region_child(&_system_allocator);
        if (c.thread_owned) {
            region_alloc_set_thread_owned(a);
            ASSERT_EQ(a->mutex, nullptr);
        }
        Workload work(a, c.seed);
        for (int i = 1; i <= 4000; ++i) {
            ASSERT_NO_FATAL_FAILURE(work.step());
            if (c.reset_every != 0 && i % c.reset_every == 0) {
                region_alloc_reset(a);
                work.forget_all();
                EXPECT_EQ(cli(a)->total_size, 0u);
            }
            work.check_with_blocks();
        }
        work.free_all();
        EXPECT_EQ(cli(a)->total_used, 0u);
        EXPECT_EQ(cli(a)->total_size, 0u);  // every region went back with its last block
        region_alloc_check(a, 0, nullptr);
        region_alloc_delete(a);
    }
}

TEST(RegionAllocRandom, ThreadsSharingOneAllocatorKeepEveryInvariant) {
    constexpr int kThreads = 4;
    allocator_t* a = new_region_child(&_system_allocator);
    std::vector<Workload> works;
    for (int t = 0; t < kThreads; ++t)
        works.emplace_back(a, 100 + t);
    std::vector<std::thread> threads;
    for (Workload& work : works) {
        threads.emplace_back([&work, a] {
            for (int i = 0; i < 3000; ++i) {
                ASSERT_NO_FATAL_FAILURE(work.step());
                region_alloc_check(a, 0, nullptr);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    std::vector<void*> all;
    for (const Workload& work : works)
        all.insert(all.end(), work.blocks().begin(), work.blocks().end());
    region_alloc_check(a, static_cast<int64_t>(all.size()), all.data());
    for (Workload& work : works)
        work.free_all();
    EXPECT_EQ(cli(a)->total_used, 0u);
    EXPECT_EQ(cli(a)->total_size, 0u);
    region_alloc_delete(a);
}

// Siblings come and go on several threads at once under one parent, whose
// children list only changes under its lock; half of them are deleted with
// their blocks still live, half are reset midway (moving to the tail of the
// list), and half are thread-owned by the thread using them.
void run_sibling_threads(allocator_t* parent) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([parent, t] {
            for (int round = 0; round < 4; ++round) {
                allocator_t* a = new_region_child(parent);
                if (round >= 2)
                    region_alloc_set_thread_owned(a);
                Workload work(a, static_cast<uint32_t>(1000 * t + round));
                for (int i = 1; i <= 800; ++i) {
                    ASSERT_NO_FATAL_FAILURE(work.step());
                    if (round % 2 == 1 && i == 400) {  // reset while siblings come and go
                        region_alloc_reset(a);
                        work.forget_all();
                    }
                    work.check_with_blocks();
                }
                if (round % 2 == 0)
                    work.free_all();
                region_alloc_delete(a);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
}

TEST(RegionAllocRandom, ThreadsWithSiblingAllocatorsKeepEveryInvariant) {
    allocator_t* parent = new_region_child(&_system_allocator);
    run_sibling_threads(parent);
    EXPECT_TRUE(zr_list_is_empty(&parent->children));
    region_alloc_delete(parent);
}

// A thread-owned parent has no mutex; other threads still add and delete its
// children.
TEST(RegionAllocRandom, ThreadsWithSiblingsUnderThreadOwnedParentKeepEveryInvariant) {
    allocator_t* parent = new_region_child(&_system_allocator);
    region_alloc_set_thread_owned(parent);
    run_sibling_threads(parent);
    EXPECT_TRUE(zr_list_is_empty(&parent->children));
    region_alloc_delete(parent);
}

// The system allocator has no mutex; its children list must still survive
// top-level allocators created and deleted on several threads.
TEST(RegionAllocRandom, ThreadsWithTopLevelAllocatorsKeepTheSystemChildrenList) {
    const zr_list_node_t* before_first = _system_allocator.children.next;
    run_sibling_threads(&_system_allocator);
    EXPECT_EQ(_system_allocator.children.next, before_first);
    for (zr_list_node_t* n = _system_allocator.children.next; n != &_system_allocator.children; n = n->next)
        ASSERT_EQ(n->next->prev, n);
}

}  // namespace
