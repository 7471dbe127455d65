// The allocator front operations over the system allocator.
#include "common/alloc/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"

namespace {

// Far beyond what the heap can give; malloc answers NULL at once.
constexpr int64_t kImpossibleSize = INT64_C(1) << 62;

TEST(SystemAllocator, HeaderDescribesTheRootOfEveryTree) {
    EXPECT_EQ(_system_allocator.kind, static_cast<uint32_t>(ALLOCATOR_KIND_SYSTEM));
    EXPECT_STREQ(_system_allocator.name, "SYSTEM_ALLOC");
    EXPECT_EQ(_system_allocator.mutex, nullptr);
    EXPECT_EQ(_system_allocator.parent, nullptr);
    EXPECT_EQ(_system_allocator.ops->dump, nullptr);
    EXPECT_EQ(_system_allocator.ops->throw_, nullptr);
    EXPECT_EQ(_system_allocator.ops->alloc, _system_allocator.ops->alloc2);
}

TEST(SystemAllocator, BlocksComeAndGoThroughTheFrontOperations) {
    auto* block = static_cast<char*>(allocator_calloc(&_system_allocator, 64, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
    std::memset(block, 'x', 64);
    block = static_cast<char*>(allocator_realloc(&_system_allocator, block, 4096, __FILE__, __LINE__));
    EXPECT_EQ(block[63], 'x');
    allocator_free(&_system_allocator, block, __FILE__, __LINE__);
}

TEST(SystemAllocator, StrdupCopiesTheTerminator) {
    char* empty = gw_alloc_strdup(&_system_allocator, "", __FILE__, __LINE__);
    EXPECT_EQ(empty[0], '\0');
    char* copy = gw_alloc_strdup(&_system_allocator, "gateway", __FILE__, __LINE__);
    EXPECT_STREQ(copy, "gateway");
    allocator_free(&_system_allocator, empty, __FILE__, __LINE__);
    allocator_free(&_system_allocator, copy, __FILE__, __LINE__);
}

TEST(SystemAllocator, NothrowFormsReportExhaustionWithNull) {
    EXPECT_EQ(allocator_alloc_nothrow(&_system_allocator, kImpossibleSize, __FILE__, __LINE__), nullptr);
    void* block = allocator_alloc_nothrow(&_system_allocator, 16, __FILE__, __LINE__);
    EXPECT_EQ(allocator_realloc_nothrow(&_system_allocator, block, kImpossibleSize, __FILE__, __LINE__),
              nullptr);
    allocator_free(&_system_allocator, block, __FILE__, __LINE__);
}

// The system allocator has no throw slot: the throwing forms must raise
// out-of-memory themselves rather than call an empty slot or return NULL.
TEST(SystemAllocator, ThrowingFormsRaiseOutOfMemory) {
    zr_test::ScopedSessionStack session;
    using Op = void* (*)();
    Op ops[] = {
        [] { return allocator_alloc(&_system_allocator, kImpossibleSize, __FILE__, __LINE__); },
        [] { return allocator_calloc(&_system_allocator, kImpossibleSize, __FILE__, __LINE__); },
        [] { return allocator_realloc(&_system_allocator, nullptr, kImpossibleSize, __FILE__, __LINE__); },
    };
    for (Op op : ops) {
        int32_t raised = 0;
        client_try([&] { op(); }, [&](int32_t code) { raised = code; });
        EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
        EXPECT_EQ(zr_err_stack_top_code(session.get()), ERROR_OUT_OF_PHYSICAL_MEM);
        zr_err_stack_clear(session.get());
    }
}

TEST(SystemAllocatorDeathTest, CannotBeDeleted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(_system_allocator.ops->destroy(&_system_allocator), "Assertion fail with condition '0'");
}

TEST(SystemAllocatorDeathTest, NullAllocatorIsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(allocator_alloc(nullptr, 8, __FILE__, __LINE__),
                 "Assertion fail with condition 'allocator != NULL'");
}

// The raise of an exhausted allocator is the error layer's, installed when
// the program is loaded. Without it the failure must still end the process
// naming where it happened, never return NULL to a throwing caller.
TEST(SystemAllocatorDeathTest, OutOfMemoryWithoutHandlerEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            allocator_set_out_of_memory_handler(nullptr);
            (void)allocator_alloc(&_system_allocator, kImpossibleSize, __FILE__, __LINE__);
        },
        "system_alloc.cpp:[0-9]+:allocator_raise_exhausted: Assert failed: out of memory");
}

}  // namespace
