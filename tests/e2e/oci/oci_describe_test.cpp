// Describe: the column parameters of a query over a table with every mapped
// type, and describe-only execution, which must not run the statement, not
// even one the layer carries out itself (COMMIT, ROLLBACK, ALTER SESSION).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

// One row of the expected column table. It has no character size, which the test checks apart for
// a single column.
struct Expected {
    const char* name;
    ub2 data_type;
    // In bytes, not characters: varchar(40) is expected as 160, four bytes for each character, and
    // char(5) as 20.
    ub2 data_size;
    // Zero where the type has none, and also for a numeric declared without precision. The two
    // interval types carry 9 here.
    sb2 precision;
    // Signed, because a numeric without precision and scale is expected as -127. For the
    // timestamps and the day to second interval it holds the digits of the fractional seconds, so
    // timestamp(3) gives 3.
    sb1 scale;
    // 1 when the column may be null. Only the NOT NULL column N and the rowid are expected as 0.
    ub1 is_null;
    // Tells national character columns (SQLCS_NCHAR) from the rest. It is the only field here that
    // separates NCL from CL, since both are SQLT_CLOB of the same size.
    ub1 charset_form;
};

// What the handle reported for one column. The numbers start at zero because describe() does not
// check the status of the single attribute reads: one that sets nothing leaves a zero to be
// compared.
struct Described {
    std::string name;
    ub2 data_type = 0, data_size = 0, char_size = 0;
    sb2 precision = 0;
    sb1 scale = 0;
    ub1 is_null = 0, charset_form = 0;
};

// Reads the column parameters from a statement already executed, normally or describe-only. It
// uses EXPECT, as gtest's ASSERT needs a function returning void, so callers check the size of the
// result before they index it.
std::vector<Described> describe(OciSession& s, OCIStmt* stmt) {
    ub4 count = 0;
    EXPECT_EQ(OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, s.err), OCI_SUCCESS);
    std::vector<Described> out;
    // OCI numbers select-list positions from 1, so column i ends up at index i - 1 of the result.
    for (ub4 i = 1; i <= count; ++i) {
        void* param = nullptr;
        EXPECT_EQ(OCIParamGet(stmt, OCI_HTYPE_STMT, s.err, &param, i), OCI_SUCCESS);
        Described d;
        OraText* name = nullptr;
        ub4 name_length = 0;
        OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &name_length, OCI_ATTR_NAME, s.err);
        // OCI returns a pointer and a byte length and promises no terminating null, so the length
        // decides where the name ends. The copy also keeps the name usable apart from the
        // parameter descriptor.
        d.name.assign(reinterpret_cast<char*>(name), name_length);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.data_type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.data_size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.char_size, nullptr, OCI_ATTR_CHAR_SIZE, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.precision, nullptr, OCI_ATTR_PRECISION, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.scale, nullptr, OCI_ATTR_SCALE, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.is_null, nullptr, OCI_ATTR_IS_NULL, s.err);
        OCIAttrGet(param, OCI_DTYPE_PARAM, &d.charset_form, nullptr, OCI_ATTR_CHARSET_FORM, s.err);
        out.push_back(d);
    }
    return out;
}

