// Array fetch through a server cursor, NLS formats kept by the layer, and
// the compatibility schema (dual, v$session by client identifier).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;

class OciFetch : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
};

TEST_F(OciFetch, ArrayFetchEndsWithNoDataAndThePartialLastBatch) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select g, 'row ' || g from generate_series(1, 1000) g order by g");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    constexpr ub4 kBatch = 327;
    std::vector<int32_t> ids(kBatch);
    std::vector<char> names(kBatch * 16);
    std::vector<sb2> indicators(kBatch);
    std::vector<ub2> lengths(kBatch);
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(stmt, &d1, s.err, 1, ids.data(), 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    OCIDefineByPos(stmt, &d2, s.err, 2, names.data(), 16, SQLT_STR, indicators.data(), lengths.data(), nullptr,
                   OCI_DEFAULT);
    std::vector<ub4> batches;
    ub4 total = 0;
    sword status;
    do {
        status = OCIStmtFetch2(stmt, s.err, kBatch, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        ASSERT_TRUE(status == OCI_SUCCESS || status == OCI_NO_DATA) << s.error_text();
        ub4 fetched = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
        for (ub4 r = 0; r < fetched; ++r) {
            ASSERT_EQ(ids[r], static_cast<int32_t>(total + r + 1));
            ASSERT_EQ(std::string(&names[r * 16]), "row " + std::to_string(total + r + 1));
            ASSERT_EQ(lengths[r], std::string(&names[r * 16]).size());
        }
        total += fetched;
        batches.push_back(fetched);
    } while (status == OCI_SUCCESS);
    EXPECT_EQ(status, OCI_NO_DATA);
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(batches, (std::vector<ub4>{327, 327, 327, 19}));
    ub4 row_count = 0;
    OCIAttrGet(stmt, OCI_HTYPE_STMT, &row_count, nullptr, OCI_ATTR_ROW_COUNT, s.err);
    EXPECT_EQ(row_count, 1000u);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, kBatch, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1002);
}

TEST_F(OciFetch, QueryAloneLeavesNoTransactionOpen) {
    OciSession s(cluster_, 873, "", "zr-idle-check");
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select 1 from dual");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    int32_t value = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
    EXPECT_EQ(value, 1);
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(check.value("SELECT state FROM pg_stat_activity WHERE application_name = 'zr-idle-check'"), "idle");
}

TEST_F(OciFetch, AlterSessionFormatsAreUsedForDatesAndTimestampsAsText) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    s.exec("alter session set nls_date_format='YYYY/MM/DD HH24:MI:SS'");
    s.exec("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY/MM/DD HH24:MI:SSXFF'");
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (d date, ts timestamp(3))");
    s.exec("insert into " + table + " values ('2024-02-29 13:14:15', '2024-02-29 13:14:15.5')");
    OCIStmt* stmt = s.prepare("select d, ts from " + table);
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char date[64] = {}, stamp[64] = {};
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    OCIDefineByPos(stmt, &d1, s.err, 1, date, sizeof date, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    OCIDefineByPos(stmt, &d2, s.err, 2, stamp, sizeof stamp, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_STREQ(date, "2024/02/29 13:14:15");
    EXPECT_STREQ(stamp, "2024/02/29 13:14:15.500");

    EXPECT_EQ(s.run("alter session set nls_date_format = 'YYYY-QQ'"), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 1821);
}

TEST_F(OciFetch, SessionIsFoundInVSessionByItsClientIdentifier) {
    OciSession s(cluster_, 873, "", "4242,7");
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* stmt = s.prepare("select sid from v$session where client_identifier = '4242,7'");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    int32_t sid = 0;
    sb2 indicator = 0;
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, &sid, 4, SQLT_INT, &indicator, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    zr_test::PgCheck check(cluster_);
    EXPECT_EQ(std::to_string(sid), check.value("SELECT pid FROM pg_stat_activity WHERE application_name = '4242,7'"));
}

}  // namespace
