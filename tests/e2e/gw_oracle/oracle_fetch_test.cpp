// FETCH through the gateway: every column type arrives as the datatype
// library writes the same value (inserted with libpq), NULLs of each type,
// NUMBER edge values, text in the session's character set, many rows over
// several FETCHes with the end flag, a pooled query executed again, an
// evicted cursor, the columns the fetch refuses, and datetime values of a
// session's queries fetched into the descriptors its earlier ones used.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datatype/interval.h"
#include "datatype/number_text.h"
#include "datatype/timestamp.h"
#include "oracle_gateway.h"
#include "session_stack.h"

namespace zr_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kRowBlockSize = 65536;

Bytes bytes_(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + size);
}
Bytes bytes_(const std::string& text) { return bytes_(text.data(), text.size()); }
Bytes bytes_(const ColumnValue& value) { return Bytes(value.bytes.begin(), value.bytes.end()); }

// The datatype library's bytes of each value, made on a thread with a
// session error stack (its parsers raise).
Bytes number_(const std::string& text) {
    ScopedSessionStack stack;
    const number_numeric_chars chars{',', '.'};
    number_t n{};
    number_from_str_ctx(&chars, &n, static_cast<int32_t>(text.size()), text.c_str());
    return bytes_(&n, 1 + size_t{n.len});
}
Bytes date_(int y, int mo, int d, int h, int mi, int s) {
    ScopedSessionStack stack;
    zr_date_t date{};
    zr_date_from_ymdhms(&date, y, mo, d, h, mi, s);
    return bytes_(&date, sizeof date);
}
Bytes timestamp_(int y, int mo, int d, int h, int mi, int s, int nsec) {
    ScopedSessionStack stack;
    zr_timestamp_t ts{};
    zr_timestamp_from_fields(&ts, y, mo, d, h, mi, s, nsec);
    return bytes_(&ts, sizeof ts);
}
// "YYYY-MM-DD HH24:MI:SS.US" text as a timestamp.
Bytes timestamp_text_(const std::string& text) {
    int y, mo, d, h, mi, s, us;
    EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &us), 7) << text;
    return timestamp_(y, mo, d, h, mi, s, us * 1000);
}
Bytes ytm_(const std::string& text) {
    ScopedSessionStack stack;
    zr_itv_ytm_t ytm{};
    zr_itv_ytm_from_str(&ytm, text.c_str(), static_cast<int32_t>(text.size()), 0, 9);
    return bytes_(&ytm, sizeof ytm);
}
Bytes dts_(const std::string& text) {
    ScopedSessionStack stack;
    zr_itv_dts_t dts{};
    zr_itv_dts_from_str(&dts, text.c_str(), static_cast<int32_t>(text.size()), 6, 9, 9);
    return bytes_(&dts, sizeof dts);
}

// A name of this test and process, so repeated runs never meet.
std::string scratch_name_(const std::string& stem) { return "fetch_" + stem + "_" + std::to_string(getpid()); }

class OracleFetch : public OracleGateway {
protected:
    explicit OracleFetch(const std::string& cfg = "") : OracleGateway(cfg), check_(cluster_) {}
    // Tables made by table_ go at the end; a session's uncommitted change
    // holds one only until the gateway rolls it back at the session's end.
    void TearDown() override {
        for (const std::string& table : tables_) check_.exec("drop table " + table);
    }

    // A table of `columns` named for this test, holding the rows of `rows`
    // (an INSERT's VALUES or SELECT).
    std::string table_(const std::string& stem, const std::string& columns, const std::string& rows = "") {
        const std::string name = scratch_name_(stem);
        check_.exec("create table " + name + " (" + columns + ")");
        tables_.push_back(name);
        if (!rows.empty()) check_.exec("insert into " + name + " " + rows);
        return name;
    }

