// Allocator trees (creation, delete, reset) and a heap that runs dry, watched
// through a counting heap installed with the allocator's test seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <thread>
#include <vector>

#include "common/err/client_try.h"
#include "common/region/alloc_alg.h"
#include "common/region/region_alloc.h"
#include "common/region/region_heap.h"
#include "common/sys/zr_err_codes.h"
#include "region_test_util.h"
#include "session_stack.h"

namespace {

// Wraps malloc and free, recording what is given back and refusing to give
// anything once `dry` is set.
struct HeapLog {
    bool dry = false;
    int64_t taken = 0;
    int64_t outstanding = 0;
    std::vector<void*> given_back;
};
HeapLog* heap_log = nullptr;

void* logged_take_(size_t size) {
    if (heap_log->dry)
        return nullptr;
    ++heap_log->taken;
    ++heap_log->outstanding;
    return std::malloc(size);
}
void logged_give_back_(void* block) {
    --heap_log->outstanding;
    heap_log->given_back.push_back(block);
    std::free(block);
}
constexpr zr_alloc::region_heap_ops kLoggedHeap = {logged_take_, logged_give_back_};

class RegionAllocHeapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        heap_log = &log_;
        previous_ = zr_alloc::region_heap_set_for_testing(&kLoggedHeap);
    }
    void TearDown() override {
        zr_alloc::region_heap_set_for_testing(previous_);
        heap_log = nullptr;
    }
    static allocator_t* create(allocator_t* parent,
                               std::source_location where = std::source_location::current()) {
        return zr_test::new_region_child(parent, where);
    }
    static std::vector<allocator_t*> children_of(allocator_t* a) {
        std::vector<allocator_t*> out;
        for (zr_list_node_t* n = a->children.next; n != &a->children; n = n->next)
            out.push_back(allocator_from_sibling(n));
        return out;
    }
    size_t given_back_at(void* block) const {
        auto it = std::find(log_.given_back.begin(), log_.given_back.end(), block);
        return static_cast<size_t>(it - log_.given_back.begin());
    }

    HeapLog log_;
    const zr_alloc::region_heap_ops* previous_ = nullptr;
};

TEST_F(RegionAllocHeapTest, NewAllocatorIsEmptyAndJoinsTheTailOfItsParentsChildren) {
    allocator_t* parent = create(&_system_allocator);
    allocator_t* first = create(parent);
    allocator_t* second = create(parent);
    EXPECT_EQ(parent->kind, static_cast<uint32_t>(ALLOCATOR_KIND_REGION));
    EXPECT_STREQ(parent->name, "(SYSTEM region allocator)");
    EXPECT_STREQ(parent->file, __FILE__);
    EXPECT_EQ(parent->flag, 1);
    EXPECT_NE(parent->mutex, nullptr);
    EXPECT_EQ(first->parent, parent);
    EXPECT_EQ(children_of(parent), (std::vector<allocator_t*>{first, second}));
    auto* cli = reinterpret_cast<CLI_alloc_t*>(first);
    EXPECT_EQ(cli->total_size, 0u);
    EXPECT_EQ(log_.outstanding, 3);  // three objects, no region yet
    region_alloc_delete(parent);
    EXPECT_EQ(log_.outstanding, 0);
}

// Children go first (grandchildren before children), each leaves its
// parent's list, and blocks never freed go with their regions.
TEST_F(RegionAllocHeapTest, DeleteFreesTheSubtreeChildrenFirst) {
    allocator_t* root = create(&_system_allocator);
    allocator_t* child = create(root);
    allocator_t* sibling = create(root);
    allocator_t* grandchild = create(child);
    for (allocator_t* a : {root, child, sibling, grandchild}) {
        ASSERT_NE(region_alloc_malloc(a, 5000, __FILE__, __LINE__), nullptr);
        ASSERT_NE(region_alloc_malloc(a, 100, __FILE__, __LINE__), nullptr);
    }
    const int64_t per_allocator = log_.outstanding / 4;

    region_alloc_delete(child);
    EXPECT_EQ(children_of(root), std::vector<allocator_t*>{sibling});
    EXPECT_EQ(log_.outstanding, 2 * per_allocator);
    EXPECT_LT(given_back_at(grandchild), given_back_at(child));

    region_alloc_delete(root);
    EXPECT_EQ(log_.outstanding, 0);
    EXPECT_LT(given_back_at(sibling), given_back_at(root));
}

