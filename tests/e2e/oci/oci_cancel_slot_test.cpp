// The cancel slot with a real server session: a break that comes inside a
// call before the slot is armed still ends the statement the call then
// waits on; one outside any call, or one the call never armed for, ends
// nothing.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>

#include "oci/oci_link.h"
#include "pg_cluster/pg_cluster_env.h"

namespace {

class OciCancelSlot : public ::testing::Test {
protected:
    OciCancelSlot() {
        slot_.cancel.store(PQgetCancel(check_.conn()));
    }
    ~OciCancelSlot() override { PQfreeCancel(slot_.cancel.exchange(nullptr)); }

    // Runs `sql` on the session with the slot armed around its wait, as the
    // link waits on a caller's statement; its SQLSTATE, "" on success.
    std::string run_armed_(const std::string& sql) {
        EXPECT_EQ(PQsendQuery(check_.conn(), sql.c_str()), 1);
        slot_.arm(true);
        PGresult* result = PQgetResult(check_.conn());
        slot_.arm(false);
        std::string state;
        if (PQresultStatus(result) != PGRES_TUPLES_OK) state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        PQclear(result);
        while (PGresult* extra = PQgetResult(check_.conn())) PQclear(extra);
        return state;
    }

    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    zr_test::PgCheck check_{cluster_};
    oci::CancelSlot slot_;
};

TEST_F(OciCancelSlot, BreakBeforeTheSlotArmsInsideACallEndsItsStatement) {
    const oci::CancelSlot::Call call(slot_, true);
    slot_.interrupt();   // the owner still reads the results before the statement
    EXPECT_EQ(run_armed_("select pg_sleep(30)"), "57014");
}

TEST_F(OciCancelSlot, BreakOutsideACallOrLeftByOneEndsNothing) {
    slot_.interrupt();   // an idle session
    EXPECT_EQ(run_armed_("select pg_sleep(0.2)"), "");
    {
        const oci::CancelSlot::Call call(slot_, true);
        slot_.interrupt();   // a call whose statement had ended
    }
    EXPECT_EQ(run_armed_("select pg_sleep(0.2)"), "");
    {
        const oci::CancelSlot::Call call(slot_, false);   // the layer's own commands only
        slot_.interrupt();
        EXPECT_EQ(run_armed_("select pg_sleep(0.2)"), "");
    }
}

}  // namespace
