// The region allocator's arithmetic, bins, realloc, guard zones, limits,
// dump and the fixed allocator, observed through the allocator's own fields,
// the chunk heads and its consistency check.
#include "common/region/region_alloc.h"
#include "region_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/region/alloc_alg.h"
#include "common/region/region_heap.h"
#include "common/text/zr_dump.h"

namespace {

using zr_alloc::chunk_size;
using zr_alloc::mem_chunk;
using zr_alloc::tree_index;

using zr_test::cli;
using zr_test::new_region_allocator;
using zr_test::RegionPtr;

uint64_t chunk_of(void* block) {
    return chunk_size(mem_chunk(block));
}

void* alloc(allocator_t* a, int64_t n) {
    return region_alloc_malloc(a, n, __FILE__, __LINE__);
}

void check(allocator_t* a, const std::vector<void*>& blocks) {
    region_alloc_check(a, static_cast<int64_t>(blocks.size()), blocks.data());
}

// The size of the root chunk of the tree bin that holds `size`, or 0.
uint64_t tree_root_size(allocator_t* a, uint64_t size) {
    alloc_tchunk_t* root = cli(a)->treebins[tree_index(size)];
    return root == nullptr ? 0 : chunk_size(root);
}

// Opens a block's whole chunk to the test's reads and writes; under ASan the
// allocator keeps the bytes behind the block poisoned. Its next free or
// realloc poisons them again.
void expose_chunk(void* block) {
    zr_alloc::unpoison_chunk_body(mem_chunk(block), chunk_of(block));
}

// Front zone, debug header and rear zone of a block of `n` bytes.
void expect_framed(void* block, int64_t n, uint32_t line) {
    expose_chunk(block);
    auto* b = static_cast<unsigned char*>(block);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(b[-i], 0xA7) << "front zone byte " << -i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b[n + i], 0x9D) << "rear zone byte " << i;
    zr_alloc::alloc_dbginfo_t info = zr_alloc::dbg_read(reinterpret_cast<char*>(mem_chunk(block)));
    EXPECT_STREQ(info.file, __FILE__);
    EXPECT_EQ(info.size, n);
    EXPECT_EQ(info.line, line);
}

struct FirstRequestCase {
    int64_t request;
    uint64_t chunk;      // chunk handed out
    uint64_t region;     // the new region's size
    uint64_t tree_rest;  // rest of the region in a tree bin, 0 for none
};

// One request in a new allocator: its chunk, its region and where the rest of
// the region goes; freeing the block gives the region back.
TEST(RegionAllocArithmetic, FirstRequestTakesChunkAndRegionOfTheDocumentedSize) {
    const FirstRequestCase cases[] = {
        {0, 56, 4096, 3992},
        {100, 152, 4096, 3896},
        {3990, 4048, 4096, 0},  // an 8-byte rest cannot be a chunk: it stays in the block's
        {4000, 4048, 4096, 0},
        {4049, 4104, 4152, 0},  // more than 4096 - 48: the region fits the chunk
        {1 << 20, (1 << 20) + 48, (1 << 20) + 96, 0},
    };
    for (const FirstRequestCase& c : cases) {
        SCOPED_TRACE(c.request);
        RegionPtr a = new_region_allocator();
        uint32_t line = __LINE__ + 1;
        void* block = region_alloc_malloc(a.get(), c.request, __FILE__, line);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(chunk_of(block), c.chunk);
        EXPECT_EQ(cli(a.get())->total_size, c.region);
        EXPECT_EQ(cli(a.get())->total_used, c.chunk);
        EXPECT_EQ(cli(a.get())->dvsize, 0u);
        EXPECT_EQ(cli(a.get())->smallmap, 0u);
        if (c.tree_rest == 0) {
            EXPECT_EQ(cli(a.get())->treemap, 0u);
        } else {
            EXPECT_EQ(cli(a.get())->treemap, 1u << tree_index(c.tree_rest));
            EXPECT_EQ(tree_root_size(a.get(), c.tree_rest), c.tree_rest);
        }
        expect_framed(block, c.request, line);
        check(a.get(), {block});

        region_alloc_free(a.get(), block, __FILE__, __LINE__);
        EXPECT_EQ(cli(a.get())->total_size, 0u);
        EXPECT_EQ(cli(a.get())->total_used, 0u);
        check(a.get(), {});
    }
}