class OciDescribe : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_F(OciDescribe, TableWithEveryMappedTypeIsDescribedAsOracleTypes) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table +
           " (n numeric(10,2) not null, nn numeric, i integer, vc varchar(40), c char(5), f4 real,"
           " f8 double precision, ts timestamp(3), tz timestamptz, ym interval year to month,"
           " ds interval day to second(2), raw_col bytea, cl clob, ncl nclob, bl blob, lo long, lr long_raw,"
           " d date, nv nvarchar2, nc ncharacter, ltz timestamp_ltz, \"MixedCase\" integer)");
    // In the order of the columns in CREATE TABLE, with the rowid of the query last, since the
    // comparison goes by index. Unquoted names are expected in upper case, while the quoted
    // MixedCase keeps its spelling.
    const std::vector<Expected> expected = {
        {"N", SQLT_NUM, 22, 10, 2, 0, SQLCS_IMPLICIT},
        {"NN", SQLT_NUM, 22, 0, -127, 1, SQLCS_IMPLICIT},
        {"I", SQLT_NUM, 22, 10, 0, 1, SQLCS_IMPLICIT},
        {"VC", SQLT_CHR, 160, 0, 0, 1, SQLCS_IMPLICIT},
        {"C", SQLT_AFC, 20, 0, 0, 1, SQLCS_IMPLICIT},
        {"F4", SQLT_IBFLOAT, 4, 0, 0, 1, SQLCS_IMPLICIT},
        {"F8", SQLT_IBDOUBLE, 8, 0, 0, 1, SQLCS_IMPLICIT},
        {"TS", SQLT_TIMESTAMP, 11, 0, 3, 1, SQLCS_IMPLICIT},
        {"TZ", SQLT_TIMESTAMP_TZ, 13, 0, 6, 1, SQLCS_IMPLICIT},
        {"YM", SQLT_INTERVAL_YM, 5, 9, 0, 1, SQLCS_IMPLICIT},
        {"DS", SQLT_INTERVAL_DS, 11, 9, 2, 1, SQLCS_IMPLICIT},
        {"RAW_COL", SQLT_BIN, 2000, 0, 0, 1, SQLCS_IMPLICIT},
        {"CL", SQLT_CLOB, 4000, 0, 0, 1, SQLCS_IMPLICIT},
        {"NCL", SQLT_CLOB, 4000, 0, 0, 1, SQLCS_NCHAR},
        {"BL", SQLT_BLOB, 4000, 0, 0, 1, SQLCS_IMPLICIT},
        {"LO", SQLT_LNG, 0, 0, 0, 1, SQLCS_IMPLICIT},
        {"LR", SQLT_LBI, 0, 0, 0, 1, SQLCS_IMPLICIT},
        {"D", SQLT_DAT, 7, 0, 0, 1, SQLCS_IMPLICIT},
        {"NV", SQLT_CHR, 16000, 0, 0, 1, SQLCS_NCHAR},
        {"NC", SQLT_AFC, 16000, 0, 0, 1, SQLCS_NCHAR},
        {"LTZ", SQLT_TIMESTAMP_LTZ, 11, 0, 6, 1, SQLCS_IMPLICIT},
        {"MixedCase", SQLT_NUM, 22, 10, 0, 1, SQLCS_IMPLICIT},
        {"ROWID", SQLT_RDD, 18, 0, 0, 0, SQLCS_IMPLICIT},
    };
    // The star does not bring the rowid along, so it is selected by name and becomes the 23rd
    // column.
    OCIStmt* stmt = s.prepare("select t.*, rowid as \"ROWID\" from " + table + " t");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    std::vector<Described> got = describe(s, stmt);
    // Fatal on purpose: the loop below indexes got by the positions of expected.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(got[i].name, e.name);
        EXPECT_EQ(got[i].data_type, e.data_type);
        EXPECT_EQ(got[i].data_size, e.data_size);
        EXPECT_EQ(got[i].precision, e.precision);
        EXPECT_EQ(got[i].scale, e.scale);
        EXPECT_EQ(got[i].is_null, e.is_null);
        EXPECT_EQ(got[i].charset_form, e.charset_form);
    }
    // Index 3 is VC, after N, NN and I; a column added before it moves this index. The size in
    // characters is 40 where the size in bytes is 160.
    EXPECT_EQ(got[3].char_size, 40);   // VARCHAR2(40 CHAR)
}

TEST_F(OciDescribe, DescribeOnlyDescribesWithoutRunningTheStatement) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (a integer)");
    s.exec("create sequence " + table + "_seq");
    OCIStmt* stmt = s.prepare("select nextval('" + table + "_seq') as next_value, a from " + table);
    ub2 type = 0;
    // The type is read before any execute, so it has to come from the prepare alone.
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, s.err);
    EXPECT_EQ(type, OCI_STMT_SELECT);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS)
        << s.error_text();
    std::vector<Described> got = describe(s, stmt);
    ASSERT_EQ(got.size(), 2u);
    // The alias was written unquoted in lower case and is reported in upper case, as Oracle does.
    EXPECT_EQ(got[0].name, "NEXT_VALUE");
    EXPECT_EQ(got[0].data_type, SQLT_NUM);

    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT is_called FROM " + table + "_seq"), "f");
}