TEST_F(RegionAllocHeapTest, ResetEmptiesTheAllocatorAndKeepsItUsable) {
    allocator_t* root = create(&_system_allocator);
    allocator_t* a = create(root);
    allocator_t* later = create(root);
    create(a);  // deleted by the reset
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(region_alloc_malloc(a, 300 * i, __FILE__, __LINE__), nullptr);

    region_alloc_reset(a);
    auto* cli = reinterpret_cast<CLI_alloc_t*>(a);
    EXPECT_EQ(cli->total_size, 0u);
    EXPECT_EQ(cli->total_used, 0u);
    EXPECT_EQ(cli->dvsize, 0u);
    EXPECT_EQ(cli->smallmap | cli->treemap, 0u);
    EXPECT_TRUE(children_of(a).empty());
    EXPECT_EQ(children_of(root), (std::vector<allocator_t*>{later, a}));
    EXPECT_EQ(log_.outstanding, 4);  // the three objects and the region kept
    region_alloc_check(a, 0, nullptr);

    void* block = region_alloc_malloc(a, 100, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    region_alloc_check(a, 1, &block);
    region_alloc_delete(root);
    EXPECT_EQ(log_.outstanding, 0);
}

struct KeptRegionCase {
    int blocks;        // blocks of 600 bytes before the reset
    uint64_t regions;  // bytes of the regions they took
    uint64_t kept;     // bytes of the region the reset keeps
};

// A reset keeps one region of at most 64 KiB: the allocator's only one, or
// one as large as all of them together, so that the same request after the
// reset takes nothing from the heap. A delete gives it back.
TEST_F(RegionAllocHeapTest, ResetKeepsOneRegionForTheNextRequest) {
    const KeptRegionCase cases[] = {
        {1, 4096, 4096},
        {60, 41472, 41472},     // six regions: one of their total taken anew
        {200, 139968, 65536},   // more than 64 KiB: 64 KiB kept
    };
    for (const KeptRegionCase& c : cases) {
        SCOPED_TRACE(c.blocks);
        allocator_t* a = create(&_system_allocator);
        auto* cli = reinterpret_cast<CLI_alloc_t*>(a);
        for (int i = 0; i < c.blocks; ++i)
            ASSERT_NE(region_alloc_malloc(a, 600, __FILE__, __LINE__), nullptr);
        ASSERT_EQ(cli->total_size, c.regions);

        region_alloc_reset(a);
        EXPECT_EQ(cli->total_size, 0u);
        EXPECT_EQ(cli->total_used, 0u);
        ASSERT_NE(cli->kept_region, nullptr);
        EXPECT_EQ(reinterpret_cast<CLI_alloc_t*>(a)->regions.next, &cli->regions);
        EXPECT_EQ(log_.outstanding, 2);  // the object and the kept region
        region_alloc_check(a, 0, nullptr);

        const int64_t taken = log_.taken;
        std::vector<void*> blocks;
        int fitting = static_cast<int>(std::min<uint64_t>(c.blocks, (c.kept - 48) / 648));
        for (int i = 0; i < fitting; ++i)
            blocks.push_back(region_alloc_malloc(a, 600, __FILE__, __LINE__));
        EXPECT_EQ(log_.taken, taken);
        EXPECT_EQ(cli->total_size, c.kept);
        EXPECT_EQ(cli->kept_region, nullptr);
        region_alloc_check(a, static_cast<int64_t>(blocks.size()), blocks.data());

        region_alloc_reset(a);  // and again: the same region stays
        region_alloc_delete(a);
        EXPECT_EQ(log_.outstanding, 0);
    }
}

// Without memory for a region of the total, a reset keeps none; the
// allocator grows from the heap again.
TEST_F(RegionAllocHeapTest, ResetOnADryHeapKeepsNoRegion) {
    allocator_t* a = create(&_system_allocator);
    for (int i = 0; i < 60; ++i)
        ASSERT_NE(region_alloc_malloc(a, 600, __FILE__, __LINE__), nullptr);
    log_.dry = true;
    region_alloc_reset(a);
    log_.dry = false;
    EXPECT_EQ(reinterpret_cast<CLI_alloc_t*>(a)->kept_region, nullptr);
    EXPECT_EQ(log_.outstanding, 1);
    region_alloc_check(a, 0, nullptr);
    void* block = region_alloc_malloc(a, 600, __FILE__, __LINE__);
    region_alloc_check(a, 1, &block);
    region_alloc_delete(a);
}

// A thread-owned allocator deleted on a thread leaves one region to the next
// allocator that thread declares thread-owned: the same requests again take
// nothing from the heap, and their blocks are framed anew over the old bytes.
// What the thread still holds goes back to the heap when it ends.
TEST_F(RegionAllocHeapTest, DeletedThreadOwnedAllocatorLeavesARegionToTheThreadsNextOne) {
    std::thread([this] {
        allocator_t* first = create(&_system_allocator);
        region_alloc_set_thread_owned(first);
        for (int i = 0; i < 60; ++i) {
            void* block = region_alloc_malloc(first, 600, __FILE__, __LINE__);
            ASSERT_NE(block, nullptr);
            std::memset(block, 0xEE, 600);
        }
        region_alloc_delete(first);
        EXPECT_EQ(log_.outstanding, 1);  // one region of all six's size, for the thread

        allocator_t* shared = create(&_system_allocator);  // not thread-owned: takes nothing
        EXPECT_EQ(reinterpret_cast<CLI_alloc_t*>(shared)->kept_region, nullptr);
        allocator_t* next = create(&_system_allocator);
        region_alloc_set_thread_owned(next);
        auto* cli = reinterpret_cast<CLI_alloc_t*>(next);
        ASSERT_NE(cli->kept_region, nullptr);

        const int64_t taken = log_.taken;
        const uint32_t line = __LINE__ + 3;
        std::vector<void*> blocks;
        for (int i = 0; i < 60; ++i) {
            auto* block = static_cast<unsigned char*>(region_alloc_calloc(next, 600, __FILE__, line));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::count(block, block + 600, 0), 600);
            zr_alloc::alloc_dbginfo_t info =
                zr_alloc::dbg_read(reinterpret_cast<char*>(zr_alloc::mem_chunk(block)));
            EXPECT_EQ(info.size, 600);
            EXPECT_EQ(info.line, line);
            blocks.push_back(block);
        }
        EXPECT_EQ(log_.taken, taken);
        EXPECT_EQ(cli->total_size, 41472u);
        region_alloc_check(next, static_cast<int64_t>(blocks.size()), blocks.data());
        for (size_t i = 0; i < blocks.size(); i += 2) {  // zones whole, or the free reports them
            region_alloc_free(next, blocks[i], __FILE__, __LINE__);
            blocks[i] = nullptr;
        }
        region_alloc_check(next, static_cast<int64_t>(blocks.size()), blocks.data());
        region_alloc_delete(shared);
        region_alloc_delete(next);  // with live blocks: its region goes to the thread again
        EXPECT_EQ(log_.outstanding, 1);
    }).join();
    EXPECT_EQ(log_.outstanding, 0);
}