TEST(RegionAllocArithmetic, RegionsGrowByHalfTheTotalUpToOneMebibyte) {
    RegionPtr a = new_region_allocator();
    const uint64_t first_regions[] = {4096, 4096, 4096, 6144, 9216, 13824, 20736, 31104, 46656};
    std::vector<uint64_t> grown;
    std::vector<void*> blocks;
    while (cli(a.get())->total_size < (8u << 20)) {
        uint64_t before = cli(a.get())->total_size;
        blocks.push_back(alloc(a.get(), 200));
        ASSERT_NE(blocks.back(), nullptr);
        if (cli(a.get())->total_size != before)
            grown.push_back(cli(a.get())->total_size - before);
    }
    ASSERT_GT(grown.size(), std::size(first_regions));
    for (size_t i = 0; i < std::size(first_regions); ++i)
        EXPECT_EQ(grown[i], first_regions[i]) << i;
    EXPECT_EQ(grown.back(), 1u << 20);
    for (uint64_t size : grown)
        EXPECT_LE(size, 1u << 20);
    check(a.get(), blocks);
}

TEST(RegionAllocBins, SmallRequestsAreCarvedOneAfterAnotherFromTheDesignatedVictim) {
    RegionPtr a = new_region_allocator();
    auto* b1 = static_cast<char*>(alloc(a.get(), 100));
    auto* b2 = static_cast<char*>(alloc(a.get(), 100));  // splits the 3896-byte tree chunk
    EXPECT_EQ(b2, b1 + 152);
    EXPECT_EQ(cli(a.get())->dvsize, 3896u - 152);
    EXPECT_EQ(cli(a.get())->treemap, 0u);
    auto* b3 = static_cast<char*>(alloc(a.get(), 100));
    EXPECT_EQ(b3, b2 + 152);
    EXPECT_EQ(cli(a.get())->dvsize, 3896u - 2 * 152);
    check(a.get(), {b1, b2, b3});

    // A freed small chunk between chunks in use waits in the front, unmerged
    // and out of the bins, and is the first choice for the same size again.
    region_alloc_free(a.get(), b2, __FILE__, __LINE__);
    EXPECT_TRUE(zr_alloc::held(mem_chunk(b2)));
    EXPECT_EQ(cli(a.get())->smallmap, 0u);
    check(a.get(), {b1, b3});
    EXPECT_EQ(alloc(a.get(), 100), b2);
    EXPECT_FALSE(zr_alloc::held(mem_chunk(b2)));
}

// Chunks above the front's largest size (1072 bytes) go straight to the trees.
TEST(RegionAllocBins, LargeRequestsTakeTheBestFittingTreeChunk) {
    RegionPtr a = new_region_allocator();
    // Chunks A 1152, S1 56, B 1096, S2 56, C 1568, S3 56 in one region.
    void* block_a = alloc(a.get(), 1104);
    void* s1 = alloc(a.get(), 8);
    void* block_b = alloc(a.get(), 1048);
    void* s2 = alloc(a.get(), 8);
    void* block_c = alloc(a.get(), 1520);
    void* s3 = alloc(a.get(), 8);
    ASSERT_EQ(cli(a.get())->total_size, 4096u);
    ASSERT_EQ(cli(a.get())->dvsize, 64u);
    for (void* b : {block_b, block_c, block_a})
        region_alloc_free(a.get(), b, __FILE__, __LINE__);
    check(a.get(), {s1, s2, s3});

    EXPECT_EQ(alloc(a.get(), 1048), block_b);  // exact fit
    void* fit = alloc(a.get(), 1060);          // 1108 bytes: A with 44 to spare, kept whole
    EXPECT_EQ(fit, block_a);
    EXPECT_EQ(chunk_of(fit), 1152u);
    void* split = alloc(a.get(), 1200);  // 1248 bytes from C; the 320 left go to a bin
    EXPECT_EQ(split, block_c);
    EXPECT_EQ(chunk_of(split), 1248u);
    EXPECT_EQ(tree_root_size(a.get(), 320), 320u);
    EXPECT_EQ(cli(a.get())->dvsize, 64u);
    check(a.get(), {s1, s2, s3, block_b, fit, split});
}

