// Array fetch through a server cursor, a value that cannot be converted in
// the middle of a batch, NLS formats kept by the layer, and the
// compatibility schema (dual, v$session by client identifier, which a
// rollback does not undo and which takes only what the server can keep).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

// GoogleTest builds a new fixture object for each test, so the cluster settings are loaded again
// for each one, and a test opens its own sessions from them.
class OciFetch : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_F(OciFetch, ArrayFetchEndsWithNoDataAndThePartialLastBatch) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select g, 'row ' || g from generate_series(1, 1000) g order by g");
    // The zero iteration count runs the query without fetching rows into the caller's buffers,
    // which are defined only afterwards.
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    // 1000 rows do not divide by 327: three full batches make 981 rows and leave 19, so the test
    // reaches a last batch that is only partly filled.
    constexpr ub4 kBatch = 327;
    std::vector<int32_t> ids(kBatch);
    // Each row has a slot of 16 bytes, enough for the longest value, "row 1000", which takes 8
    // characters and its terminating zero.
    std::vector<char> names(kBatch * 16);
    std::vector<sb2> indicators(kBatch);
    std::vector<ub2> lengths(kBatch);
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(stmt, &d1, s.err, 1, ids.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // The value size doubles as the distance between rows, so row r starts at names[r * 16]. The
    // indicator and length arrays advance by one element per row.
    OCIDefineByPos(stmt, &d2, s.err, 2, names.data(), 16, SQLT_STR, indicators.data(), lengths.data(), nullptr,
                   OCI_DEFAULT);
    std::vector<ub4> batches;
    ub4 total = 0;
    sword status;
    // The body runs before the status is tested because the call that returns OCI_NO_DATA also
    // delivers rows. A loop that stopped on that status first would lose the last 19.
    do {
        status = OCIStmtFetch2(stmt, s.err, kBatch, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        ASSERT_TRUE(status == OCI_SUCCESS || status == OCI_NO_DATA) << s.error_text();
        ub4 fetched = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
        for (ub4 r = 0; r < fetched; ++r) {
            // The buffers are refilled from index 0 by each fetch, so the expected value adds the
            // rows of earlier batches: the first row of the second batch is 327 + 0 + 1 = 328.
            ASSERT_EQ(ids[r], static_cast<int32_t>(total + r + 1));
            ASSERT_EQ(std::string(&names[r * 16]), "row " + std::to_string(total + r + 1));
            // The returned length leaves out the terminating zero that SQLT_STR puts in the
            // buffer, so "row 1" counts as 5.
            ASSERT_EQ(lengths[r], std::string(&names[r * 16]).size());
        }
        total += fetched;
        batches.push_back(fetched);
    } while (status == OCI_SUCCESS);
    EXPECT_EQ(status, OCI_NO_DATA);
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(batches, (std::vector<ub4>{327, 327, 327, 19}));
    // The row count adds up over the whole cursor, while the rows-fetched attribute read in the
    // loop covers just the latest call. After the last batch they are 1000 and 19.
    ub4 row_count = 0;
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &row_count, nullptr, OCI_ATTR_ROW_COUNT, s.err);
    EXPECT_EQ(row_count, 1000u);
    // Once OCI_NO_DATA has been returned the cursor is finished. A further fetch is an error,
    // ORA-01002, and not a second OCI_NO_DATA.
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, kBatch, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1002);
}