TEST_F(OciDescribe, DescribeOnlyOfCommitDmlAndSessionSettingsChangesNothing) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer, d date)");
    s.exec("insert into " + table + " values (1, '2024-02-29')");   // open, uncommitted
    // Commit comes first and rollback last, so neither can hide the other: a commit that ran would
    // show the row to the second connection even after the rollback, and a rollback that ran alone
    // would take the row from this session.
    for (const std::string& sql : {std::string("commit"), "insert into " + table + " (id) values (2)",
                                   std::string("alter session set nls_date_format = 'YYYY'"), std::string("rollback")}) {
        OCIStmt* stmt = s.prepare(sql);
        EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS)
            << sql << ": " << s.error_text();
        // Starts at a value no case expects, so a call that leaves it untouched fails the check
        // instead of passing as zero columns.
        ub4 count = 99;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
        EXPECT_EQ(count, 0u) << sql;
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
    }
    // A connection of its own sees only committed rows, while the session s below also sees its
    // open insert. The two counts together show that the transaction is still open.
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT count(*) FROM " + table), "0");   // not committed
    EXPECT_EQ(s.int_value("select count(*) from " + table + " where id = 1"), 1);   // not rolled back
    EXPECT_EQ(s.int_value("select count(*) from " + table + " where id = 2"), 0);   // not inserted

    OCIStmt* stmt = s.prepare("select d from " + table);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char text[32] = {};
    OCIDefine* define = nullptr;
    // The execute above fetched no rows (iters 0), so the define can still follow it. Fetching the
    // date as a string applies the session's date format: had the ALTER SESSION run, the text
    // would be 2024.
    OCIDefineByPos(stmt, &define, s.err, 1, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_STREQ(text, "29-FEB-24");   // the format stayed Oracle's default
}

struct TypeCase {
    const char* sql;
    ub2 stmt_type;
};

// The statements are prepared and never executed, so the tables they name need not exist and the
// MERGE can stay incomplete.
TEST_F(OciDescribe, StatementTypeComesFromTheLeadingKeyword) {
    OciSession s(cluster_);
    // Leading blanks, an opening parenthesis and both comment styles are skipped before the
    // keyword, and its case does not matter. WITH counts as a select, and TRUNCATE has no type of
    // its own here.
    const std::vector<TypeCase> cases = {
        {"  select 1 from dual", OCI_STMT_SELECT},   {"(select 1 from dual)", OCI_STMT_SELECT},
        {"with x as (select 1) select * from x", OCI_STMT_SELECT},
        {"/* c */ insert into t values (1)", OCI_STMT_INSERT},
        {"-- c\nupdate t set a = 1", OCI_STMT_UPDATE}, {"DELETE FROM t", OCI_STMT_DELETE},
        {"create table t (a int)", OCI_STMT_CREATE}, {"drop table t", OCI_STMT_DROP},
        {"alter table t add b int", OCI_STMT_ALTER}, {"begin null; end;", OCI_STMT_BEGIN},
        {"declare x int; begin null; end;", OCI_STMT_DECLARE}, {"merge into t using s on (1=1)", OCI_STMT_MERGE},
        {"truncate table t", OCI_STMT_UNKNOWN},
    };
    for (const TypeCase& c : cases) {
        OCIStmt* stmt = s.prepare(c.sql);
        // Not 0, which is the value of OCI_STMT_UNKNOWN: the truncate case would otherwise pass
        // even if the attribute were never set.
        ub2 type = 99;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, s.err);
        EXPECT_EQ(type, c.stmt_type) << c.sql;
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
    }
}

}  // namespace
