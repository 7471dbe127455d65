// The region allocator's front: freed chunks of blocks up to 1 KiB wait on
// exact-size lists, still framed and checked, and go back into the bins
// before the allocator grows and when its last block is freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/region/alloc_alg.h"
#include "common/region/region_alloc.h"
#include "region_test_util.h"

namespace {

using zr_alloc::chunk_size;
using zr_alloc::held;
using zr_alloc::mem_chunk;
using zr_test::cli;
using zr_test::new_region_allocator;
using zr_test::RegionPtr;

void* alloc(allocator_t* a, int64_t n) {
    return region_alloc_malloc(a, n, __FILE__, __LINE__);
}

void free_block(allocator_t* a, void* block) {
    region_alloc_free(a, block, __FILE__, __LINE__);
}

void check(allocator_t* a, const std::vector<void*>& blocks) {
    region_alloc_check(a, static_cast<int64_t>(blocks.size()), blocks.data());
}

struct HoldCase {
    int64_t freed;    // block freed between two blocks in use
    int64_t request;  // the next request
    bool held;        // the freed chunk waits in the front
    bool reused;      // the request gets the freed block back
};

// Held chunks count as free (not in total_used) and pass the check; a request
// of the same chunk size, or up to 48 bytes less, gets the chunk back whole.
TEST(RegionAllocFront, FreedChunkWaitsForARequestOfItsSize) {
    const HoldCase cases[] = {
        {0, 0, true, true},        // the smallest chunk, 56 bytes
        {100, 100, true, true},
        {100, 60, true, true},     // 152-byte chunk for 108: 44 to spare, whole
        {100, 40, true, false},    // 88 would leave 64: not from the front
        {1024, 1024, true, true},  // the largest chunk the front takes, 1072 bytes
        {1025, 1025, false, true}, // beyond it: binned, then best fit finds it
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freed << " then " << c.request);
        RegionPtr a = new_region_allocator();
        void* before = alloc(a.get(), 16);
        void* block = alloc(a.get(), c.freed);
        void* after = alloc(a.get(), 16);
        const uint64_t chunk = chunk_size(mem_chunk(block));
        const uint64_t used = cli(a.get())->total_used;
        free_block(a.get(), block);
        EXPECT_EQ(held(mem_chunk(block)), c.held);
        EXPECT_EQ(cli(a.get())->total_used, used - chunk);
        check(a.get(), {before, after});

        void* again = alloc(a.get(), c.request);
        EXPECT_EQ(again == block, c.reused);
        if (c.reused) {
            EXPECT_EQ(chunk_size(mem_chunk(again)), chunk);
        }
        check(a.get(), {before, after, again});
        free_block(a.get(), again);
        free_block(a.get(), after);
        free_block(a.get(), before);
        EXPECT_EQ(cli(a.get())->total_size, 0u);  // held chunks went back too
    }
}

// Before the allocator grows, the held chunks go back into the bins, merge
// with their free neighbours and serve the request from the regions it holds.
TEST(RegionAllocFront, HeldChunksMergeBeforeTheAllocatorGrows) {
    RegionPtr a = new_region_allocator();
    std::vector<void*> blocks;
    while (cli(a.get())->total_size == 0 || cli(a.get())->dvsize >= 152)
        blocks.push_back(alloc(a.get(), 100));  // fills the first region
    const uint64_t region = cli(a.get())->total_size;
    std::vector<void*> kept;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 8 == 0) {
            kept.push_back(blocks[i]);
        } else {
            free_block(a.get(), blocks[i]);
            EXPECT_TRUE(held(mem_chunk(blocks[i]))) << i;
        }
    }
    check(a.get(), kept);

    void* merged = alloc(a.get(), 900);  // fits only into seven merged chunks
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(cli(a.get())->total_size, region);
    EXPECT_TRUE(zr_alloc::front_is_empty(cli(a.get())->front));
    kept.push_back(merged);
    check(a.get(), kept);
}

