// Values before year 1 through the gateway: TIMESTAMPs bound, stored, fetched
// in both row forms of the OCI layer and read back as OUT values keep their
// era, and DATEs on the leap days of the Julian calendar's years before 1
// (which the database holds) bind and fetch.
#include <cstring>

#include "oracle_statement.h"
#include "session_stack.h"

namespace zr_test {
namespace {

class OracleBcValues : public OracleStatement {
protected:
    OracleBcValues() : check_(cluster_) {}
    void TearDown() override { check_.exec("drop table if exists " + table_("bc")); }

    // The first column of every row of `sql`, fetched until the end flag.
    std::vector<Bytes> first_column_(DblinkClient& client, const std::string& sql) {
        BindValues none;
        const Reply opened = prepare_execute_(client, sql, none);
        const int32_t id = opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f2;
        std::vector<Bytes> values;
        for (int i = 0; i < 100; ++i) {
            const Reply reply = fetch_(client, id);
            for (const Row& row : reply.rows().rows) values.emplace_back(row[0].bytes.begin(), row[0].bytes.end());
            if (reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 == 1) return values;
        }
        ADD_FAILURE() << "no end flag";
        return values;
    }

    PgCheck check_;
};

// The first and the last year before 1, the last with a fraction: stored BC,
// then fetched as binary rows (every column one the layer reads in binary),
// as text rows (a float column keeps the cursor on text) and as OUT values
// of a block, each byte for byte as bound.
TEST_F(OracleBcValues, TimestampsBeforeYearOneComeBackAsBound) {
    ScopedSessionStack stack;
    const Bytes bound[] = {timestamp_bytes(-4712, 1, 1, 0, 0, 0, 0),
                           timestamp_bytes(-1, 12, 31, 23, 59, 59, 123456000)};
    const std::string t = table_("bc");
    check_.exec("create table " + t + " (k int, ts timestamp(6))");
    auto client = logged_on_();
    for (int k = 0; k < 2; ++k) {
        BindValues row;
        row.in(kNumber, number_bytes(std::to_string(k))).in(kTimestamp, bound[k]);
        ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + t + " values (:1, :2)", row)), 1);
    }
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check_.value("select string_agg(ts::text, '|' order by k) from " + t),
              "4712-01-01 00:00:00 BC|0001-12-31 23:59:59.123456 BC");

    for (const char* query : {"select ts from ", "select ts, 1::float8 from "}) {
        const std::vector<Bytes> fetched = first_column_(*client, query + t + " order by k");
        ASSERT_EQ(fetched.size(), 2u) << query;
        for (int k = 0; k < 2; ++k) EXPECT_EQ(fetched[k], bound[k]) << query << k;
    }

    // A TIMESTAMP OUT value comes back as text in the session's format
    // (SYYYY/MM/DD HH24:MI:SSXFF), as Oracle converts it implicitly; the
    // layer's blocks are PL/pgSQL, whose own text of a timestamp is the
    // server's, so the block writes that text itself.
    const std::string shown =
        "CASE WHEN ts < timestamp '0001-01-01' THEN '-' ELSE ' ' END || to_char(ts, 'YYYY/MM/DD HH24:MI:SS.US')";
    BindValues out;
    out.out(kTimestamp).out(kTimestamp);
    const Reply reply = prepare_execute_(*client,
                                         "BEGIN SELECT " + shown + " INTO :1 FROM " + t + " WHERE k = 0; SELECT " +
                                             shown + " INTO :2 FROM " + t + " WHERE k = 1; END;",
                                         out);
    const auto& psm = reply.as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY);
    ASSERT_EQ(psm.f1.count, 2);
    for (int k = 0; k < 2; ++k) {
        const zrmsg_struct6_t& got = psm.f1.elems[k];
        EXPECT_EQ(got.f0, kTimestamp);
        EXPECT_EQ(Bytes(got.f1.ptr, got.f1.ptr + got.f1.len), bound[k]) << k;
    }
}

// 29 February of 5 BC and 13 BC (years -5 and -13, leap years of the Julian
// calendar and of the database's) as DATE bytes: bound, stored and fetched.
TEST_F(OracleBcValues, LeapDaysOfTheJulianYearsBeforeOneBindAndFetch) {
    const Bytes bound[] = {
        {100, 95, 2, 29, 12, 0, 0, 0},  // -5-02-29 12:00:00
        {100, 87, 2, 29, 0, 0, 1, 0},   // -13-02-29 00:00:01
    };
    const std::string t = table_("bc");
    check_.exec("create table " + t + " (k int, d oracompat.date)");
    auto client = logged_on_();
    for (int k = 0; k < 2; ++k) {
        BindValues row;
        row.in(kNumber, number_bytes(std::to_string(k))).in(kDate, bound[k]);
        ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + t + " values (:1, :2)", row)), 1) << k;
    }
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check_.value("select string_agg(d::text, '|' order by k) from " + t),
              "0005-02-29 12:00:00 BC|0013-02-29 00:00:01 BC");
    const std::vector<Bytes> fetched = first_column_(*client, "select d from " + t + " order by k");
    ASSERT_EQ(fetched.size(), 2u);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(fetched[k], bound[k]) << k;
}

}  // namespace
}  // namespace zr_test