    // PREPARE_EXECUTE of `sql` without binds.
    Reply execute_(DblinkClient& client, const std::string& sql) {
        zrmsg_test::Record request;
        zrmsg_set_prepare_execute(request.get(), sql.c_str(), 0, 0, 0, nullptr);
        return client.round_trip(*request.get());
    }
    // A query executed: its cursor id.
    int32_t open_(DblinkClient& client, const std::string& sql) {
        const Reply reply = execute_(client, sql);
        const int32_t id = rset_cursor_(reply);
        return id;
    }
    // Every row of the query, fetched until the end flag; each row's values.
    std::vector<std::vector<Bytes>> fetch_all_(DblinkClient& client, int32_t id) {
        std::vector<std::vector<Bytes>> rows;
        for (int i = 0; i < 10000; ++i) {
            const Reply reply = fetch_(client, id);
            for (const Row& row : reply.rows().rows) {
                std::vector<Bytes>& values = rows.emplace_back();
                for (const ColumnValue& value : row) values.push_back(bytes_(value));
            }
            if (reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 == 1) return rows;
        }
        ADD_FAILURE() << "no end flag";
        return rows;
    }
    // Every row of the query `sql`, executed on `client`.
    std::vector<std::vector<Bytes>> rows_(DblinkClient& client, const std::string& sql) {
        return fetch_all_(client, open_(client, sql));
    }

    PgCheck check_;
    std::vector<std::string> tables_;
};

// One row of every fetched type and one of NULLs, against the datatype
// library's bytes for the values libpq inserted.
TEST_F(OracleFetch, EachTypeArrivesAsTheDatatypeLibraryWritesIt) {
    const std::string t =
        table_("types",
               "k int, n numeric(10,2), c char(5), v varchar(10), nv oracompat.nvarchar2, nc oracompat.ncharacter, "
               "d oracompat.date, ts0 timestamp(0), ts6 timestamp(6), tz timestamptz, ym interval year to month, "
               "ds interval day to second(6), r bytea, f4 float4, f8 float8",
               "values (1, 123.45, 'ab', 'xyz', 'a', 'b', '2024-03-05 06:07:08', '2024-03-05 06:07:08', "
               "'1999-12-31 23:59:59.123456', '2024-03-05 06:07:08.654321+00', '2-3', '1 02:03:04.5', '\\x0102ff', "
               "1.5, 2.25), (2, null, null, null, null, null, null, null, null, null, null, null, null, null, null)");
    const std::string tz_local =
        check_.value("select to_char(tz, 'YYYY-MM-DD HH24:MI:SS.US') from " + t + " where k = 1");
    auto client = logged_on_();
    const auto rows = rows_(*client, "select n, c, v, nv, nc, d, ts0, ts6, tz, ym, ds, r, f4, f8 from " + t + " order by k");
    ASSERT_EQ(rows.size(), 2u);
    const float f4 = 1.5f;
    const double f8 = 2.25;
    const std::vector<Bytes> expected = {
        number_("123.45"),
        bytes_("ab   "),
        bytes_("xyz"),
        {0x00, 'a'},
        {0x00, 'b'},
        date_(2024, 3, 5, 6, 7, 8),
        timestamp_(2024, 3, 5, 6, 7, 8, 0),
        timestamp_(1999, 12, 31, 23, 59, 59, 123456000),
        timestamp_text_(tz_local),
        ytm_("2-3"),
        dts_("1 02:03:04.5"),
        {0x01, 0x02, 0xFF},
        bytes_(&f4, sizeof f4),
        bytes_(&f8, sizeof f8),
    };
    ASSERT_EQ(rows[0].size(), expected.size());
    for (size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(rows[0][c], expected[c]) << "column " << c;
        const Bytes null_value = c == 0 ? Bytes{0x00} : Bytes{};
        EXPECT_EQ(rows[1][c], null_value) << "NULL of column " << c;
    }
}

// A ROWID is the row's table and ctid as docs/oci-layer.md lays them out:
// OOOOOOFFFBBBBBBRRR in six-bit digits A-Z a-z 0-9 + /.
TEST_F(OracleFetch, RowidIsTheRowsTableAndCtidText) {
    const std::string t = table_("rowid", "k int", "values (1)");
    const unsigned long table = std::stoul(check_.value("select tableoid::int8 from " + t));
    const unsigned long block = std::stoul(check_.value("select (ctid::text::point)[0]::int8 from " + t));
    const unsigned long item = std::stoul(check_.value("select (ctid::text::point)[1]::int8 from " + t));
    auto digits = [](unsigned long value, int count) {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (int i = count - 1; i >= 0; --i) out += kAlphabet[(value >> (6 * i)) & 63];
        return out;
    };
    auto client = logged_on_();
    const auto rows = rows_(*client, "select rowid from " + t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], bytes_(digits(table, 6) + "AAA" + digits(block, 6) + digits(item, 3)));
}

