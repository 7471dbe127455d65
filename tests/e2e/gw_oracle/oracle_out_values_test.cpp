// OUT values come back with the bytes a FETCH gives the same value: every
// type, in the default Korean set, a Japanese one and UTF8. Each value is
// stored with libpq, fetched through the gateway, and read back into an OUT
// parameter of a block (SELECT ... INTO), whose bytes must be the fetched ones.
#include <string>
#include <vector>

#include "oracle_statement.h"

namespace zr_test {
namespace {

struct OutCase {
    const char* column;               // the column's type
    int32_t type;                     // the OUT parameter's Zorvan type
    std::vector<const char*> values;  // SQL expressions stored in it
};

const std::vector<OutCase> kOutCases = {
    {"numeric", kNumber,
     {"0", "-12.5", "1e125", "-1e-130", "12345678901234567890123456789012345678",
      // 39 and 40 significant digits: the database holds them, the gateway 38
      "123456789012345678901234567890123456789", "-1234567890123456789012345678901234567891",
      "9999999999999999999999999999999999999950"}},
    {"varchar(4000)", kVarchar,
     {"'plain'", "chr(44032) || chr(45208) || chr(45796)", "repeat(chr(44032), 2000)",
      "chr(12354) || chr(12356) || 'x'", "'a' || chr(128512)"}},
    {"oracompat.nvarchar2", kNvarchar, {"'a' || chr(128512)", "chr(44032)", "'plain'"}},
    {"oracompat.ncharacter", kNchar, {"chr(44032)"}},
    {"oracompat.date", kDate, {"timestamp '2024-02-29 13:14:15'", "timestamp '0005-02-29 12:00:00 BC'"}},
    {"timestamp(6)", kTimestamp,
     {"timestamp '2024-02-29 13:14:15.123456'", "timestamp '2024-02-29 13:14:15'",
      "timestamp '0001-12-31 23:59:59.5 BC'", "timestamp '1582-10-04 01:02:03'"}},
    {"timestamptz", kTimestamp, {"timestamptz '2024-02-29 13:14:15.25+09'", "timestamptz '1999-12-31 23:59:59 UTC'"}},
    {"interval day to second", kDayToSecond,
     {"interval '0 seconds'", "interval '-1 second'", "interval '-0.000001 seconds'", "interval '1 day -1 second'",
      "interval '1 day 25:00:00'", "interval '3 04:05:06.789'"}},
    {"interval year to month", kYearToMonth,
     {"interval '0 months'", "interval '-1 month'", "interval '2 years 3 months'", "interval '-5 years'"}},
};

class OracleOutValues : public OracleStatement, public ::testing::WithParamInterface<const char*> {
protected:
    OracleOutValues()
        : OracleStatement(std::string("CHARACTER_SET=") + GetParam() + "\n"),
          check_(cluster_),
          table_name_("out_" + lower_(GetParam()) + "_" + std::to_string(getpid())) {}
    void TearDown() override { check_.exec("drop table if exists " + table_name_); }

