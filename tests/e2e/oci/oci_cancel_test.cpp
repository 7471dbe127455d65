// OCIBreak from another thread interrupts the running call, which fails
// with ORA-01013; on an idle session it is harmless.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciCancel : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_F(OciCancel, LongStatementCancelledFromAnotherThreadFailsWithinOneSecond) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (a integer)");
    OCIStmt* stmt = s.prepare("insert into " + table + " select 1 from pg_sleep(30)");

    auto start = std::chrono::steady_clock::now();
    auto running = std::async(std::launch::async,
                              [&] { return OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The canceller passes the target's own handles, as the gateway does.
    EXPECT_EQ(OCIBreak(s.svc, s.err), OCI_SUCCESS);
    EXPECT_EQ(OCIReset(s.svc, s.err), OCI_SUCCESS);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(running.get(), OCI_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_EQ(s.error_code(), 1013);

    // The session goes on.
    s.exec("insert into " + table + " values (2)");
}

TEST_F(OciCancel, BreakOnAnIdleSessionChangesNothing) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(OCIBreak(s.svc, s.err), OCI_SUCCESS);
    EXPECT_EQ(OCIReset(s.svc, s.err), OCI_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.exec("select dummy from dual");
}

}  // namespace