TEST(RegionAllocBins, ShrinkingAHugeBlockLeavesItsTailInTheLastTreeBin) {
    RegionPtr a = new_region_allocator();
    void* block = alloc(a.get(), 20 << 20);
    void* kept = region_alloc_realloc(a.get(), block, 100, __FILE__, __LINE__);
    EXPECT_EQ(kept, block);
    uint64_t tail = (20u << 20) + 48 - 152;
    EXPECT_EQ(cli(a.get())->treemap, 1u << 31);
    EXPECT_EQ(tree_root_size(a.get(), tail), tail);
    check(a.get(), {kept});
    region_alloc_free(a.get(), kept, __FILE__, __LINE__);
    EXPECT_EQ(cli(a.get())->total_size, 0u);
}

// What lies behind the block before the realloc.
enum Behind : int64_t {
    kRegionRest = 0,  // the rest of the region, the designated victim
    kInUse = -1,      // a block in use
    // any other value: a freed block of that many bytes, then a block in use
};

struct ReallocCase {
    int64_t from;
    int64_t to;
    int64_t behind;
    bool same_block;
};

// Contents survive, the debug header names the realloc, both zones frame the
// new size, and a later free finds no damage. Growing takes the free chunk
// behind the block when it is large enough, else copies to a new chunk.
TEST(RegionAllocRealloc, KeepsContentsAndMovesBothGuardZonesToTheNewEnd) {
    const ReallocCase cases[] = {
        {100, 90, kRegionRest, true},    // 8 bytes of surplus: the chunk is kept whole
        {1000, 952, kRegionRest, true},  // 48 bytes of surplus: kept whole
        {1000, 944, kRegionRest, true},  // 56 bytes of surplus: cut off and freed
        {1000, 10, kRegionRest, true},
        {300, 300, kRegionRest, true},
        {10, 1000, kRegionRest, true},  // grows into the designated victim
        {10, 1000, kInUse, false},      // nothing free behind: copied to a new chunk
        // The freed block behind waits in the front; growing releases it first.
        {100, 600, 700, true},  // grows into it; the 256 left go to a tree bin
        {100, 140, 8, true},    // takes a 56-byte chunk whole (16 bytes to spare)
        {100, 600, 8, false},   // the chunk behind is too small: copied
        {5000, 200000, kRegionRest, false},
    };
    for (const ReallocCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " behind " +
                     std::to_string(c.behind));
        RegionPtr a = new_region_allocator();
        void* guard = alloc(a.get(), 16);  // keeps the region alive across the move
        auto* block = static_cast<unsigned char*>(alloc(a.get(), c.from));
        for (int64_t i = 0; i < c.from; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        void* freed = c.behind > 0 ? alloc(a.get(), c.behind) : nullptr;
        void* blocker = c.behind != kRegionRest ? alloc(a.get(), 16) : nullptr;
        if (freed != nullptr)
            region_alloc_free(a.get(), freed, __FILE__, __LINE__);

        uint32_t line = __LINE__ + 1;
        auto* moved =
            static_cast<unsigned char*>(region_alloc_realloc(a.get(), block, c.to, __FILE__, line));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved == block, c.same_block);
        for (int64_t i = 0; i < std::min(c.from, c.to); ++i) {
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << i;
        }
        expect_framed(moved, c.to, line);
        uint64_t blocker_chunk = blocker != nullptr ? chunk_of(blocker) : 0;
        EXPECT_EQ(cli(a.get())->total_used, chunk_of(guard) + chunk_of(moved) + blocker_chunk);
        if (blocker != nullptr) {
            check(a.get(), {guard, moved, blocker});
            region_alloc_free(a.get(), blocker, __FILE__, __LINE__);
        } else {
            check(a.get(), {guard, moved});
        }

        std::memset(moved, 0x5A, static_cast<size_t>(c.to));
        region_alloc_free(a.get(), moved, __FILE__, __LINE__);
        region_alloc_free(a.get(), guard, __FILE__, __LINE__);
        EXPECT_EQ(cli(a.get())->total_size, 0u);
    }
}