    static std::string lower_(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // The first column of every row of the cursor, fetched until the end flag.
    std::vector<Bytes> first_column_(DblinkClient& client, int32_t cursor) {
        std::vector<Bytes> values;
        for (int i = 0; i < 100; ++i) {
            const Reply reply = fetch_(client, cursor);
            for (const Row& row : reply.rows().rows) values.emplace_back(row[0].bytes.begin(), row[0].bytes.end());
            if (reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 == 1) return values;
        }
        ADD_FAILURE() << "no end flag";
        return values;
    }

    PgCheck check_;
    const std::string table_name_;
};

TEST_P(OracleOutValues, EachTypeComesBackAsFetched) {
    const std::string& t = table_name_;
    auto client = logged_on_();
    for (const OutCase& c : kOutCases) {
        check_.exec("drop table if exists " + t);
        check_.exec("create table " + t + " (k int, v " + c.column + ")");
        for (size_t k = 0; k < c.values.size(); ++k)
            check_.exec("insert into " + t + " values (" + std::to_string(k) + ", " + c.values[k] + ")");

        BindValues none;
        const Reply opened = prepare_execute_(*client, "select v from " + t + " order by k", none);
        ASSERT_FALSE(opened.is_error()) << c.column << ": " << opened.errors().at(0).message;
        const auto& rset = opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
        ASSERT_EQ(rset.f5.elems[0].f1, c.type) << c.column;
        const std::vector<Bytes> fetched = first_column_(*client, rset.f2);
        ASSERT_EQ(fetched.size(), c.values.size()) << c.column;

        for (size_t k = 0; k < c.values.size(); ++k) {
            const Bytes& expected = fetched[k];
            BindValues out;
            out.out(c.type);
            const Reply reply = prepare_execute_(
                *client, "BEGIN SELECT v INTO :1 FROM " + t + " WHERE k = " + std::to_string(k) + "; END;", out);
            if (reply.is_error()) {
                ADD_FAILURE() << c.column << " " << c.values[k] << ": " << reply.errors().at(0).message;
                continue;
            }
            const auto& psm = reply.as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY);
            ASSERT_EQ(psm.f1.count, 1);
            EXPECT_EQ(psm.f1.elems[0].f0, c.type);
            EXPECT_EQ(Bytes(psm.f1.elems[0].f1.ptr, psm.f1.elems[0].f1.ptr + psm.f1.elems[0].f1.len), expected)
                << c.column << " " << c.values[k];
        }
        ASSERT_FALSE(execdir_(*client, "rollback").is_error());   // lets go of the table
    }
}

// Text written into the block itself, in the session's set: assigned to a
// VARCHAR, NVARCHAR or NCHAR OUT parameter it comes back as the same
// expression is fetched.
TEST_P(OracleOutValues, TextOfTheBlockComesBackAsFetched) {
    // A word of the session's script, in its set's bytes.
    const std::string set = GetParam();
    const std::string word = set == "MSWIN949"   ? "\xB0\xA1\xB3\xAA\xB4\xD9"   // Hangul GA NA DA
                             : set == "JA16SJIS" ? "\x82\xA0\x82\xA2"           // Hiragana A I
                                                 : "\xEA\xB0\x80\xE3\x81\x82";  // GA, Hiragana A
    struct Case {
        int32_t type;
        std::string expression;
    };
    const std::vector<Case> cases = {
        {kVarchar, "'" + word + "'"},
        {kVarchar, "repeat('" + word + "', 600)"},
        {kVarchar, "'a' || chr(128512)"},
        {kNvarchar, "'" + word + "'"},
        {kNvarchar, "'a' || chr(128512)"},
        {kNchar, "'" + word + "'"},
    };
    auto client = logged_on_();
    for (const Case& c : cases) {
        const std::string cast = c.type == kNvarchar ? "::oracompat.nvarchar2" : c.type == kNchar ? "::oracompat.ncharacter" : "";
        check_.exec("drop table if exists " + table_name_);
        BindValues none;
        // Stored through the gateway: the text is the session's.
        const std::string column = c.type == kVarchar    ? "varchar(4000)"
                                   : c.type == kNvarchar ? "oracompat.nvarchar2"
                                                         : "oracompat.ncharacter";
        ASSERT_FALSE(execdir_(*client, "create table " + table_name_ + " (v " + column + ")").is_error());
        ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + table_name_ + " values (" + c.expression + ")", none)), 1);
        const Reply opened = prepare_execute_(*client, "select v from " + table_name_, none);
        ASSERT_FALSE(opened.is_error()) << c.expression << ": " << opened.errors().at(0).message;
        const std::vector<Bytes> fetched = first_column_(*client, opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f2);
        ASSERT_EQ(fetched.size(), 1u);
        BindValues out;
        out.out(c.type);
        const Reply reply = prepare_execute_(*client, "BEGIN :1 := " + c.expression + cast + "; END;", out);
        ASSERT_FALSE(reply.is_error()) << c.expression << ": " << reply.errors().at(0).message;
        const auto& psm = reply.as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY);
        ASSERT_EQ(psm.f1.count, 1);
        EXPECT_EQ(Bytes(psm.f1.elems[0].f1.ptr, psm.f1.elems[0].f1.ptr + psm.f1.elems[0].f1.len), fetched[0])
            << c.type << " " << c.expression;
        ASSERT_FALSE(execdir_(*client, "rollback").is_error());
    }
}

INSTANTIATE_TEST_SUITE_P(SessionSets, OracleOutValues, ::testing::Values("MSWIN949", "JA16SJIS", "UTF8"));

}  // namespace
}  // namespace zr_test