TEST_F(OracleFetch, NumberEdgeValues) {
    const std::vector<std::string> values = {"12345678901234567890123456789012345678", "0", "-1",
                                             "-1.0000000000000000000000000000000000001"};
    std::string inserted = "values ";
    for (size_t i = 0; i < values.size(); ++i)
        inserted += (i == 0 ? "(" : ", (") + std::to_string(i) + ", " + values[i] + ")";
    const std::string t = table_("number", "k int, n numeric", inserted);
    auto client = logged_on_();
    const auto rows = rows_(*client, "select n from " + t + " order by k");
    ASSERT_EQ(rows.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i][0], number_(values[i])) << values[i];
}

// The session's character set: MSWIN949 by default.
TEST_F(OracleFetch, TextInTheDefaultSetIsCp949) {
    const std::string t = table_("cp949", "v varchar(10), nv oracompat.nvarchar2", "values ('한글', '한글')");
    auto client = logged_on_();
    const auto rows = rows_(*client, "select v, nv from " + t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], (Bytes{0xC7, 0xD1, 0xB1, 0xDB}));
    EXPECT_EQ(rows[0][1], (Bytes{0xD5, 0x5C, 0xAE, 0x00}));
}

class OracleFetchUtf8 : public OracleFetch {
protected:
    OracleFetchUtf8() : OracleFetch("CHARACTER_SET=UTF8\n") {}
};

TEST_F(OracleFetchUtf8, TextInUtf8) {
    const std::string t = table_("utf8", "v varchar(10)", "values ('한글')");
    auto client = logged_on_();
    const auto rows = rows_(*client, "select v from " + t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], bytes_("한글"));
}

class OracleFetchSmallBatches : public OracleFetch {
protected:
    OracleFetchSmallBatches() : OracleFetch("FETCH_ROWS_CNT=8\n") {}
};

// 1,000 rows of about 210 bytes in batches of 8: several FETCHes, each
// block filled over many batches. The last batch is full, so the end is
// learnt by one more batch: the rows come without the end flag, and an
// empty reply carries it.
TEST_F(OracleFetchSmallBatches, ThousandRowsOverSeveralFetchesEachOnceInOrder) {
    const std::string t = table_("many", "k int, v varchar(200)",
                                 "select g, repeat('x', 200) from generate_series(1, 1000) g");
    auto client = logged_on_();
    const int32_t id = open_(*client, "select k, v from " + t + " order by k");
    int32_t next = 1;
    int replies = 0;
    for (;;) {
        const Reply reply = fetch_(*client, id);
        const auto& fetched = reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
        ++replies;
        for (const Row& row : reply.rows().rows) {
            ASSERT_EQ(row[0].bytes.size(), number_(std::to_string(next)).size());
            EXPECT_EQ(bytes_(row[0]), number_(std::to_string(next)));
            EXPECT_EQ(row[1].bytes.size(), 200u);
            ++next;
        }
        if (fetched.f1 == 1) {
            EXPECT_EQ(fetched.f0, 0) << "the end flag comes on an empty reply";
            EXPECT_EQ(fetched.f2, 0);
            break;
        }
        ASSERT_GT(fetched.f0, 0) << "a reply without the end flag carries rows";
        ASSERT_LT(replies, 50);
    }
    EXPECT_EQ(next, 1001);
    EXPECT_GE(replies, 4);
    // The cursor is gone after its last rows.
    EXPECT_EQ(error_code(fetch_(*client, id)), ERROR_GW_INVALID_PROTOCOL);
}