TEST_F(OciFetch, QueryAloneLeavesNoTransactionOpen) {
    OciSession s(cluster_, 873, "", "zr-idle-check");
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // The backend's pid is read before the query under test, so that looking it up runs no
    // statement between the end of the fetch and the state check.
    const int32_t pid = s.backend_pid();
    OCIStmt* stmt = s.prepare("select 1 from dual");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    int32_t value = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // Ten rows are asked for and one exists, so this single call both delivers the row and finds
    // the end of the result. One integer is enough room for it.
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
    EXPECT_EQ(value, 1);
    zr_test::PgCheck check(cluster_);
    // The state is read over a second connection, since a session that asks about itself is seen
    // as active. PostgreSQL would report "idle in transaction" if the query had left a transaction
    // block open.
    EXPECT_EQ(check.value("SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(pid)), "idle");
}

TEST_F(OciFetch, AlterSessionFormatsAreUsedForDatesAndTimestampsAsText) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    s.exec("alter session set nls_date_format='YYYY/MM/DD HH24:MI:SS'");
    s.exec("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY/MM/DD HH24:MI:SSXFF'");
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (d date, ts timestamp(3))");
    // The literals are written with dashes while the session formats use slashes, so the text
    // fetched below cannot be a mere echo of what was inserted.
    s.exec("insert into " + table + " values ('2024-02-29 13:14:15', '2024-02-29 13:14:15.5')");
    OCIStmt* stmt = s.prepare("select d, ts from " + table);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char date[64] = {}, stamp[64] = {};
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(stmt, &d1, s.err, 1, date, sizeof date, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    OCIDefineByPos(stmt, &d2, s.err, 2, stamp, sizeof stamp, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // One row is asked for and one arrives, so the batch is full and the status is OCI_SUCCESS.
    // The end of the result would show only on another fetch.
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_STREQ(date, "2024/02/29 13:14:15");
    // The column keeps three fractional digits, so the inserted .5 comes back as .500 through the
    // XFF element.
    EXPECT_STREQ(stamp, "2024/02/29 13:14:15.500");

    // A format the layer does not recognize is refused when it is set, with ORA-01821, before any
    // date is converted with it.
    EXPECT_EQ(s.run("alter session set nls_date_format = 'YYYY-QQ'"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1821);
}

TEST_F(OciFetch, ConversionErrorMidBatchReportsTheRowsBeforeItAndTheNextFetchGoesOn) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // Row 3 does not fit a 4-byte integer.
    OCIStmt* stmt = s.prepare("select case when g = 3 then 1e20 else g end as v from generate_series(1, 5) g order by g");
    // The literal 1e20 makes the whole CASE column numeric, so the server produces all five rows
    // without error. The failure comes when row 3 is converted to the caller's integer.
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t values[10] = {};
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, values, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // The starting value 99 cannot be a real count here, so an attribute call that left the
    // variable untouched would be noticed.
    ub4 fetched = 99;
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1455);
    // The rows-fetched attribute is valid after a failed fetch too, and tells the caller how much
    // of the buffer to use: rows 1 and 2.
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);

    // The failed row has been consumed, so this fetch starts at row 4 and fills the buffer from
    // index 0 again. Two rows remain of the ten wanted, hence OCI_NO_DATA.
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA) << s.error_text();
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[1], 5);
}

