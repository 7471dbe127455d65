// Server warnings through the OCI layer: a WARNING whose message starts
// "ORA-nnnnn:" makes execute or fetch answer OCI_SUCCESS_WITH_INFO with that
// record, the fetch that reaches the end too; other notices and warnings
// change nothing.
#include <gtest/gtest.h>

#include <string>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

// Runs PL/pgSQL that raises messages and checks what the OCI calls return for them. Each test
// opens its own session on the cluster the fixture loaded, then reads the call's status first, the
// error record next and, for fetches, the delivered rows last. The messages come from anonymous
// blocks, from a function called on a middle row, and from the same kind of function called on the
// final row.
class OciWarning : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_F(OciWarning, OracleWarningFromABlockIsSuccessWithInfo) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    struct Case {
        std::string raise;
        sword status;
    };
    // The second case changes only the severity and the third only the text, so each condition is
    // tested alone. All share one session, so a warning left over from the first case would fail
    // the second.
    for (const Case& c : {Case{"RAISE WARNING 'ORA-24347: Warning of a NULL column in an aggregate function'",
                               OCI_SUCCESS_WITH_INFO},
                          Case{"RAISE NOTICE 'ORA-24347: only a notice'", OCI_SUCCESS},
                          Case{"RAISE WARNING 'no Oracle number here'", OCI_SUCCESS}}) {
        EXPECT_EQ(s.run("BEGIN " + c.raise + "; END;"), c.status) << c.raise;
    }
    // Raised again because the loop ended on a case without a warning; the record read below must
    // belong to this call.
    EXPECT_EQ(s.run("BEGIN RAISE WARNING 'ORA-24347: Warning of a NULL column in an aggregate function'; END;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.error_code(), 24347);
    EXPECT_EQ(s.error_text(), "ORA-24347: Warning of a NULL column in an aggregate function");
    EXPECT_EQ(s.run("select 1 from dual", 0), OCI_SUCCESS);   // a later call starts clean
}

TEST_F(OciWarning, OracleWarningDuringAFetchIsSuccessWithInfo) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string function = zr_test::test_table("_f");
    s.exec("create or replace function " + function +
           "(n integer) returns integer language plpgsql as $$ begin "
           "if n = 2 then raise warning 'ORA-24347: warned at %', n; end if; return n; end $$");
    OCIStmt* stmt = s.prepare("select " + function + "(g) from generate_series(1, 3) g order by g");
    // With an iteration count of 0 the execute returns no rows, so the output array can be defined
    // afterwards and the warning is left for the fetch to report.
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t values[3] = {};
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, values, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 3, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.error_text(), "ORA-24347: warned at 2");
    // Row 3 comes after the row that warned, so its value shows that the warning did not cut the
    // fetch short.
    EXPECT_EQ(values[2], 3);
    s.exec("drop function " + function);
}

// The warning of the rows that reach the end is answered with them; the end
// comes with the next call, without rows.
TEST_F(OciWarning, WarningOfTheLastRowsComesBeforeTheEnd) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string function = zr_test::test_table("_f");
    s.exec("create or replace function " + function +
           "(n integer) returns integer language plpgsql as $$ begin "
           "if n = 3 then raise warning 'ORA-24347: warned at %', n; end if; return n; end $$");
    OCIStmt* stmt = s.prepare("select " + function + "(g) from generate_series(1, 3) g order by g");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    // Five slots for three rows make the first fetch run into the end, where the warning and
    // OCI_NO_DATA compete for a single status.
    int32_t values[5] = {};
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, values, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ub4 rows = 0;
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.error_text(), "ORA-24347: warned at 3");
    // The status does not say how many of the five slots were filled; this count does.
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
    // The variable still holds 3 from the first fetch, so reading 0 shows that the attribute was
    // really updated.
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    EXPECT_EQ(rows, 0u);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    s.exec("drop function " + function);
}

}  // namespace
