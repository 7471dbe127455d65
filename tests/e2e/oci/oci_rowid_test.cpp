// ROWIDs through the OCI layer, cross-checked with libpq: the ROWID of an
// outer join's missing side fetches as NULL, and a ROWID text bound in
// "rowid = :p", in SQL or in an anonymous block, finds its row, finds
// nothing when it names no row, or fails the statement with ORA-01410 when
// it is no ROWID at all; a ROWID descriptor bound into a block finds its
// row in its own partition only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci_session.h"

namespace {

using zr_test::OciSession;
using zr_test::PgCheck;

constexpr sb4 kInvalidRowid = 1410;

class OciRowid : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    PgCheck check_{cluster_};
};

// The first column of every row of `sql`, fetched as SQLT_STR text.
std::vector<std::string> texts_(OciSession& s, const std::string& sql) {
    std::vector<std::string> out;
    OCIStmt* stmt = s.prepare(sql);
    EXPECT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    char slot[64];
    OCIDefine* define = nullptr;
    OCIDefineByPos(stmt, &define, s.err, 1, slot, sizeof slot, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    while (OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) == OCI_SUCCESS) out.emplace_back(slot);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return out;
}

// In one array fetch, the rows whose outer-joined side is missing get a NULL
// ROWID (indicator -1, nothing written, not a padded blank text) in each
// kind of text define, and the rows that have that side the very text the
// side's own rows fetch as.
TEST_F(OciRowid, OuterJoinsMissingSideFetchesANullRowid) {
    const std::string a = zr_test::test_table("_a"), b = zr_test::test_table("_b");
    check_.exec("create table " + a + " (k int); create table " + b + " (k int)");
    check_.exec("insert into " + a + " values (1), (2), (3), (4); insert into " + b + " values (1), (3)");
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::vector<std::string> own = texts_(s, "select rowid from " + b + " order by k");
    ASSERT_EQ(own.size(), 2u);
    const std::vector<std::string> expected = {own[0], "<null>", own[1], "<null>"};

    struct Define {
        const char* name;
        ub2 dty;
    };
    const Define defines[] = {{"SQLT_STR", SQLT_STR}, {"SQLT_CHR", SQLT_CHR}, {"SQLT_AFC", SQLT_AFC}};
    for (const Define& d : defines) {
        SCOPED_TRACE(d.name);
        OCIStmt* stmt = s.prepare("select b.rowid from " + a + " a left join " + b + " b on b.k = a.k order by a.k");
        ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << s.error_text();
        constexpr ub4 kRows = 8;
        constexpr sb4 kSlot = 24;
        std::vector<char> slots(kRows * kSlot, '#');
        std::vector<sb2> indicators(kRows, 7);
        std::vector<ub2> lengths(kRows, 77);
        OCIDefine* define = nullptr;
        ASSERT_EQ(OCIDefineByPos(stmt, &define, s.err, 1, slots.data(), kSlot, d.dty, indicators.data(), lengths.data(),
                                 nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIStmtFetch2(stmt, s.err, kRows, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA) << s.error_text();
        ub4 fetched = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
        ASSERT_EQ(fetched, expected.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            SCOPED_TRACE(r);
            if (expected[r] == "<null>") {
                EXPECT_EQ(indicators[r], -1);
                EXPECT_EQ(lengths[r], 0);
                continue;
            }
            EXPECT_EQ(indicators[r], 0);
            std::string text(&slots[r * kSlot], lengths[r]);
            if (d.dty == SQLT_AFC) {
                EXPECT_EQ(text.size(), static_cast<size_t>(kSlot));
                text.erase(text.find_last_not_of(' ') + 1);
            }
            EXPECT_EQ(text, expected[r]);
        }
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
    }
}

// A ROWID text bound in "rowid = :p", in an UPDATE, a query, a DELETE and
// an anonymous block's UPDATE, each rolled back after it: the row's own text (with the blanks a CHAR
// pads it with) finds its row; a ROWID's form that names no row here -
// another file, table 0, a row since deleted - finds nothing; text that is
// no ROWID fails the statement with ORA-01410, and the statement has
// changed nothing.
TEST_F(OciRowid, BoundRowidTextFindsItsRowOrNothingOrFailsAsInvalid) {
    const std::string t = zr_test::test_table();
    check_.exec("create table " + t + " (k int, v int)");
    check_.exec("insert into " + t + " values (1, 0), (2, 0), (3, 0)");
    const std::string ctid = check_.value("select ctid from " + t + " where k = 1");
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::vector<std::string> rowids = texts_(s, "select rowid from " + t + " order by k");
    ASSERT_EQ(rowids.size(), 3u);
    const std::string& own = rowids[0];
    ASSERT_EQ(own.size(), 18u) << own;
    check_.exec("delete from " + t + " where k = 3");
    const std::string& gone = rowids[2];

    constexpr int kInvalid = -1;
    struct Case {
        const char* name;
        std::string text;
        int found;   // rows found, or kInvalid
    };
    std::string outside = own, inner_blank = own;
    outside[12] = '-';
    inner_blank[9] = ' ';
    const Case cases[] = {
        {"its own text", own, 1},
        {"blank-padded", own + "   ", 1},
        {"another file", own.substr(0, 6) + "AAB" + own.substr(9), 0},
        {"table 0", "AAAAAA" + own.substr(6), 0},
        {"a deleted row", gone, 0},
        {"one character short", own.substr(1), kInvalid},
        {"one character long", own + "A", kInvalid},
        {"a leading blank", " " + own.substr(1), kInvalid},
        {"an inner blank", inner_blank, kInvalid},
        {"a character outside the alphabet", outside, kInvalid},
        {"the bare position", ctid, kInvalid},
        {"no ROWID at all", "x", kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        struct Statement {
            std::string sql;
            std::string after;   // the session's own view of the table after it: "rows|sum of v"
        };
        const Statement statements[] = {
            {"update " + t + " set v = v + 1 where rowid = :1", c.found == 1 ? "2|1" : "2|0"},
            {"select k from " + t + " where rowid = :1", "2|0"},
            {"delete from " + t + " where rowid = :1", c.found == 1 ? "1|0" : "2|0"},
            {"BEGIN UPDATE " + t + " SET v = v + 1 WHERE rowid = :1; END;", c.found == 1 ? "2|1" : "2|0"},
        };
        for (const Statement& st : statements) {
            SCOPED_TRACE(st.sql);
            OCIStmt* stmt = s.prepare(st.sql);
            OCIBind* bind = nullptr;
            ASSERT_EQ(OCIBindByPos(stmt, &bind, s.err, 1, const_cast<char*>(c.text.data()),
                                   static_cast<sb4>(c.text.size()), SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr,
                                   OCI_DEFAULT),
                      OCI_SUCCESS);
            const bool query = st.sql.rfind("select", 0) == 0;
            const bool block = st.sql.rfind("BEGIN", 0) == 0;   // counts no rows: the table shows what it did
            const sword status = OCIStmtExecute(s.svc, stmt, s.err, query ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT);
            if (c.found == kInvalid) {
                ASSERT_EQ(status, OCI_ERROR);
                EXPECT_EQ(s.error_code(), kInvalidRowid) << s.error_text();
            } else {
                ASSERT_EQ(status, OCI_SUCCESS) << s.error_text();
                ub4 rows = 0;
                if (query) {
                    int32_t k = 0;
                    OCIDefine* define = nullptr;
                    OCIDefineByPos(stmt, &define, s.err, 1, &k, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
                    EXPECT_EQ(OCIStmtFetch2(stmt, s.err, 4, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA)
                        << s.error_text();
                    OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
                    if (rows == 1) {
                        EXPECT_EQ(k, 1);
                    }
                } else {
                    OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, s.err);
                }
                if (!block) {
                    EXPECT_EQ(rows, static_cast<ub4>(c.found));
                }
            }
            OCIHandleFree(stmt, OCI_HTYPE_STMT);
            EXPECT_EQ(texts_(s, "select count(*) || '|' || coalesce(sum(v), 0) from " + t), std::vector{st.after});
            ASSERT_EQ(OCITransRollback(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
        }
    }
    EXPECT_EQ(check_.value("select string_agg(k || ':' || v, ',' order by k) from " + t), "1:0,2:0");
}

// The ROWID descriptor of a one-row INSERT into a partitioned table, bound
// into a block's "rowid = :r", changes that row and not the row at the
// same position in the other partition.
TEST_F(OciRowid, RowidDescriptorBoundIntoABlockNamesItsPartitionsRow) {
    const std::string t = zr_test::test_table();
    check_.exec("create table " + t + " (k int, v int) partition by list (k); create table " + t + "_1 partition of " +
                t + " for values in (1); create table " + t + "_2 partition of " + t + " for values in (2)");
    check_.exec("insert into " + t + " values (2, 0)");
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    OCIStmt* insert = s.prepare("insert into " + t + " values (1, 0)");
    ASSERT_EQ(OCIStmtExecute(s.svc, insert, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    OCIRowid* rowid = nullptr;
    ASSERT_EQ(OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&rowid), OCI_DTYPE_ROWID, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(OCIAttrGet(insert, OCI_HTYPE_STMT, rowid, nullptr, OCI_ATTR_ROWID, s.err), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(check_.value("select count(distinct ctid) from " + t), "1");   // both rows lie at one position

    OCIStmt* block = s.prepare("BEGIN UPDATE " + t + " SET v = v + 1 WHERE rowid = :r; END;");
    OCIBind* bind = nullptr;
    ASSERT_EQ(OCIBindByPos(block, &bind, s.err, 1, &rowid, sizeof rowid, SQLT_RDD, nullptr, nullptr, nullptr, 0, nullptr,
                           OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(s.svc, block, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check_.value("select string_agg(k || ':' || v, ',' order by k) from " + t), "1:1,2:0");
    OCIDescriptorFree(rowid, OCI_DTYPE_ROWID);
    OCIHandleFree(block, OCI_HTYPE_STMT);
    OCIHandleFree(insert, OCI_HTYPE_STMT);
}

}  // namespace