// The sid v$session gives for `identifier`, or -1 when no row has it.
int32_t sid_of(OciSession& s, const std::string& identifier) {
    OCIStmt* stmt = s.prepare("select sid from v$session where client_identifier = :id");
    // The bind takes a non-const pointer and the value is read at execution, so this copy has to
    // live until the statement has run.
    std::string id = identifier;
    OCIBind* bind = nullptr;
    // SQLT_CHR takes its length from the size argument, so no terminating zero becomes part of the
    // compared value.
    OCIBindByPos(stmt, &bind, s.err, 1, id.data(), static_cast<sb4>(id.size()), SQLT_CHR, nullptr, nullptr, nullptr,
                 0, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t sid = -1;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, &sid, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    sword status = OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    EXPECT_TRUE(status == OCI_SUCCESS || status == OCI_NO_DATA) << s.error_text();
    // Freeing the statement here lets a test call this function repeatedly in one session without
    // piling up open cursors.
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    // With a batch of one, OCI_SUCCESS means that a row was found and OCI_NO_DATA that there was
    // none, which gives -1.
    return status == OCI_SUCCESS ? sid : -1;
}

// Returns the raw status and checks nothing itself, because callers use it both for identifiers
// that must be taken and for ones that must be refused.
sword set_identifier(OciSession& s, const std::string& identifier) {
    return OCIAttrSet(s.session, OCI_HTYPE_SESSION, const_cast<char*>(identifier.data()),
                      static_cast<ub4>(identifier.size()), OCI_ATTR_CLIENT_IDENTIFIER, s.err);
}

TEST_F(OciFetch, SessionIsFoundInVSessionByItsClientIdentifier) {
    OciSession s(cluster_, 873, "", "4242,7");
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(sid_of(s, "4242,7"), s.backend_pid());
}

TEST_F(OciFetch, ClientIdentifierSetInATransactionSurvivesItsRollback) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const int32_t pid = s.backend_pid();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (a integer)");
    // This write opens a transaction, so the identifiers set below are set inside it.
    s.exec("insert into " + table + " values (1)");
    // The pid in the identifier keeps it from matching another session that is connected at the
    // same time.
    const std::string id = "4242," + std::to_string(pid);
    ASSERT_EQ(set_identifier(s, id), OCI_SUCCESS) << s.error_text();
    s.exec("savepoint sp");
    // In PostgreSQL a setting changed after a savepoint returns to its earlier value when that
    // savepoint is rolled back. The added "b" tells the later identifier from the earlier one.
    ASSERT_EQ(set_identifier(s, id + "b"), OCI_SUCCESS) << s.error_text();
    s.exec("rollback to savepoint sp");
    EXPECT_EQ(sid_of(s, id + "b"), pid);
    ASSERT_EQ(OCITransRollback(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    zr_test::PgCheck check(cluster_);
    // The second connection looks before the session runs another query of its own, so an
    // identifier that was put back only at the session's next statement would fail here.
    EXPECT_EQ(check.value("SELECT client_identifier FROM v$session WHERE sid = " + std::to_string(pid)), id + "b");
    EXPECT_EQ(sid_of(s, id + "b"), pid);
}

TEST_F(OciFetch, ClientIdentifierTheServerCannotKeepIsRefused) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // 63 characters is the longest identifier accepted: adding one more below gives error 24960.
    const std::string longest(63, 'x');
    ASSERT_EQ(set_identifier(s, longest), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(sid_of(s, longest), s.backend_pid());

    EXPECT_EQ(set_identifier(s, longest + "y"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 24960);
    // These are only five bytes, far under the limit, so the refusal comes from the character
    // outside ASCII and has its own number, 12703.
    EXPECT_EQ(set_identifier(s, "caf\xC3\xA9"), OCI_ERROR);   // "café"
    EXPECT_EQ(s.error_code(), 12703);
    EXPECT_EQ(sid_of(s, longest), s.backend_pid());   // the last good identifier stays
}

}  // namespace

namespace {

using zr_test::OciSession;

class OciFetchWrites : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    // Built from cluster_, so it must stay declared after it: members are initialized in the order
    // of their declaration.
    zr_test::PgCheck check_{cluster_};
};

// A query that wrote through a function it called leaves its work in the
// open transaction when its cursor closes: only the caller commits it.
TEST_F(OciFetchWrites, SelectOfAWritingFunctionIsNotCommittedByClosingItsCursor) {
    const std::string table = zr_test::test_table();
    // The table and function are created over the checking connection, so they exist outside the
    // transaction that the OCI session opens later.
    check_.exec("DROP TABLE IF EXISTS " + table);
    check_.exec("CREATE TABLE " + table + " (id integer)");
    check_.exec("CREATE OR REPLACE FUNCTION " + table + "_f() RETURNS integer LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " + table +
                " VALUES (1); RETURN 1; END $$");
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(s.int_value("select " + table + "_f() from dual"), 1);   // fetched and closed
    // The pair of counts shows where the row is: 0 from outside and 1 from within the session
    // means written but not committed.
    EXPECT_EQ(check_.value("SELECT count(*) FROM " + table), "0");
    EXPECT_EQ(s.int_value("select count(*) from " + table), 1);
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check_.value("SELECT count(*) FROM " + table), "1");
}

// A later row of the same query fails: it undoes only itself, never what the
// query's function wrote for the rows before it.
TEST_F(OciFetchWrites, FailingRowOfAWritingQueryKeepsTheWritesOfTheRowsBefore) {
    const std::string table = zr_test::test_table();
    check_.exec("DROP TABLE IF EXISTS " + table);
    check_.exec("CREATE TABLE " + table + " (id integer)");
    // The function inserts before it raises, so when i is 3 there is a write of the failing row
    // itself to undo.
    check_.exec("CREATE OR REPLACE FUNCTION " + table + "_f(i integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN "
                "INSERT INTO " + table + " VALUES (i); IF i = 3 THEN RAISE division_by_zero; END IF; RETURN i; END $$");
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select " + table + "_f(i) from generate_series(1, 5) i");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t value = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // Row 1 is fetched alone first, so that the caller certainly holds it before the failure. The
    // final check relies on this row only.
    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(value, 1);
    sword status;
    // The loop takes whatever rows still arrive and stops at the first other status, so it does
    // not depend on how many successes precede the error.
    while ((status = OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT)) == OCI_SUCCESS) {
    }
    EXPECT_EQ(status, OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1476) << s.error_text();
    // The statement is freed before the commit, so closing a cursor that failed is also shown to
    // leave the earlier write in place.
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check_.value("SELECT count(*) FROM " + table + " WHERE id = 1"), "1");
}