TEST(RegionAllocCalloc, ZeroesAReusedDirtyBlock) {
    RegionPtr a = new_region_allocator();
    void* keep = alloc(a.get(), 8);
    void* dirty = alloc(a.get(), 200);
    std::memset(dirty, 0xFF, 200);
    region_alloc_free(a.get(), dirty, __FILE__, __LINE__);
    auto* zeroed =
        static_cast<unsigned char*>(region_alloc_calloc(a.get(), 200, __FILE__, __LINE__));
    ASSERT_EQ(static_cast<void*>(zeroed), dirty);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(zeroed[i], 0) << i;
    check(a.get(), {keep, zeroed});
}

// Sizes are 64-bit: nothing is truncated to 32 bits or wraps, and a chunk
// that would reach 2 GiB is refused before the allocator grows.
TEST(RegionAllocLimits, NegativeAndOversizedRequestsGetNullWithoutGrowing) {
    const int64_t sizes[] = {
        -1, INT64_MIN, INT64_MAX, INT64_MAX - 40, (INT64_C(1) << 31) - 96, (INT64_C(1) << 32) + 8};
    RegionPtr a = new_region_allocator();
    auto* block = static_cast<char*>(alloc(a.get(), 24));
    std::memcpy(block, "still here, intact", 19);
    uint64_t total = cli(a.get())->total_size;
    for (int64_t n : sizes) {
        SCOPED_TRACE(n);
        EXPECT_EQ(alloc(a.get(), n), nullptr);
        EXPECT_EQ(region_alloc_calloc(a.get(), n, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(region_alloc_realloc(a.get(), block, n, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(cli(a.get())->total_size, total);
    }
    EXPECT_STREQ(block, "still here, intact");
    check(a.get(), {block});
    region_alloc_free(a.get(), block, __FILE__, __LINE__);
}

// Where the damaged block came from: each way a chunk is handed out writes
// the zones on a path of its own.
enum class Source {
    kNewRegion,          // the first block of a new allocator
    kCarvedAfterReset,   // carved from the region a reset kept, front and bins empty
    kCarvedThreadOwned,  // the same in a thread-owned allocator, which carves without a search
    kFromTheFront,       // a freed chunk of the same size taken back
};

TEST(RegionAllocGuardZonesDeathTest, ByteWrittenPastTheEndIsReportedOnFreeAndRealloc) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Source sources[] = {Source::kNewRegion, Source::kCarvedAfterReset,
                              Source::kCarvedThreadOwned, Source::kFromTheFront};
    const char* report =
        "REDZONE CHECK ERROR\\. \\(malloc from:filename=[^,]*region_alloc_test\\.cpp, "
        "line=[0-9]+, size=10\n"
        "FRONT REDZONE:\n.*REAR REDZONE:\n.*Assertion fail with condition 'false'";
    for (Source source : sources) {
        SCOPED_TRACE(static_cast<int>(source));
        RegionPtr a = new_region_allocator();
        const bool carved =
            source == Source::kCarvedAfterReset || source == Source::kCarvedThreadOwned;
        if (source == Source::kCarvedThreadOwned)
            region_alloc_set_thread_owned(a.get());
        void* keep = nullptr;
        if (carved) {
            for (int i = 0; i < 20; ++i)
                alloc(a.get(), 500);
            region_alloc_reset(a.get());
            keep = alloc(a.get(), 300);
        } else if (source == Source::kFromTheFront) {
            keep = alloc(a.get(), 16);
            region_alloc_free(a.get(), alloc(a.get(), 10), __FILE__, __LINE__);
        }
        auto* block = static_cast<char*>(alloc(a.get(), 10));
        if (carved) {
            EXPECT_EQ(block, static_cast<char*>(keep) + chunk_of(keep));
            EXPECT_EQ(cli(a.get())->total_used, chunk_of(keep) + chunk_of(block));
        }
#ifdef ZR_ALLOC_ASAN
        EXPECT_DEATH(static_cast<volatile char*>(block)[10] = 0, "AddressSanitizer");
#endif
        expose_chunk(block);  // under ASan the write itself would be caught (below)
        block[10] = 0;
        EXPECT_DEATH(region_alloc_free(a.get(), block, __FILE__, __LINE__), report);
        EXPECT_DEATH(region_alloc_realloc(a.get(), block, 400, __FILE__, __LINE__), report);
        block[10] = static_cast<char>(0x9D);
        check(a.get(), keep != nullptr ? std::vector<void*>{keep, block} : std::vector<void*>{block});
    }
}

#ifdef ZR_ALLOC_ASAN
// Under ASan a stray access is caught where it happens: behind a block, in a
// free chunk, and in a freed block.
TEST(RegionAllocPoisonDeathTest, AccessesOutsideTheBlocksInUseAreCaughtAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegionPtr a = new_region_allocator();
    auto* block = static_cast<volatile char*>(alloc(a.get(), 10));
    auto* freed = static_cast<volatile char*>(alloc(a.get(), 300));
    region_alloc_free(a.get(), const_cast<char*>(freed), __FILE__, __LINE__);
    EXPECT_DEATH(block[10] = 1, "AddressSanitizer");
    EXPECT_DEATH(block[14] = 1, "AddressSanitizer");
    EXPECT_DEATH((void)freed[100], "AddressSanitizer: use-after-poison");
    block[9] = 1;  // the block itself is the caller's
    check(a.get(), {const_cast<char*>(block)});
    region_alloc_free(a.get(), const_cast<char*>(block), __FILE__, __LINE__);
}

void* dry_take_(size_t) { return nullptr; }
void heap_give_back_(void* block) { std::free(block); }
constexpr zr_alloc::region_heap_ops kDryHeap = {dry_take_, heap_give_back_};

// A realloc that cannot grow leaves the block as it was, the bytes behind it
// poisoned again.
TEST(RegionAllocPoisonDeathTest, FailedReallocKeepsTheBytesBehindTheBlockPoisoned) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegionPtr a = new_region_allocator();
    auto* block = static_cast<volatile char*>(alloc(a.get(), 10));
    const zr_alloc::region_heap_ops* previous = zr_alloc::region_heap_set_for_testing(&kDryHeap);
    void* grown = region_alloc_realloc(a.get(), const_cast<char*>(block), 1 << 20, __FILE__, __LINE__);
    zr_alloc::region_heap_set_for_testing(previous);
    EXPECT_EQ(grown, nullptr);
    EXPECT_DEATH(block[10] = 1, "AddressSanitizer");
    check(a.get(), {const_cast<char*>(block)});
    region_alloc_free(a.get(), const_cast<char*>(block), __FILE__, __LINE__);
}
#endif

// A freed block is filled with the pattern, so a read after free shows it.
TEST(RegionAllocClobber, FreedBlockIsFilledWithThePattern) {
    RegionPtr a = new_region_allocator();
    auto* keep = static_cast<unsigned char*>(alloc(a.get(), 8));  // keeps the region
    auto* block = static_cast<unsigned char*>(alloc(a.get(), 200));
    std::memset(block, 0x11, 200);
    region_alloc_free(a.get(), block, __FILE__, __LINE__);
    // The chunk's first bytes hold its bin links now; behind them the block
    // must show the pattern.
    zr_alloc::unpoison_bytes(block, 200);
    for (int i = 64; i < 200; ++i)
        ASSERT_EQ(block[i], zr_alloc::kFreedByte) << i;
    region_alloc_free(a.get(), keep, __FILE__, __LINE__);
}

TEST(RegionAllocDump, PrintsTotalsAndPassesTheSanityCheck) {
    RegionPtr a = new_region_allocator();
    void* block = alloc(a.get(), 100);
    char path[] = "/tmp/region_alloc_dump_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    zr_dump_t* dump = zr_dump_create(&_system_allocator, fd, 0, nullptr);
    region_alloc_dump(dump, a.get(), "T");
    zr_dump_destroy(dump);
    char text[512] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    unlink(path);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)),
              "T  4096 bytes are allocated in total (used + reserved).\n"
              "T  152 bytes are actually being used.\n"
              "T  beginning sanity check...\n"
              "T  ...sanity check OK!\n");
    region_alloc_free(a.get(), block, __FILE__, __LINE__);
}

