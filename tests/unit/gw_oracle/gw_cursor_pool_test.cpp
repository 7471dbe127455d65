// The cursor table over an OCI environment without a database: ids are
// given lowest first, the oldest pooled cursor is evicted for the 65th, and
// with every id held outside the pool a new cursor is refused.
#include <gtest/gtest.h>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "dblink_without_database.h"
#include "session_stack.h"

namespace {

class CursorPool : public zr_test::DblinkWithoutDatabase {
protected:
    CursorPool() : DblinkWithoutDatabase("select 1 from dual") {}

    // A cursor as an executed query leaves it: pooled.
    gw_csr_t* make_pooled_() {
        gw_csr_t* csr = make_();
        csr->stype = GW_STYPE_SELECT;
        csr->state = CSR_STATE_EXECUTED;
        gw_csr_release(csr, dblink_);
        return csr;
    }
};

TEST_F(CursorPool, IdsAreReusedLowestFirst) {
    gw_csr_t* c0 = make_();
    gw_csr_t* c1 = make_();
    gw_csr_t* c2 = make_();
    EXPECT_EQ(c0->id, 0u);
    EXPECT_EQ(c2->id, 2u);
    gw_csr_destroy(c1, &dblink_->cpool);
    EXPECT_EQ(make_()->id, 1u);
    EXPECT_EQ(make_()->id, 3u);
}

TEST_F(CursorPool, SixtyFifthCursorEvictsTheOldestPooled) {
    for (int i = 0; i < GW_CSR_MAX; ++i) make_pooled_();
    EXPECT_EQ(dblink_->cpool.count, 64u);
    // Cursor 5 is used and pooled again: it is no longer the oldest but 0 is.
    gw_csr_t* five = gw_csr_find(&dblink_->cpool, 5);
    ASSERT_NE(five, nullptr);
    gw_csr_release(five, dblink_);
    gw_csr_t* next = make_();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, 0u);
    EXPECT_EQ(dblink_->cpool.count, 63u);
    EXPECT_EQ(gw_csr_find(&dblink_->cpool, 0), nullptr);
}

TEST_F(CursorPool, AllIdsHeldOutsideThePoolRefuseTheNewCursor) {
    for (int i = 0; i < GW_CSR_MAX; ++i) ASSERT_NE(make_(), nullptr);
    zr_test::ScopedSessionStack stack;
    int32_t raised = 0;
    client_try([&] { gw_csr_get(dblink_, &request_); }, [&](int32_t code) { raised = code; });
    EXPECT_EQ(raised, ERROR_GW_CURSOR_OPEN_FAILED);
    EXPECT_EQ(dblink_->cpool.ids, ~uint64_t{0});
}

TEST_F(CursorPool, DescribedCursorIsDestroyedAtRelease) {
    gw_csr_t* csr = make_();
    csr->stype = GW_STYPE_SELECT;
    csr->state = CSR_STATE_DESCRIBED;
    gw_csr_release(csr, dblink_);
    EXPECT_EQ(dblink_->cpool.ids, 0u);
    EXPECT_EQ(dblink_->cpool.count, 0u);
}

}  // namespace
