// Try blocks and the raise: nesting, the innermost-block slot, unwinding.
#include "common/err/client_try.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs try blocks whose body raises, ends normally or throws something else, and checks which
// handler gets the code and what client_try_current() returns afterwards. Results leave the
// lambdas through captured locals, since a raise abandons the rest of the body.
TEST(ClientTry, RaiseReachesTheInnerHandlerAndRestoresTheOuterBlock) {
    client_try_frame_t* outer_block = nullptr;
    client_try_frame_t* in_inner_handler = nullptr;
    int32_t inner_code = 0;
    int32_t outer_code = 0;

    client_try(
        [&] {
            outer_block = client_try_current();
            client_try([] { client_throw(-5005); },
                       [&](int32_t code) {
                           inner_code = code;
                           in_inner_handler = client_try_current();
                           client_throw(-3003);  // reaches the outer block
                       });
            ADD_FAILURE() << "the outer body must not go on after the inner handler raised";
        },
        [&](int32_t code) { outer_code = code; });

    EXPECT_EQ(inner_code, -5005);
    // The inner block is already unlinked while its handler runs; otherwise -3003 would come back
    // to that handler instead of reaching the outer one.
    EXPECT_EQ(in_inner_handler, outer_block);
    EXPECT_EQ(outer_code, -3003);
    EXPECT_EQ(client_try_current(), nullptr);
}

TEST(ClientTry, NormalEndLeavesTheSlotAsFound) {
    bool handler_ran = false;
    client_try([] {}, [&](int32_t) { handler_ran = true; });
    EXPECT_FALSE(handler_ran);
    EXPECT_EQ(client_try_current(), nullptr);
}

TEST(ClientTry, RaiseUnwindsDestructorsBetweenRaiseAndBlock) {
    int destroyed = 0;
    struct Guard {
        int* counter;
        ~Guard() { ++*counter; }
    };
    client_try(
        [&] {
            Guard a{&destroyed};
            [&] {
                Guard b{&destroyed};
                client_throw(-18017);
            }();
        },
        [&](int32_t code) { EXPECT_EQ(code, -18017); });
    // Both b in the nested lambda and a in the body are destroyed, so the count goes from 0 to 2.
    EXPECT_EQ(destroyed, 2);
}

TEST(ClientTry, OtherExceptionsPassThroughAndStillRestoreTheSlot) {
    // The empty handler would swallow the exception if client_try treated it as a raise, and
    // EXPECT_THROW would then fail.
    EXPECT_THROW(client_try([] { throw std::runtime_error("not a raise"); }, [](int32_t) {}),
                 std::runtime_error);
    EXPECT_EQ(client_try_current(), nullptr);
}

TEST(ClientTry, EachThreadHasItsOwnChain) {
    client_try(
        [] {
            // This thread's block stays open until the join, so a slot shared between threads
            // would be non-null here.
            std::thread([] { EXPECT_EQ(client_try_current(), nullptr); }).join();
        },
        [](int32_t) {});
}

TEST(ClientTryDeathTest, RaiseWithoutTryBlockIsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(client_throw(-3003), "Assertion fail with condition 'jmpbuf != NULL'");
}

}  // namespace
