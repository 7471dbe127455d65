// Server failures reach the caller as Oracle error records "ORA-nnnnn: text"
// with the Oracle numbers a client of Oracle would see; a failed statement
// does not end the transaction it ran in, and when the layer has to end it
// the caller is told; a lost connection is ORA-03113, then ORA-03114.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;
using zr_test::PgCheck;

// The fixture loads the cluster description again for each test, and every test opens its own
// OciSession from it. A session left with a broken transaction or a dead connection is therefore
// not handed on to the next test.
class OciErrors : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// The capitals TABLE in sql stand for the test's own table name, filled in just before the
// statement is prepared. The code is the bare positive number, 942 for ORA-00942.
struct ErrorCase {
    const char* sql;
    sb4 code;
};

// The cases share one session and no rollback comes between them, so each one after the first also
// shows that the session still answers after the failure before it.
TEST_F(OciErrors, ServerErrorsMapToOracleNumbers) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer primary key)");
    s.exec("insert into " + table + " values (1)");
    const std::vector<ErrorCase> cases = {
        {"insert into TABLE values (1)", 1},
        {"select * from no_such_table_here", 942},
        {"select 1 / 0 from dual", 1476},
        {"selec 1", 900},
        {"select cast('x1' as numeric) from dual", 1722},
    };
    for (const ErrorCase& c : cases) {
        std::string sql = c.sql;
        // The search is case-sensitive, so no_such_table_here stays as written and only the first
        // case is changed. The 5 is the length of the placeholder, not of the real name.
        if (size_t at = sql.find("TABLE"); at != std::string::npos) sql.replace(at, 5, table);
        OCIStmt* stmt = s.prepare(sql);
        sword status = OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        // The fetch status takes the place of the execute status, so an error found at either step
        // reaches the same checks below. The define gives the fetch somewhere to put column 1.
        if (status == OCI_SUCCESS) {   // a query fails when its rows are fetched
            int32_t value = 0;
            OCIDefine* define = nullptr;
            OCIDefineByPos(stmt, &define, s.err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
            status = OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        }
        EXPECT_EQ(status, OCI_ERROR) << sql;
        EXPECT_EQ(s.error_code(), c.code) << sql;
        char prefix[16];
        // Oracle pads the number to five digits, so code 1 gives "ORA-00001: " and 942 gives
        // "ORA-00942: ". That is 11 characters and a terminator, which fit in the 16 bytes.
        std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", static_cast<int>(c.code));
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test. The wording after the prefix is left open.
        EXPECT_EQ(s.error_text().rfind(prefix, 0), 0u) << s.error_text();
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
    }
    sb4 code = 0;
    OraText text[64];
    // Records count from 1. Five statements have failed on this error handle by now, so finding no
    // record 2 shows that each failure replaces the records of the one before instead of adding to
    // them.
    EXPECT_EQ(OCIErrorGet(s.err, 2, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR), OCI_NO_DATA);
}

TEST_F(OciErrors, WrongPasswordIsLogonDenied) {
    OciSession s(cluster_, 873, "not-the-password");
    // A refused logon still leaves an object whose error handle can be read. That is why the other
    // tests assert logon_status before they use their session.
    EXPECT_EQ(s.logon_status, OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1017);
    EXPECT_EQ(s.error_text(), "ORA-01017: invalid username/password; logon denied");
}

TEST_F(OciErrors, FailedStatementKeepsTheTransactionAndItsEarlierWork) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer primary key)");
    s.exec("insert into " + table + " values (1)");
    // PostgreSQL by itself refuses further statements in a transaction after an error. The insert
    // of 2 below can succeed only if the layer has undone this statement alone.
    EXPECT_EQ(s.run("insert into " + table + " values (1)"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1);
    s.exec("insert into " + table + " values (2)");
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    // PgCheck has its own connection, so it sees only what was committed. In "1,2" the 1 is work
    // from before the failure and the 2 is work from after it.
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT string_agg(id::text, ',' ORDER BY id) FROM " + table), "1,2");
}

TEST_F(OciErrors, RaisedApplicationErrorKeepsItsOracleNumber) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string name = zr_test::test_table();
    s.exec("create function " + name + "() returns int language plpgsql as $$ begin raise exception "
           "'ORA-20042: custom failure'; end $$");
    // Calling the function from an insert makes it run during execute, so run() returns the error
    // itself. As a plain query it could fail as late as the fetch.
    s.exec("create table " + name + "_t (a integer)");
    EXPECT_EQ(s.run("insert into " + name + "_t select " + name + "()"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 20042);
    // The whole text is compared, which shows that the number comes from the message and that no
    // second ORA- prefix is put before it.
    EXPECT_EQ(s.error_text(), "ORA-20042: custom failure");
}

