// Anonymous blocks through the OCI layer: OUT and IN OUT values with their
// lengths and indicators, an application error raised by a block, a REF
// CURSOR opened in a block and fetched, and the block's procedure made once
// per session (and again after a rollback lost it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

// Holds only the cluster settings. Each test logs on by itself, so a procedure made for a block in
// one test's session can't be found by another test.
class OciBlock : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

// Positions follow the first appearance of each name: :n is 1, :io 2, :v 3, :d 4, :t 5, :i 6 and
// :z 7. The later uses of :io take no position of their own. The block computes :n from 21 before
// it raises :io to 22, so the results also show that the statements ran in order.
TEST_F(OciBlock, OutAndInOutValuesComeBackWithLengthsAndIndicators) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare(
        "BEGIN :n := :io * 2; :v := 'h\xC3\xA9llo'; :d := timestamp '2024-02-29 13:14:15'; "
        ":t := to_char(timestamp '2024-02-29 13:14:15.25', 'YYYY/MM/DD HH24:MI:SS.FF2'); "
        ":i := interval '1 day 02:03:04'; :z := NULL; :io := :io + 1; END;");
    ub1 number[22] = {};
    int32_t io = 21;
    char v[32] = {}, t[32] = {}, i[32] = {}, z[8] = "keep";
    OCIDate d{};
    // An indicator of 0 on the way in means not null, so the block sees 21 in :io. After the call
    // the same array tells which values came back null.
    sb2 ind[7] = {0, 0, 0, 0, 0, 0, 0};
    // Lengths go both ways: they start as the sizes of the buffers and are overwritten with the
    // length of each returned value.
    ub2 len[7] = {22, 4, 32, sizeof(OCIDate), 32, 32, 8};
    OCIBind* b[7] = {};
    ASSERT_EQ(OCIBindByPos(stmt, &b[0], s.err, 1, number, 22, SQLT_VNU, &ind[0], &len[0], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCIBindByPos(stmt, &b[1], s.err, 2, &io, 4, SQLT_INT, &ind[1], &len[1], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(stmt, &b[2], s.err, 3, v, 32, SQLT_STR, &ind[2], &len[2], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(stmt, &b[3], s.err, 4, &d, sizeof d, SQLT_ODT, &ind[3], &len[3], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(stmt, &b[4], s.err, 5, t, 32, SQLT_STR, &ind[4], &len[4], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(stmt, &b[5], s.err, 6, i, 32, SQLT_STR, &ind[5], &len[5], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIBindByPos(stmt, &b[6], s.err, 7, z, 8, SQLT_STR, &ind[6], &len[6], nullptr, 0, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();

    // SQLT_VNU puts a length byte first: 2 bytes follow, 0xC1 for a positive number below 100 and
    // 43 for the base-100 digit 42, stored plus one. The returned length of 3 counts the length
    // byte too.
    EXPECT_EQ(std::vector<ub1>(number, number + 3), (std::vector<ub1>{2, 0xC1, 43}));   // 42
    EXPECT_EQ(len[0], 3);
    EXPECT_EQ(io, 22);
    EXPECT_EQ(std::string(v), "h\xC3\xA9llo");
    EXPECT_EQ(len[2], 6);   // bytes without the terminator
    EXPECT_EQ(d.OCIDateYYYY, 2024);
    EXPECT_EQ(d.OCIDateMM, 2);
    EXPECT_EQ(d.OCIDateDD, 29);
    EXPECT_EQ(d.OCIDateTime.OCITimeHH, 13);
    EXPECT_EQ(d.OCIDateTime.OCITimeSS, 15);
    EXPECT_EQ(std::string(t), "2024/02/29 13:14:15.25");
    EXPECT_EQ(std::string(i), "1 2:03:04");
    // A null shows only in the indicator. What is left in the buffer of :z is not checked.
    EXPECT_EQ(ind[6], -1);
    // Zero means neither null nor cut: a value too long for its buffer would give another
    // indicator.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ind[k], 0) << k;
}

// PL/pgSQL raises this with a general SQLSTATE, so the number 20001 can only come from the
// message. The text must come back without a second prefix.
TEST_F(OciBlock, ApplicationErrorKeepsItsNumber) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(s.run("BEGIN RAISE EXCEPTION 'ORA-20001: custom failure'; END;"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 20001);
    EXPECT_EQ(s.error_text(), "ORA-20001: custom failure");
}

TEST_F(OciBlock, RefCursorOpenedInABlockIsFetched) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("BEGIN OPEN :c FOR SELECT g, 'r' || g FROM generate_series(1, 5) g ORDER BY g; END;");
    // The caller allocates the handle for the cursor, and the bind passes the address of the
    // handle pointer, not a data buffer. The block's execute then opens the query on that handle.
    OCIStmt* cursor = nullptr;
    ASSERT_EQ(OCIHandleAlloc(s.env, reinterpret_cast<void**>(&cursor), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, &cursor, 0 + sizeof cursor, SQLT_RSET, nullptr, nullptr, nullptr, 0,
                           nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << s.error_text();
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ub4 columns = 0;
    // The cursor handle is never executed itself: it can be described, defined and fetched as soon
    // as the block has run.
    ASSERT_EQ(OCIAttrGet(cursor, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT, s.err), OCI_SUCCESS);
    EXPECT_EQ(columns, 2u);
    void* param = nullptr;
    ASSERT_EQ(OCIParamGet(cursor, OCI_HTYPE_STMT, s.err, &param, 1), OCI_SUCCESS);
    ub2 type = 0;
    OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
    EXPECT_EQ(type, SQLT_NUM);
    int32_t ids[10] = {};
    // Each row takes a slot of 8 bytes, enough for "r5" and its terminator.
    char names[10][8] = {};
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    ASSERT_EQ(OCIDefineByPos(cursor, &d1, s.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(cursor, &d2, s.err, 2, names, 8, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    // Ten rows are asked for and five exist, so the fetch answers OCI_NO_DATA although it has
    // delivered rows. The row count attribute, not the status, tells how many slots are filled.
    EXPECT_EQ(OCIStmtFetch2(cursor, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA) << s.error_text();
    ub4 fetched = 0;
    OCIAttrGet(cursor, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
    ASSERT_EQ(fetched, 5u);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(ids[r], r + 1);
        EXPECT_EQ(std::string(names[r]), "r" + std::to_string(r + 1));
    }
}

// Counts the functions in the session's temporary schema to see that equal block texts share one
// procedure, then loses one by rollback to see that the session doesn't go on calling what is
// gone.
TEST_F(OciBlock, ProcedureIsMadeOnceAndAgainAfterARollbackLostIt) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("drop table if exists " + table);
    s.exec("create table " + table + " (id integer)");
    const std::string block = "BEGIN INSERT INTO " + table + " VALUES (7); END;";
    s.exec(block);
    s.exec(block);
    s.exec("commit");
    // pg_my_temp_schema() names this session's own schema, so procedures of other sessions aren't
    // counted.
    const std::string count = "select count(*) from pg_proc where pronamespace = pg_my_temp_schema()";
    EXPECT_EQ(s.int_value(count), 1);
    // Made inside a transaction that rolls back: the next execute makes it again.
    s.exec("insert into " + table + " values (1)");
    // The value 8 makes this a new block text, so its procedure is made inside the open
    // transaction and the rollback removes it together with the rows.
    s.exec("BEGIN INSERT INTO " + table + " VALUES (8); END;");
    s.exec("rollback");
    // The same text as before the rollback: calling the earlier procedure would fail here.
    s.exec("BEGIN INSERT INTO " + table + " VALUES (8); END;");
    s.exec("commit");
    EXPECT_EQ(s.int_value("select count(*) from " + table + " where id = 8"), 1);
    // Two rows with 7 from the committed runs and one with 8. The rows 1 and 8 inserted before the
    // rollback are gone.
    EXPECT_EQ(s.int_value("select count(*) from " + table), 3);
    s.exec("drop table " + table);
}

}  // namespace
