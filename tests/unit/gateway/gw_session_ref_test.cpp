// References to another slot's session: none while the slot serves none, and
// a session being ended stays whole until every reference is given back.
#include "gateway/session/gw_session_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gateway/session/gw_env.h"
#include "gw_test_backend/session_slot.h"

namespace {

TEST(SessionRef, SlotWithoutSessionGivesNone) {
    zr_test::gw_backend::SessionSlot slot;
    EXPECT_EQ(gw_session_acquire(slot.get()->id), nullptr);
    EXPECT_EQ(gw_session_acquire(UINT32_MAX), nullptr);
}

// The owner's free unpublishes the session at once but frees it only after
// the reader's release; the reader reads it whole in between.
TEST(SessionRef, SessionIsFreedOnlyAfterTheLastReferenceIsGivenBack) {
    zr_test::gw_backend::SessionSlot slot;
    gw_thr_t* owner = slot.get();
    gw_env_init(owner, "vandrel");
    gw_env_t* held = gw_session_acquire(owner->id);
    ASSERT_EQ(held, owner->env);

    std::atomic<bool> freed{false};
    std::thread ender([&] {
        gw_env_free(owner);
        freed = true;
    });
    // Unpublished: no new reference can be had.
    while (gw_session_acquire(owner->id) != nullptr) gw_session_release(held);
    EXPECT_FALSE(freed.load());
    EXPECT_STREQ(held->progname, "vandrel");
    EXPECT_NE(held->dblink, nullptr);
    gw_session_release(held);
    ender.join();
    EXPECT_TRUE(freed.load());
    EXPECT_EQ(owner->env, nullptr);
}

}  // namespace