// EXECUTE of a pooled query cursor runs it again: its rows start over.
TEST_F(OracleFetchSmallBatches, ExecuteOfAPooledQueryStartsItsRowsOver) {
    const std::string t = table_("again", "k int, v varchar(200)",
                                 "select g, repeat('y', 200) from generate_series(1, 600) g");
    auto client = logged_on_();
    const int32_t id = open_(*client, "select k, v from " + t + " order by k");
    const Reply first = fetch_(*client, id);
    ASSERT_GT(first.rows().rows.size(), 0u);
    ASSERT_EQ(first.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1, 0);
    zrmsg_test::Record request;
    uint8_t handle[8] = {};
    std::memcpy(handle, &id, sizeof id);
    zrmsg_set_execute(request.get(), handle, 0, 0, 0, nullptr);
    client->round_trip(*request.get()).as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
    const auto rows = fetch_all_(*client, id);
    ASSERT_EQ(rows.size(), 600u);
    EXPECT_EQ(rows[0][0], number_("1"));
    EXPECT_EQ(rows[599][0], number_("600"));
}

// 64 executed queries hold every id; the next cursor evicts the oldest, and
// a FETCH of its id is refused while the others still answer.
TEST_F(OracleFetch, SixtyFifthCursorEvictsTheOldestQuery) {
    auto client = logged_on_();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(open_(*client, "select " + std::to_string(i) + " from dual"), i);
    prepare_(*client, "select 64 from dual").as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY);
    EXPECT_EQ(error_code(fetch_(*client, 0)), ERROR_GW_INVALID_PROTOCOL);
    const auto rows = fetch_all_(*client, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], number_("1"));
}

// A cursor without a result set (an INSERT's) is refused, and the session
// goes on.
TEST_F(OracleFetch, CursorWithoutResultSetIsRefused) {
    const std::string t = table_("dml", "k int");
    auto client = logged_on_();
    const Reply inserted = execute_(*client, "insert into " + t + " values (1)");
    int32_t id;
    std::memcpy(&id, inserted.as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY).ppid, sizeof id);
    EXPECT_EQ(error_code(fetch_(*client, id)), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(rows_(*client, "select k from " + t).size(), 1u);
}

// A LONG column must be last: the refusal ends its cursor, and the session
// goes on. LOB and LONG columns (the LONG last) come one row per FETCH, a LOB
// as its 8-byte reference.
TEST_F(OracleFetch, LongInTheMiddleIsRefusedAndLobAndLongColumnsComeARowAtATime) {
    const std::string t = table_("lob", "k int, lo oracompat.long, cl oracompat.clob",
                                 "values (1, 'long', 'clob'), (2, 'long', 'clob')");
    auto client = logged_on_();
    const int32_t id = open_(*client, "select lo, k from " + t);
    EXPECT_EQ(error_code(fetch_(*client, id)), ERROR_GW_INVALID_LONG_POSITION);
    EXPECT_EQ(error_code(fetch_(*client, id)), ERROR_GW_INVALID_PROTOCOL);
    const int32_t both = open_(*client, "select k, cl, lo from " + t + " order by k");
    for (const char* k : {"1", "2"}) {
        const Reply reply = fetch_(*client, both);
        ASSERT_EQ(reply.rows().rows.size(), 1u) << k;
        EXPECT_EQ(bytes_(reply.rows().rows[0][0]), number_(k));
        EXPECT_EQ(reply.rows().rows[0][1].bytes.size(), 8u);
    }
    EXPECT_EQ(rows_(*client, "select k from " + t).size(), 2u);
}

// A function that warns while the rows are read (in batches of 2, so the
// first batch is no last one): the fetch answers with the warning, unless
// IGNORE_WARNING takes it as success.
class OracleFetchWarning : public OracleFetch {
protected:
    explicit OracleFetchWarning(const std::string& cfg = "") : OracleFetch("FETCH_ROWS_CNT=2\n" + cfg) {}
    void warning_query_(bool ignored) {
        const std::string f = scratch_name_(ignored ? "warn_ignored" : "warn");
        check_.exec("create function " + f +
                   "(k int) returns int language plpgsql as $$ begin raise warning 'ORA-24347: warned'; "
                   "return k; end $$");
        auto client = logged_on_();
        const int32_t id = open_(*client, "select " + f + "(g) from generate_series(1, 3) g");
        const Reply reply = fetch_(*client, id);
        if (ignored) {
            EXPECT_EQ(reply.rows().rows.size(), 3u);
        } else {
            EXPECT_TRUE(reply.is_error());
            EXPECT_EQ(rows_(*client, "select 1 from dual").size(), 1u);
        }
        client.reset();
        ASSERT_TRUE(wait_for_sessions_(check_, 0));
        check_.exec("drop function " + f);
    }
};

