// Query cursors across COMMIT and ROLLBACK, as in Oracle: the rows still to
// come are fetched after the transaction ended (a locking query's cursor
// excepted), and a cursor done is closed on the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciCursorHold : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// Fetches up to `count` integers of column 1; returns them. `code` gets the
// error number of a failed fetch.
std::vector<int32_t> fetch_ints(OciSession& s, OCIStmt* stmt, ub4 count, sword& status, sb4* code = nullptr) {
    std::vector<int32_t> values(count);
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, values.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    status = OCIStmtFetch2(stmt, s.err, count, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (code != nullptr) *code = s.error_code();
    ub4 fetched = 0;
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    values.resize(fetched);
    return values;
}

TEST_F(OciCursorHold, CursorIsFetchedAcrossCommitAndRollback) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("drop table if exists " + table);
    s.exec("create table " + table + " (id integer)");
    for (const char* end : {"commit", "rollback"}) {
        SCOPED_TRACE(end);
        OCIStmt* stmt = s.prepare("select g from generate_series(1, 100) g order by g");
        ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
        sword status = OCI_SUCCESS;
        std::vector<int32_t> all = fetch_ints(s, stmt, 10, status);
        ASSERT_EQ(status, OCI_SUCCESS) << s.error_text();
        s.exec("insert into " + table + " values (1)");
        s.exec(end);
        std::vector<int32_t> rest = fetch_ints(s, stmt, 200, status);
        EXPECT_EQ(status, OCI_NO_DATA) << s.error_text();
        all.insert(all.end(), rest.begin(), rest.end());
        ASSERT_EQ(all.size(), 100u);
        for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(all[static_cast<size_t>(i)], i + 1);
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
    }
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("select count(*) from " + table), "1");   // the committed insert only
    // Every cursor done is closed: only the one counting is left (besides
    // the protocol's unnamed portal that reads it).
    EXPECT_EQ(s.int_value("select count(*) from pg_cursors where name <> ''"), 1);
    s.exec("drop table " + table);
}

TEST_F(OciCursorHold, LockingCursorEndsWithItsTransaction) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("drop table if exists " + table);
    s.exec("create table " + table + " as select g as id from generate_series(1, 50) g");
    OCIStmt* stmt = s.prepare("select id from " + table + " order by id for update");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    sword status = OCI_SUCCESS;
    fetch_ints(s, stmt, 5, status);
    ASSERT_EQ(status, OCI_SUCCESS);
    s.exec("commit");
    sb4 code = 0;
    fetch_ints(s, stmt, 5, status, &code);
    EXPECT_EQ(status, OCI_ERROR);
    EXPECT_EQ(code, 1002);
    s.exec("drop table " + table);
}

}  // namespace