// A request that neither the front's fits, the bins nor the victim can serve
// takes the smallest held chunk with room to spare, cut to its size, before
// the front is flushed: the other held chunks stay held, the rest of the cut
// chunk goes to a bin and the allocator does not grow.
TEST(RegionAllocFront, LargerHeldChunkIsSplitBeforeTheFrontIsFlushed) {
    RegionPtr a = new_region_allocator();
    void* large = alloc(a.get(), 300);  // a 352-byte chunk
    std::vector<void*> blocks;
    do {
        blocks.push_back(alloc(a.get(), 100));  // the first one makes the region's rest the victim
    } while (cli(a.get())->dvsize >= 152);
    while (cli(a.get())->dvsize >= 88)
        blocks.push_back(alloc(a.get(), 40));  // the victim is too small for 40 bytes now
    ASSERT_GE(blocks.size(), 3u);
    const uint64_t region = cli(a.get())->total_size;
    void* small = blocks[1];  // a 152-byte chunk between two in use
    blocks[1] = nullptr;
    free_block(a.get(), small);
    free_block(a.get(), large);
    ASSERT_TRUE(held(mem_chunk(small)));

    void* taken = alloc(a.get(), 40);  // an 88-byte chunk: 152 has 64 to spare
    EXPECT_EQ(taken, small);
    EXPECT_EQ(chunk_size(mem_chunk(taken)), 88u);
    EXPECT_TRUE(held(mem_chunk(large)));
    EXPECT_EQ(cli(a.get())->total_size, region);
    blocks[1] = taken;
    check(a.get(), blocks);
}

TEST(RegionAllocFrontDeathTest, DamageToAHeldChunkIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Damage {
        const char* what;
        int offset;  // from the freed block's start
    };
    const Damage damages[] = {
        {"write after free into the block's first bytes", 0},
        {"write before the block, into its front zone", -1},
    };
    const char* report =
        "REDZONE CHECK ERROR\\. \\(malloc from:filename=\\(freed block\\), line=[0-9]+, size=0\n"
        "FRONT REDZONE:\n.*REAR REDZONE:\n.*Assertion fail with condition 'false'";
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        RegionPtr a = new_region_allocator();
        void* keep = alloc(a.get(), 16);
        auto* block = static_cast<char*>(alloc(a.get(), 200));
        free_block(a.get(), block);
        block[d.offset] ^= 1;
        EXPECT_DEATH(check(a.get(), {keep}), report);  // found by the check
        EXPECT_DEATH(alloc(a.get(), 200), report);     // and before reuse
        block[d.offset] ^= 1;
        check(a.get(), {keep});
    }
}

TEST(RegionAllocFrontDeathTest, FreeingAHeldChunkAgainIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegionPtr a = new_region_allocator();
    void* keep = alloc(a.get(), 16);
    void* block = alloc(a.get(), 200);
    free_block(a.get(), block);
    EXPECT_DEATH(free_block(a.get(), block), "CINUSE\\(MEM2CHUNK\\(base\\)\\)");
    EXPECT_DEATH(region_alloc_realloc(a.get(), block, 300, __FILE__, __LINE__),
                 "CINUSE\\(MEM2CHUNK\\(ptr\\)\\)");
    check(a.get(), {keep});
}

#ifdef ZR_ALLOC_ASAN
// Blocks that a reset freed lie in the region it kept: still poisoned.
TEST(RegionAllocFrontDeathTest, ResetPoisonsTheRegionItKeeps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegionPtr a = new_region_allocator();
    auto* block = static_cast<volatile char*>(alloc(a.get(), 100));
    region_alloc_reset(a.get());
    ASSERT_NE(cli(a.get())->kept_region, nullptr);
    EXPECT_DEATH((void)block[0], "AddressSanitizer: use-after-poison");
}
#endif

}  // namespace