TEST_F(OracleFetchWarning, WarningFailsTheFetch) { warning_query_(false); }

class OracleFetchIgnoreWarning : public OracleFetchWarning {
protected:
    OracleFetchIgnoreWarning() : OracleFetchWarning("IGNORE_WARNING=Y\n") {}
};

TEST_F(OracleFetchIgnoreWarning, IgnoredWarningLetsTheRowsThrough) { warning_query_(true); }

// A text value longer than its column (4000 characters) is cut with the
// truncation warning, in whichever batch of 2 its row comes: a full one, or
// the last one, which also tells the end of the rows. The FETCH fails with
// ORA-01406 unless IGNORE_WARNING lets the cut value through.
struct Truncation {
    const char* sql;
    size_t rows;
    size_t long_row;          // index of the row whose value is cut
    std::string full_value;   // its whole value in the session's set (MSWIN949)
};

const std::vector<Truncation>& truncations_() {
    static const std::vector<Truncation> cases = [] {
        std::string hangul;
        for (int i = 0; i < 9000; ++i) hangul += "\xC7\xD1";   // 한 in MSWIN949
        return std::vector<Truncation>{
            {"select repeat('x', 40000)::text from dual", 1, 0, std::string(40000, 'x')},
            {"select case when g = 1 then repeat('x', 40000) else 'short' end from generate_series(1, 3) g order by g",
             3, 0, std::string(40000, 'x')},
            {"select case when g = 3 then repeat('x', 40000) else 'short' end from generate_series(1, 3) g order by g",
             3, 2, std::string(40000, 'x')},
            // The statement's text is in the session's set too.
            {"select case when g = 3 then repeat('\xC7\xD1', 9000) else 'short' end from generate_series(1, 3) g "
             "order by g",
             3, 2, hangul},
        };
    }();
    return cases;
}

TEST_F(OracleFetchWarning, TruncatedValueFailsTheFetchInAnyBatch) {
    auto client = logged_on_();
    for (const Truncation& c : truncations_()) {
        SCOPED_TRACE(c.sql);
        const int32_t id = open_(*client, c.sql);
        const Reply reply = fetch_(*client, id);
        ASSERT_TRUE(reply.is_error());
        EXPECT_EQ(error_code(reply), ERROR_GW_RIGHT_TRUNCATION);
        EXPECT_NE(reply.errors().at(0).message.find("ORA-01406"), std::string::npos) << reply.errors().at(0).message;
        EXPECT_EQ(error_code(fetch_(*client, id)), ERROR_GW_INVALID_PROTOCOL);
    }
    EXPECT_EQ(rows_(*client, "select 1 from dual").size(), 1u);
}

TEST_F(OracleFetchIgnoreWarning, TruncatedValueIsCutInAnyBatch) {
    auto client = logged_on_();
    for (const Truncation& c : truncations_()) {
        SCOPED_TRACE(c.sql);
        const auto rows = rows_(*client, c.sql);
        ASSERT_EQ(rows.size(), c.rows);
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::string value(rows[r][0].begin(), rows[r][0].end());
            if (r != c.long_row) {
                EXPECT_EQ(value, "short");
                continue;
            }
            EXPECT_GT(value.size(), 0u);
            EXPECT_LT(value.size(), c.full_value.size());
            EXPECT_EQ(c.full_value.compare(0, value.size(), value), 0) << "the cut value is a prefix of the whole";
        }
    }
}

