// The caller's savepoints: one of a name is kept, as in Oracle, so setting
// it again before every statement of a long transaction holds one savepoint
// on the server, not one per statement.
#include <gtest/gtest.h>

#include <string>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciSavepoint : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// Each savepoint level on the server has a transaction context of its own.
constexpr const char* kLevels =
    "select count(*) from pg_backend_memory_contexts where name = 'CurTransactionContext'";

TEST_F(OciSavepoint, SavepointSetAgainReplacesTheEarlierOne) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer)");
    for (int i = 1; i <= 50; ++i) {
        s.exec(i % 2 == 0 ? "SAVEPOINT again" : "savepoint Again;");
        s.exec("insert into " + table + " values (" + std::to_string(i) + ")");
    }
    EXPECT_LE(s.int_value(kLevels), 3);
    // ROLLBACK TO undoes the work since the last one and keeps it.
    s.exec("rollback to savepoint again");
    EXPECT_EQ(s.int_value("select count(*) from " + table), 49);
    s.exec("insert into " + table + " values (100)");
    s.exec("savepoint again");
    s.exec("insert into " + table + " values (101)");
    s.exec("rollback to again");
    EXPECT_EQ(s.int_value("select count(*) from " + table), 50);
    // Another savepoint set after it: both stay, each rolled back to in turn.
    s.exec("savepoint other");
    s.exec("insert into " + table + " values (102)");
    s.exec("savepoint again");
    s.exec("insert into " + table + " values (103)");
    s.exec("rollback to savepoint again");
    EXPECT_EQ(s.int_value("select count(*) from " + table), 51);
    s.exec("rollback to savepoint other");
    EXPECT_EQ(s.int_value("select count(*) from " + table), 50);
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(s.int_value("select count(*) from " + table), 50);
    s.exec("drop table " + table);
}

}  // namespace
