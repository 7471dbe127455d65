// Text binds: bytes without a character in their set become '?', as in
// every other conversion of the gateway; a UTF-16 value of an odd number of
// bytes is refused whole, never cut; an empty string is bound as NULL, and
// an empty string another client stored comes back as an empty value.
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleTextValues : public OracleStatement {
protected:
    OracleTextValues() : check_(cluster_) {}
    void TearDown() override { check_.exec("drop table if exists " + table_("tv")); }

    PgCheck check_;
};

// Invalid MSWIN949 bytes (no lead byte, a lead byte without its trail,
// cut by the end) and a lone UTF-16 surrogate are stored as '?', the character the
// conversion of a character the target set lacks gives (a Thai character
// fetched in an MSWIN949 session).
TEST_F(OracleTextValues, BytesWithoutACharacterBecomeQuestionMarks) {
    const std::string t = table_("tv");
    check_.exec("create table " + t + " (k int, v varchar(20), n oracompat.nvarchar2)");
    struct Case {
        int32_t type;
        Bytes value;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {kVarchar, Bytes{'a', 0x80, 'b'}, "a?b"},
        {kVarchar, Bytes{'a', 0xB0, ' '}, "a? "},
        {kVarchar, Bytes{'a', 0xB0}, "a?"},
        {kVarchar, Bytes{0xFF, 'c', 0xB0, 0xA1}, "?c\xEA\xB0\x80"},
        {kNvarchar, utf16be(u"a\xD800" u"b"), "a?b"},
        {kNvarchar, utf16be(u"\xDC00"), "?"},
    };
    auto client = logged_on_();
    for (size_t k = 0; k < cases.size(); ++k) {
        BindValues row;
        row.in(kNumber, number_bytes(std::to_string(k))).in(cases[k].type, cases[k].value);
        const std::string column = cases[k].type == kVarchar ? "v" : "n";
        ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + t + " (k, " + column + ") values (:1, :2)", row)),
                  1)
            << k;
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check_.value("select coalesce(v, n) from " + t + " where k = " + std::to_string(k)), cases[k].stored)
            << k;
    }
    // The same character where a fetch converts a character MSWIN949 lacks.
    BindValues none;
    const Reply opened = prepare_execute_(*client, "select chr(3585) from dual", none);
    const Reply fetched = fetch_(*client, opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f2);
    EXPECT_EQ(fetched.rows().rows.at(0).at(0).text(), "?");
}

// A UTF-16 value must hold whole 16-bit units: an odd byte count is refused
// with ERROR_GW_INVALID_PROTOCOL and nothing is stored.
TEST_F(OracleTextValues, OddLengthUtf16IsRefusedWhole) {
    const std::string t = table_("tv");
    check_.exec("create table " + t + " (k int, n oracompat.nvarchar2, c oracompat.ncharacter)");
    auto client = logged_on_();
    for (const int32_t type : {kNvarchar, kNchar}) {
        BindValues row;
        row.in(kNumber, number_bytes("1")).in(type, Bytes{0x00, 'a', 0x00});
        const std::string column = type == kNvarchar ? "n" : "c";
        const Reply reply = prepare_execute_(*client, "insert into " + t + " (k, " + column + ") values (:1, :2)", row);
        ASSERT_TRUE(reply.is_error()) << type;
        EXPECT_EQ(error_code(reply), ERROR_GW_INVALID_PROTOCOL);
    }
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(check_.value("select count(*) from " + t), "0");
}

// An empty string is bound as NULL, as Oracle stores it; an empty string
// stored by another client reaches the peer as an empty value, the form a
// NULL takes in the row block and among OUT values.
TEST_F(OracleTextValues, EmptyStringIsBoundAsNullAndFetchedAsAnEmptyValue) {
    const std::string t = table_("tv");
    check_.exec("create table " + t + " (k int, v varchar(20))");
    auto client = logged_on_();
    BindValues row;
    row.in(kNumber, number_bytes("1")).in(kVarchar, Bytes{});
    ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + t + " values (:1, :2)", row)), 1);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check_.value("select v is null from " + t + " where k = 1"), "t");

    check_.exec("insert into " + t + " values (2, '')");
    BindValues none;
    const Reply opened = prepare_execute_(*client, "select v from " + t + " where k = 2", none);
    const Reply fetched = fetch_(*client, opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f2);
    const ColumnValue& value = fetched.rows().rows.at(0).at(0);
    EXPECT_TRUE(value.bytes.empty());
    EXPECT_TRUE(value.is_null);

    BindValues out;
    out.out(kVarchar);
    const Reply block = prepare_execute_(*client, "BEGIN SELECT v INTO :1 FROM " + t + " WHERE k = 2; END;", out);
    const auto& psm = block.as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY);
    ASSERT_EQ(psm.f1.count, 1);
    EXPECT_EQ(psm.f1.elems[0].f1.len, 0);
}

}  // namespace
}  // namespace zr_test
