// OCIBreak from another thread interrupts the running call, which fails
// with ORA-01013 and leaves the transaction's earlier work in place; on an
// idle session, also one with a cursor reading ahead, it changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;
using zr_test::PgCheck;

class OciCancel : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// Executes `stmt`, breaks once the server sleeps in it (a break before has
// nothing to interrupt; a query sleeps in its cursor's FETCH) and expects
// the execute to fail with ORA-01013 within a second of the break.
void expect_broken_once_sleeping(OciSession& s, PgCheck& check, OCIStmt* stmt) {
    const int32_t pid = s.backend_pid();
    auto running = std::async(std::launch::async,
                              [&] { return OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT); });
    ASSERT_TRUE(zr_test::wait_for_value(check,
                                        "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid) +
                                            " AND state = 'active' AND wait_event = 'PgSleep'",
                                        "1"));
    auto broken = std::chrono::steady_clock::now();
    // The canceller passes the target's own handles, as the gateway does.
    EXPECT_EQ(OCIBreak(s.svc, s.err), OCI_SUCCESS);
    EXPECT_EQ(OCIReset(s.svc, s.err), OCI_SUCCESS);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(running.get(), OCI_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - broken, std::chrono::milliseconds(1000));
    EXPECT_EQ(s.error_code(), 1013);
}

TEST_F(OciCancel, LongStatementCancelledFromAnotherThreadFailsWithinOneSecond) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (a integer)");
    s.exec("insert into " + table + " values (1)");   // earlier work of the same transaction
    PgCheck check(cluster_);
    expect_broken_once_sleeping(s, check, s.prepare("insert into " + table + " select 1 from pg_sleep(30)"));

    // The session and its transaction go on: only the cancelled statement is undone.
    s.exec("insert into " + table + " values (2)");
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check.value("SELECT string_agg(a::text, ',' ORDER BY a) FROM " + table), "1,2");
}

// A query outside a transaction sends its first rows' FETCH with its
// DECLARE, the block's BEGIN and the layer's checks in one pipeline: a
// break while its first rows are made ends it, and leaves no block open.
TEST_F(OciCancel, QueryOpeningItsOwnBlockIsCancelledWhileItMakesItsFirstRows) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    PgCheck check(cluster_);
    const int32_t pid = s.backend_pid();
    expect_broken_once_sleeping(s, check, s.prepare("select 1 from pg_sleep(30)"));

    EXPECT_TRUE(zr_test::wait_for_value(check, "SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(pid),
                                        "idle"));
    s.exec("select dummy from dual");
}

TEST_F(OciCancel, BreakOnAnIdleSessionChangesNothing) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(OCIBreak(s.svc, s.err), OCI_SUCCESS);
    EXPECT_EQ(OCIReset(s.svc, s.err), OCI_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.exec("select dummy from dual");
}

TEST_F(OciCancel, BreakWhileACursorIsOpenAndIdleLeavesItsNextFetchWhole) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // Row 1001 sleeps: the FETCH the layer sends ahead for rows 1001-2000
    // is still running on the server when the break comes.
    OCIStmt* stmt = s.prepare(
        "select g from generate_series(1, 3000) g "
        "where g <> 1001 or (select count(*) from pg_sleep(0.3)) = 1");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    std::vector<int32_t> ids(1000);
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, ids.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(ids[9], 10);

    EXPECT_EQ(OCIBreak(s.svc, s.err), OCI_SUCCESS);
    EXPECT_EQ(OCIReset(s.svc, s.err), OCI_SUCCESS);

    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1000, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ub4 fetched = 0;
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    ASSERT_EQ(fetched, 1000u);
    EXPECT_EQ(ids[0], 11);
    EXPECT_EQ(ids[999], 1010);
}

}  // namespace
