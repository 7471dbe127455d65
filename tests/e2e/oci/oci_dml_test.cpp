// Array DML: many rows in one execute, with the strides of
// OCIBindArrayOfStruct; a failing row keeps the rows before it, each of
// them run once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciArrayDml : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// Rows laid out like the gateway's bind table: one column block per
// parameter, each value in a fixed-width slot.
struct Columns {
    static constexpr sb4 kWidth = 24;
    std::vector<int32_t> ids;
    std::vector<char> names;
    std::vector<ub2> name_lengths;
    explicit Columns(size_t rows) : ids(rows), names(rows * kWidth), name_lengths(rows) {
        for (size_t r = 0; r < rows; ++r) {
            ids[r] = static_cast<int32_t>(r + 1);
            int n = std::snprintf(&names[r * kWidth], kWidth, "name %zu", r + 1);
            name_lengths[r] = static_cast<ub2>(n + 1);
        }
    }
};

void bind_columns(OciSession& s, OCIStmt* stmt, Columns& c) {
    OCIBind* id = nullptr;
    OCIBind* name = nullptr;
    ASSERT_EQ(OCIBindByPos(stmt, &id, s.err, 1, c.ids.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(stmt, &name, s.err, 2, c.names.data(), Columns::kWidth, SQLT_STR, nullptr,
                           c.name_lengths.data(), nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIBindArrayOfStruct(id, s.err, 4, 2, 2, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIBindArrayOfStruct(name, s.err, Columns::kWidth, 2, 2, 0), OCI_SUCCESS);
}

// The INSERT of (id, name) into `table`, bound to `c`'s rows.
OCIStmt* bound_insert(OciSession& s, const std::string& table, Columns& c) {
    OCIStmt* stmt = s.prepare("insert into " + table + " (id, name) values (:id, :name)");
    bind_columns(s, stmt, c);
    return stmt;
}

TEST_F(OciArrayDml, ThousandRowsInOneExecuteAreAllInserted) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer primary key, name varchar(20))");
    Columns columns(1000);
    OCIStmt* stmt = bound_insert(s, table, columns);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1000, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << s.error_text();
    auto elapsed = std::chrono::steady_clock::now() - start;
    ub4 rows = 0;
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s.err);
    EXPECT_EQ(rows, 1000u);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT count(*) || ' ' || sum(id) || ' ' || max(name) FROM " + table),
              "1000 500500 name 999");
    EXPECT_EQ(check.value("SELECT name FROM " + table + " WHERE id = 1000"), "name 1000");
}

// Array DML goes on after the caller's DEALLOCATE ALL (which drops the
// statements the layer prepared for it), in a statement or a block, and
// after a DEALLOCATE of another statement (which leaves them).
TEST_F(OciArrayDml, ArrayDmlRunsAfterTheCallerDeallocatesEveryStatement) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer, name varchar(20))");
    Columns columns(3);
    OCIStmt* stmt = bound_insert(s, table, columns);
    for (const char* forget :
         {"deallocate all", "prepare other as select 1", "deallocate other", "begin execute 'deallocate all'; end;"}) {
        ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << forget << ": " << s.error_text();
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
        s.exec(forget);
    }
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    // Dropped where the layer cannot see it (inside a function), the first
    // call that finds one gone fails (here inside the block the function's
    // call left open, which is lost with it), and the next has them again.
    s.exec("create function " + table + "_forget() returns integer language plpgsql as "
           "$$ begin execute 'deallocate all'; return 1; end $$");
    s.exec("commit");
    s.exec("begin perform " + table + "_forget(); end;");
    EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    s.exec("rollback");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT count(*) FROM " + table), "18");
}

