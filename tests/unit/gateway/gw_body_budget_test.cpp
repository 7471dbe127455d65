// The budget of body bytes: bodies that fit are taken at once, a body over
// what is left waits for bytes given back and is refused when its deadline
// passes first, and a body larger than the whole budget is refused at once.
#include "gateway/session/gw_body_budget.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/net/zr_sock.h"

namespace {

TEST(BodyBudget, BodiesThatFitAreTakenAndGivenBack) {
    gw::BodyBudget budget(100);
    ASSERT_TRUE(budget.take(60, -1));
    ASSERT_TRUE(budget.take(40, -1));
    EXPECT_EQ(budget.in_use(), 100u);
    budget.give(60);
    budget.give(40);
    EXPECT_EQ(budget.in_use(), 0u);
}

TEST(BodyBudget, BodyLargerThanTheWholeBudgetIsRefusedAtOnce) {
    gw::BodyBudget budget(100);
    EXPECT_FALSE(budget.take(101, zr_sock_clock_ms() + 60000));
    EXPECT_EQ(budget.in_use(), 0u);
}

// The refusal waits for the deadline on the clock the budget reads.
TEST(BodyBudget, BodyOverWhatIsLeftIsRefusedWhenItsDeadlinePasses) {
    gw::BodyBudget budget(100);
    ASSERT_TRUE(budget.take(60, -1));
    EXPECT_FALSE(budget.take(50, -1));  // no deadline: no wait
    const int64_t deadline = zr_sock_clock_ms() + 50;
    EXPECT_FALSE(budget.take(50, deadline));
    EXPECT_GE(zr_sock_clock_ms(), deadline);
    EXPECT_EQ(budget.in_use(), 60u);
}

TEST(BodyBudget, WaitingBodyIsTakenOnceBytesAreGivenBack) {
    gw::BodyBudget budget(100);
    ASSERT_TRUE(budget.take(60, -1));
    std::thread giver([&] { budget.give(60); });
    EXPECT_TRUE(budget.take(50, zr_sock_clock_ms() + 60000));
    giver.join();
    EXPECT_EQ(budget.in_use(), 50u);
}

}  // namespace