// Rows of 4 MB with a small PREFETCH_MEMORY: the server produces only a row
// or two ahead of the caller (a sequence counts the rows it made).
TEST_F(OciFetchWrites, RowsOfMegabytesAreReadAFewAtATime) {
    const std::string table = zr_test::test_table();
    // The sequence is made anew so that it starts at 1, which lets the loop compare each fetched
    // number with its own count of rows.
    check_.exec("DROP SEQUENCE IF EXISTS " + table + "_made");
    check_.exec("CREATE SEQUENCE " + table + "_made");
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select nextval('" + table + "_made'), repeat('x', 4194304) from generate_series(1, 20)");
    // 64 KB is far less than one row of 4194304 characters, so the limit is already exceeded by a
    // single row.
    ub4 memory = 64 * 1024;
    ASSERT_EQ(OCIAttrSet(stmt, OCI_HTYPE_STMT, &memory, 0, OCI_ATTR_PREFETCH_MEMORY, s.err), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t id = 0;
    // Eight bytes cannot hold the second column, so each row is truncated and its fetch returns
    // OCI_SUCCESS_WITH_INFO, the status on which the loop continues.
    char head[8];
    sb2 indicator = 0;
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(stmt, &d1, s.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    OCIDefineByPos(stmt, &d2, s.err, 2, head, sizeof head, SQLT_CHR, &indicator, nullptr, nullptr, OCI_DEFAULT);
    // A new sequence already shows last_value 1 before its first use, so is_called is needed to
    // tell no rows from one. Sequence changes are visible to other connections without a commit.
    const std::string made = "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + table + "_made";
    int fetched = 0;
    sword status;
    while ((status = OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT)) == OCI_SUCCESS_WITH_INFO) {
        ++fetched;
        ASSERT_EQ(id, fetched);
        ASSERT_EQ(indicator, -2);   // truncated, longer than a sb2 can tell
        EXPECT_LE(std::stoi(check_.value(made)), fetched + 2) << "after row " << fetched;
    }
    EXPECT_EQ(status, OCI_NO_DATA) << s.error_text();
    EXPECT_EQ(fetched, 20);
}

}  // namespace