// The caller's DEALLOCATE ALL inside an open transaction, in a statement
// or a block, succeeds and leaves the transaction as it was: the layer's
// own commands behind it in the same round trip (the guard's release, the
// write check) do not need the statements it dropped. A DEALLOCATE of
// several rows runs as the caller's statement at every row.
TEST_F(OciArrayDml, CallersDeallocateInsideATransactionSucceedsAndKeepsIt) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer, name varchar(20))");
    Columns columns(3);
    OCIStmt* insert = bound_insert(s, table, columns);
    for (const char* forget : {"deallocate all", "begin execute 'deallocate all'; end;"}) {
        SCOPED_TRACE(forget);
        ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
        EXPECT_EQ(s.run(forget), OCI_SUCCESS) << s.error_text();
        ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    }
    // Run twice in one execute, the second DEALLOCATE finds nothing to drop:
    // each row runs the caller's statement, whatever the layer sent behind
    // the first.
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << s.error_text();
    s.exec("prepare " + table + "_p as select 1");
    OCIStmt* twice = s.prepare("deallocate " + table + "_p");
    EXPECT_EQ(OCIStmtExecute(s.svc, twice, s.err, 2, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    EXPECT_NE(s.error_text().find("does not exist"), std::string::npos) << s.error_text();
    s.exec("prepare " + table + "_p as select 2");   // the first row dropped it
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT count(*) FROM " + table), "15");
}

// A failing row keeps exactly the rows before it, each run once, and the
// work done before the execute: in one pipeline, and with more rows than
// one pipeline takes, failing at either side of a pipeline's end or in the
// last.
TEST_F(OciArrayDml, FailingRowInAnyPipelineKeepsTheRowsBeforeItRunOnce) {
    struct Case {
        ub4 rows, failing;
    };
    for (const Case c : {Case{10, 6}, Case{2500, 999}, Case{2500, 1000}, Case{2500, 1001}, Case{2500, 2499}}) {
        SCOPED_TRACE(std::to_string(c.failing) + " of " + std::to_string(c.rows));
        OciSession s(cluster_);
        ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
        const std::string table = zr_test::test_table("_" + std::to_string(c.failing));
        // Every execution of a row draws a number: a row run twice would show.
        s.exec("create sequence " + table + "_seq");
        s.exec("create table " + table + " (id integer primary key, name varchar(20), n integer default nextval('" +
               table + "_seq'))");
        s.exec("insert into " + table + " (id, name) values (0, 'before')");
        Columns columns(c.rows);
        columns.ids[c.failing] = 1;   // repeats the key of row 0
        OCIStmt* stmt = s.prepare("insert into " + table + " (id, name) values (:1, :2)");
        bind_columns(s, stmt, columns);
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, c.rows, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
        EXPECT_EQ(s.error_code(), 1);
        ub4 rows = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s.err);
        EXPECT_EQ(rows, c.failing);
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
        zr_test::PgCheck check(cluster_);
        // The earlier row drew 1; row r has id r + 1 and drew r + 2; the
        // failing row drew one more.
        const std::string kept = std::to_string(c.failing);
        EXPECT_EQ(check.value("SELECT count(*) FILTER (WHERE id > 0) || ' ' || max(id) || ' ' || "
                              "count(*) FILTER (WHERE id > 0 AND n = id + 1) || ' ' || count(*) FILTER (WHERE id = 0 AND n = 1) "
                              "FROM " + table),
                  kept + " " + kept + " " + kept + " 1");
        EXPECT_EQ(check.value("SELECT last_value FROM " + table + "_seq"), std::to_string(c.failing + 2));
    }
}

// A row whose value the layer refuses before the server sees it (text that
// is no number, for a NUMBER column) fails as a row the server refuses:
// the rows before it are done, also those in its own pipeline, and the row
// count says how many.
TEST_F(OciArrayDml, RowRefusedBeforeTheServerKeepsTheRowsBeforeIt) {
    constexpr ub4 kRows = 2500;
    for (const ub4 failing : {500u, 1500u}) {
        OciSession s(cluster_);
        ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
        const std::string table = zr_test::test_table("_" + std::to_string(failing));
        s.exec("create table " + table + " (id integer primary key, amount numeric)");
        Columns columns(kRows);
        for (ub4 r = 0; r < kRows; ++r)
            columns.name_lengths[r] = static_cast<ub2>(
                std::snprintf(&columns.names[r * Columns::kWidth], Columns::kWidth, r == failing ? "x%u" : "%u", r) + 1);
        OCIStmt* stmt = s.prepare("insert into " + table + " (id, amount) values (:1, :2)");
        bind_columns(s, stmt, columns);
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, kRows, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR) << failing;
        EXPECT_EQ(s.error_code(), 1722) << failing;
        ub4 rows = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s.err);
        EXPECT_EQ(rows, failing);
        ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
        zr_test::PgCheck check(cluster_);
        EXPECT_EQ(check.value("SELECT count(*) || ' ' || coalesce(max(id), 0) FROM " + table),
                  std::to_string(failing) + " " + std::to_string(failing));
    }
}

TEST_F(OciArrayDml, UnboundPlaceholderIsRefused) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("update dual set dummy = :a where dummy = :b");
    char value[2] = "X";
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, value, 2, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(OCIBindByPos(stmt, &bind, s.err, 3, value, 2, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1036);
    EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1008);
}

}  // namespace