// A value the conversion refuses (a year past 9999) fails the FETCH with the
// datatype library's error and ends the cursor: its half-converted batch is
// never sent by a later FETCH.
TEST_F(OracleFetch, ValueTheConversionRefusesEndsTheCursor) {
    const std::string t = table_("refused", "k int, ts timestamp",
                                 "values (1, '2000-01-01'), (2, '10000-01-01'), (3, '2000-01-01')");
    auto client = logged_on_();
    const int32_t id = open_(*client, "select k, ts from " + t + " order by k");
    const Reply refused = fetch_(*client, id);
    ASSERT_TRUE(refused.is_error());
    EXPECT_NE(error_code(refused), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(error_code(fetch_(*client, id)), ERROR_GW_INVALID_PROTOCOL);
}

// Rows too large for a 65536-byte block travel one a reply, each in a block
// of its own size.
TEST_F(OracleFetch, RowsLargerThanABlockComeOneAReply) {
    const std::string t = table_("big", "k int, a varchar(30000), b varchar(30000), c varchar(30000)",
                                 "select g, repeat('a', 30000), repeat('b', 30000), repeat('c', 30000) "
                                 "from generate_series(1, 3) g");
    auto client = logged_on_();
    const int32_t id = open_(*client, "select k, a, b, c from " + t + " order by k");
    for (int k = 1; k <= 3; ++k) {
        const Reply reply = fetch_(*client, id);
        const auto& fetched = reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
        ASSERT_EQ(fetched.f0, 1);
        EXPECT_GT(fetched.f2, kRowBlockSize);
        const Row& row = reply.rows().rows.at(0);
        EXPECT_EQ(bytes_(row[0]), number_(std::to_string(k)));
        EXPECT_EQ(row[3].text(), std::string(30000, 'c'));
    }
    EXPECT_EQ(fetch_all_(*client, id).size(), 0u);
}

// A session's queries fetch their TIMESTAMP and INTERVAL columns into the
// descriptors its earlier queries gave up: each query, in any order of its
// columns and with NULLs where the one before had values, reads its own
// values, of more rows than the session keeps descriptors for.
TEST_F(OracleFetch, DatetimeValuesOfEachQueryInDescriptorsEarlierQueriesUsed) {
    constexpr int kRows = 700;
    const std::string t =
        table_("spares", "k int, ts timestamp(6), ym interval year to month, ds interval day to second(6)",
               "select g, case when g % 5 <> 0 then timestamp '2024-01-01' + g * interval '1 minute' end, "
               "case when g % 3 <> 0 then g * interval '1 month' end, "
               "case when g % 2 <> 0 then g * interval '1 day' + g * interval '1 second' end "
               "from generate_series(1, " + std::to_string(kRows) + ") g");
    const auto ts = [](int k) { return k % 5 == 0 ? Bytes{} : timestamp_(2024, 1, 1, k / 60, k % 60, 0, 0); };
    const auto ym = [](int k) {
        return k % 3 == 0 ? Bytes{} : ytm_(std::to_string(k / 12) + "-" + std::to_string(k % 12));
    };
    const auto ds = [](int k) {
        char text[32];
        std::snprintf(text, sizeof text, "%d 00:%02d:%02d", k, k / 60, k % 60);
        return k % 2 == 0 ? Bytes{} : dts_(text);
    };
    struct Query {
        std::string columns, order;
        std::vector<std::function<Bytes(int)>> values;
    };
    const std::vector<Query> queries = {
        {"ts, ym, ds", "k", {ts, ym, ds}},
        {"ds, ts, ts", "k desc", {ds, ts, ts}},
        {"ym", "k", {ym}},
    };
    auto client = logged_on_();
    for (int round = 0; round < 2; ++round) {
        for (const Query& query : queries) {
            SCOPED_TRACE(query.columns + " order by " + query.order);
            const auto rows = rows_(*client, "select k, " + query.columns + " from " + t + " order by " + query.order);
            ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
            for (size_t r = 0; r < rows.size(); ++r) {
                const int k = query.order == "k" ? static_cast<int>(r) + 1 : kRows - static_cast<int>(r);
                ASSERT_EQ(rows[r][0], number_(std::to_string(k)));
                for (size_t c = 0; c < query.values.size(); ++c)
                    ASSERT_EQ(rows[r][c + 1], query.values[c](k)) << "k " << k << " column " << c + 1;
            }
        }
    }
}

}  // namespace
}  // namespace zr_test