// A fixed allocator cannot be deleted; the test gives back the one thing it
// took from the heap, its mutex.
struct FixedAllocator {
    FixedAllocator(void* buffer, int64_t size) : a(fixed_region_allocator_new(buffer, size)) {}
    ~FixedAllocator() { zr_mutex_destroy(a->mutex); }
    allocator_t* a;
};

TEST(RegionAllocFixed, LivesInTheBufferAndNeverGrows) {
    alignas(16) static char buffer[8192];
    FixedAllocator fixed(buffer, sizeof buffer);
    allocator_t* a = fixed.a;
    EXPECT_EQ(static_cast<void*>(a), buffer + 48);
    EXPECT_EQ(a->kind, static_cast<uint32_t>(ALLOCATOR_KIND_FIXED_REGION));
    EXPECT_STREQ(a->name, "(Fixed region allocator)");
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(cli(a)->region_kind, static_cast<uint32_t>(REGION_KIND_FIXED));
    EXPECT_EQ(cli(a)->total_size, sizeof buffer);
    EXPECT_EQ(cli(a)->total_used, 0u);
    const uint64_t free_space = sizeof buffer - 48 - 1024;
    EXPECT_EQ(tree_root_size(a, free_space), free_space);
    check(a, {});  // its own chunk is in use but no block of the caller's

    std::vector<void*> blocks;
    while (void* block = alloc(a, 1000)) {
        blocks.push_back(block);
        check(a, blocks);
    }
    EXPECT_EQ(blocks.size(), free_space / 1048);
    EXPECT_EQ(cli(a)->total_size, sizeof buffer);
    EXPECT_EQ(region_alloc_realloc(a, blocks[0], 4000, __FILE__, __LINE__), nullptr);

    for (void* block : blocks)
        region_alloc_free(a, block, __FILE__, __LINE__);
    EXPECT_EQ(cli(a)->total_used, 0u);
    EXPECT_EQ(tree_root_size(a, free_space), free_space);  // the buffer stays the region
    check(a, {});
}

TEST(RegionAllocFixed, RestTooSmallForAChunkStaysInTheOwnChunk) {
    alignas(16) static char buffer[48 + 1024 + 48];
    FixedAllocator fixed(buffer, sizeof buffer);
    EXPECT_EQ(chunk_size(zr_alloc::fixed_own_chunk(cli(fixed.a))), 1024u + 48);
    EXPECT_EQ(alloc(fixed.a, 0), nullptr);
    check(fixed.a, {});
}

}  // namespace