TEST_F(OciErrors, UnmappedServerErrorIsNeitherAnApplicationNorAnInternalError) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (a text)");
    EXPECT_EQ(s.run("insert into " + table + " select 'a' where 'a' ~ '('"), OCI_ERROR);   // invalid regex
    // A server error without an Oracle number of its own gets 29400, and its SQLSTATE is kept in
    // the text so that the caller can still tell which error it was.
    EXPECT_EQ(s.error_code(), 29400);
    EXPECT_NE(s.error_text().find("(SQLSTATE 2201B)"), std::string::npos) << s.error_text();

    // A RAISE without an Oracle number is an unhandled user-defined exception.
    s.exec("create function " + table + "_f() returns int language plpgsql as $$ begin raise exception "
           "'plain failure'; end $$");
    EXPECT_EQ(s.run("insert into " + table + " select " + table + "_f()"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 6510);
}

TEST_F(OciErrors, TerminatedServerSessionIsEndOfChannelThenNotConnected) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // The process id has to be read while the session is alive, since it can't be asked for once
    // the backend is gone.
    const int32_t pid = s.backend_pid();
    PgCheck check(cluster_);
    // With a timeout of 5000 ms the server waits for the process to end and returns true only if
    // it did. Without the wait, the next statement could still reach a living backend.
    ASSERT_EQ(check.value("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 5000)"), "t");
    EXPECT_EQ(s.run("select dummy from dual"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 3113) << s.error_text();
    // The same statement now gets another number: the first call discovers the loss, and later
    // ones find a session already known to be disconnected.
    EXPECT_EQ(s.run("select dummy from dual"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 3114) << s.error_text();
}

TEST_F(OciErrors, TransactionTheLayerCannotKeepIsReportedRolledBack) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer)");
    s.exec("insert into " + table + " values (1)");
    // A ROLLBACK TO runs under a guard: its own failure keeps the block.
    EXPECT_EQ(s.run("rollback to savepoint never_made"), OCI_ERROR);
    EXPECT_EQ(s.error_code(1), 1086) << s.error_text(1);
    s.exec("insert into " + table + " values (2)");
    // A SAVEPOINT runs without one (its RELEASE would end the savepoint):
    // a name the server refuses costs the block, and the caller is told.
    EXPECT_EQ(s.run("savepoint select"), OCI_ERROR);
    // The loss of the transaction comes first and its cause second, so a caller reading only
    // record 1 still learns that its work is gone. Record 3 must not exist.
    EXPECT_EQ(s.error_text(1), "ORA-02091: transaction rolled back");
    EXPECT_EQ(s.error_code(2), 900) << s.error_text(2);
    sb4 code = 0;
    OraText text[64];
    EXPECT_EQ(OCIErrorGet(s.err, 3, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR), OCI_NO_DATA);
    // The commit succeeds although both inserts were already rolled back. The count of 0 also
    // needs the table to exist, so its creation did not go down with them.
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS);
    PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT count(*) FROM " + table), "0");
}

}  // namespace

namespace {

using zr_test::OciSession;

// A position no statement can have is an error record, never an allocation
// the size of the position.
TEST(OciBoundary, DefineOrBindAtAHugePositionIsAnErrorAndTheProcessLives) {
    zr_test::PgCluster cluster = zr_test::pg_cluster_load();
    OciSession s(cluster);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select 1, 2 from dual where 1 = :1");
    int32_t value = 0;
    OCIDefine* define = nullptr;
    OCIBind* bind = nullptr;
    // 1 << 31 is 2147483648, which turns negative in a signed 32-bit integer. ~0 is 4294967295,
    // where adding one wraps to 0. Both must be refused before the statement has been described.
    for (ub4 position : {ub4{1} << 31, ~ub4{0}}) {
        // Cleared on each round, so that the null check below speaks of this call and not of an
        // earlier one.
        define = nullptr;
        EXPECT_EQ(OCIDefineByPos(stmt, &define, s.err, position, &value, 4, SQLT_INT, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
                  OCI_ERROR);
        EXPECT_EQ(s.error_code(), 1007);
        EXPECT_EQ(define, nullptr);
        EXPECT_EQ(OCIBindByPos(stmt, &bind, s.err, position, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                               OCI_DEFAULT),
                  OCI_ERROR);
        EXPECT_EQ(s.error_code(), 1036);
    }
    // Once described, the statement's own columns bound the position.
    ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_SUCCESS);
    // The bind holds the address of value, not a copy, so setting it after the bind still makes 1
    // = :1 true. The same variable later receives column 2, and the final 2 shows that the fetch
    // overwrote it.
    value = 1;
    // Zero iterations run the query without fetching a row. The two columns are then known, so
    // position 3 is refused and position 2 accepted.
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(OCIDefineByPos(stmt, &define, s.err, 3, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1007);
    EXPECT_EQ(OCIDefineByPos(stmt, &define, s.err, 2, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(value, 2);
}

}  // namespace
