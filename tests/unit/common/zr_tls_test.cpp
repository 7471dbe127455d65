// Per-thread values: each thread has its own interrupt flag and word, both
// starting at 0, and setting one thread's value leaves the others alone.
#include "common/net/zr_tls.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Tls, InterruptFlagAndWordBelongToTheCallingThread) {
    int32_t* main_flag = zr_tls_interrupt_flag();
    uint64_t* main_word = zr_tls_word();
    ASSERT_NE(main_flag, nullptr);
    ASSERT_NE(main_word, nullptr);
    EXPECT_EQ(zr_tls_interrupt_flag(), main_flag);  // the same slot on every call
    *main_flag = 1;
    *main_word = 0xDEADBEEFCAFEull;

    int32_t* other_flag = nullptr;
    int32_t other_flag_value = -1;
    uint64_t other_word_value = 1;
    std::thread other([&] {
        other_flag = zr_tls_interrupt_flag();
        other_flag_value = *other_flag;
        other_word_value = *zr_tls_word();
        *other_flag = 1;
        *zr_tls_word() = 7;
    });
    other.join();

    EXPECT_NE(other_flag, main_flag);
    EXPECT_EQ(other_flag_value, 0);
    EXPECT_EQ(other_word_value, 0u);
    EXPECT_EQ(*main_flag, 1);
    EXPECT_EQ(*main_word, 0xDEADBEEFCAFEull);
    *main_flag = 0;
    *main_word = 0;
}

// A thread starting its work takes fresh values: what it held before (a
// pending interrupt included) is gone; the slots stay the same.
TEST(Tls, SetAndInitGiveTheCallingThreadFreshZeroValues) {
    std::thread worker([] {
        int32_t* flag = zr_tls_interrupt_flag();
        uint64_t* word = zr_tls_word();
        *flag = 1;
        *word = 42;
        EXPECT_EQ(zr_tls_interrupt_flag_set(), flag);
        EXPECT_EQ(zr_tls_word_set(), word);
        EXPECT_EQ(*flag, 0);
        EXPECT_EQ(*word, 0u);
        *flag = 1;
        *word = 42;
        zr_tls_interrupt_flag_init();
        zr_tls_word_init();
        EXPECT_EQ(*zr_tls_interrupt_flag(), 0);
        EXPECT_EQ(*zr_tls_word(), 0u);
    });
    worker.join();
}

}  // namespace