TEST_F(RegionAllocHeapTest, DryHeapGivesNullToNothrowFormsAndRaisesFromThrowingForms) {
    allocator_t* a = create(&_system_allocator);
    log_.dry = true;
    EXPECT_EQ(allocator_alloc_nothrow(a, 100, __FILE__, __LINE__), nullptr);

    zr_test::ScopedSessionStack session;
    using Op = void (*)(allocator_t*);
    const Op throwing_ops[] = {
        [](allocator_t* x) { allocator_alloc(x, 100, __FILE__, __LINE__); },
        [](allocator_t* x) { allocator_calloc(x, 100, __FILE__, __LINE__); },
        [](allocator_t* x) { create(x); },
    };
    for (Op op : throwing_ops) {
        int32_t raised = 0;
        client_try([&] { op(a); }, [&](int32_t code) { raised = code; });
        EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
    }
    log_.dry = false;
    region_alloc_delete(a);
}

TEST_F(RegionAllocHeapTest, FailedReallocLeavesTheOldBlockIntact) {
    allocator_t* a = create(&_system_allocator);
    auto* block = static_cast<char*>(region_alloc_malloc(a, 64, __FILE__, __LINE__));
    std::memcpy(block, "old contents", 13);
    auto* cli = reinterpret_cast<CLI_alloc_t*>(a);
    const uint64_t used = cli->total_used;
    log_.dry = true;
    EXPECT_EQ(region_alloc_realloc(a, block, 100000, __FILE__, __LINE__), nullptr);
    zr_test::ScopedSessionStack session;
    int32_t raised = 0;
    client_try([&] { allocator_realloc(a, block, 100000, __FILE__, __LINE__); },
               [&](int32_t code) { raised = code; });
    EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
    log_.dry = false;

    EXPECT_STREQ(block, "old contents");
    EXPECT_EQ(cli->total_used, used);
    void* live[] = {block};
    region_alloc_check(a, 1, live);
    region_alloc_free(a, block, __FILE__, __LINE__);  // the guard zones are still whole
    region_alloc_delete(a);
}

}  // namespace
