// Binds keep the type they were sent with: an expression over binds answers
// what the same expression over literals of those values answers, and a bind
// whose type a column fixes still takes the column's type, with the implicit
// conversions between text and NUMBER both ways.
#include <string>
#include <vector>

#include "oracle_statement.h"

namespace zr_test {
namespace {

// The description's type code and the first row's value of a one-column query.
struct Answer {
    // Stays 0 in the answer returned for a refused query, which is what the test's check for a
    // nonzero type relies on.
    int32_t type = 0;
    Bytes value;
    // Compares both members, so equal bytes under different described types still count as
    // different answers.
    bool operator==(const Answer&) const = default;
};

// EXPECT_EQ finds this by argument-dependent lookup when it prints a mismatch, so it has to stay
// in the namespace of Answer.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    out << "type " << answer.type << ", value";
    // The cast makes the stream print a number instead of a character, and std::dec undoes the hex
    // for whatever is printed next. Bytes are not padded: 5 prints as 5, not 05.
    for (uint8_t b : answer.value) out << ' ' << std::hex << static_cast<int>(b) << std::dec;
    return out;
}

// Statements under test go through a gateway session, while check_ creates, reads and drops the
// table on a connection of its own. It therefore sees rows the session inserted only once that
// session has committed.
class OracleBindTypes : public OracleStatement {
protected:
    OracleBindTypes() : check_(cluster_) {}
    // Runs after a failed ASSERT too; "if exists" covers the test that creates no table.
    void TearDown() override { check_.exec("drop table if exists " + table_("bt")); }

    // Takes the type from the execute reply's description and the value from a single fetch on the
    // cursor that reply names. An error reply is recorded as a failure and gives an empty Answer,
    // so the caller's loop goes on to its remaining cases.
    Answer answer_(DblinkClient& client, const std::string& sql, BindValues& binds) {
        const Reply opened = prepare_execute_(client, sql, binds);
        if (opened.is_error()) {
            ADD_FAILURE() << sql << ": " << opened.errors().at(0).message;
            return {};
        }
        const auto& rset = opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
        Answer answer;
        answer.type = rset.f5.elems[0].f1;
        const Reply fetched = fetch_(client, rset.f2);
        const ColumnValue& value = fetched.rows().rows.at(0).at(0);
        answer.value.assign(value.bytes.begin(), value.bytes.end());
        return answer;
    }

    PgCheck check_;
};

struct ExpressionCase {
    const char* over_binds;     // select <this> from dual
    const char* over_literals;  // the same with each bind's value written as a literal
    // One type and value for each placeholder, in the order :1, :2.
    std::vector<std::pair<int32_t, Bytes>> binds;
};

// Comparison, arithmetic, GREATEST, concatenation and a function taking the
// type, over binds of each type sent with their values as literals of the
// same type.
TEST_F(OracleBindTypes, ExpressionsOverBindsAnswerAsOverLiterals) {
    // Ten and nine tell the types apart: 10 > 9 as numbers, but '10' sorts before '9' as text, so
    // a bind that lost its type would turn "yes" into "no".
    const Bytes ten = number_bytes("10"), nine = number_bytes("9"), half = number_bytes("0.5");
    // 10 BC is earlier than 5 BC, so "greater than" must answer "no"; comparing the digits of the
    // years alone would answer "yes".
    const Bytes bc10 = date_bytes(-10, 1, 1, 0, 0, 0), bc5 = date_bytes(-5, 1, 1, 0, 0, 0);
    const Bytes leap = date_bytes(2024, 2, 29, 13, 14, 15);
    const Bytes ts = timestamp_bytes(2024, 2, 29, 13, 14, 15, 500000000);
    // GREATEST must pick year 5, although 10 is the larger number, because the other year is
    // before year 1.
    const Bytes ts_bc = timestamp_bytes(-10, 1, 1, 0, 0, 0, 0), ts_ad = timestamp_bytes(5, 1, 1, 0, 0, 0, 0);
    const Bytes minus_day = day_to_second_bytes("-1 00:00:00"), zero_ds = day_to_second_bytes("0 00:00:00");
    const Bytes ds = day_to_second_bytes("1 02:03:04.5");
    // The sum of these two is minus eleven months, so the sign has to survive the bind.
    const Bytes minus_year = year_to_month_bytes("-1-0"), month = year_to_month_bytes("0-1");
    const std::vector<ExpressionCase> cases = {
        {"case when :1 > :2 then 'yes' else 'no' end", "case when 10 > 9 then 'yes' else 'no' end",
         {{kNumber, ten}, {kNumber, nine}}},
        {"greatest(:1, :2)", "greatest(10, 9)", {{kNumber, ten}, {kNumber, nine}}},
        {":1 + 1", "1.5 + 1", {{kNumber, number_bytes("1.5")}}},
        {":1 * 2", "1.5 * 2", {{kNumber, number_bytes("1.5")}}},
        {":1 || 'x'", "0.5 || 'x'", {{kNumber, half}}},
        {"abs(:1)", "abs(-2.5)", {{kNumber, number_bytes("-2.5")}}},
        {":1", "0.5", {{kNumber, half}}},
        {"case when :1 > :2 then 'yes' else 'no' end",
         "case when timestamp '0010-01-01 00:00:00 BC' > timestamp '0005-01-01 00:00:00 BC' then 'yes' else 'no' end",
         {{kDate, bc10}, {kDate, bc5}}},
        {":1 + interval '1' day", "timestamp '2024-02-29 13:14:15' + interval '1' day", {{kDate, leap}}},
        {"extract(month from :1)", "extract(month from timestamp '2024-02-29 13:14:15')", {{kDate, leap}}},
        {":1 + interval '1' second", "timestamp '2024-02-29 13:14:15.5' + interval '1' second", {{kTimestamp, ts}}},
        {"greatest(:1, :2)", "greatest(timestamp '0010-01-01 00:00:00 BC', timestamp '0005-01-01 00:00:00')",
         {{kTimestamp, ts_bc}, {kTimestamp, ts_ad}}},
        {"date_trunc('hour', :1)", "date_trunc('hour', timestamp '2024-02-29 13:14:15.5')", {{kTimestamp, ts}}},
        {"case when :1 > :2 then 'yes' else 'no' end",
         "case when interval '-1' day > interval '0' second then 'yes' else 'no' end",
         {{kDayToSecond, minus_day}, {kDayToSecond, zero_ds}}},
        {":1 * 2", "interval '1 02:03:04.5' day to second * 2", {{kDayToSecond, ds}}},
        {"greatest(:1, :2)", "greatest(interval '-1' day, interval '0' second)",
         {{kDayToSecond, minus_day}, {kDayToSecond, zero_ds}}},
        {":1 + :2", "interval '-1' year + interval '1' month", {{kYearToMonth, minus_year}, {kYearToMonth, month}}},
        {"case when :1 < :2 then 'yes' else 'no' end",
         "case when interval '-1' year < interval '1' month then 'yes' else 'no' end",
         {{kYearToMonth, minus_year}, {kYearToMonth, month}}},
        {":1 || :2", "'ab' || 'cd'", {{kVarchar, text_bytes("ab")}, {kVarchar, text_bytes("cd")}}},
        {"case when :1 > :2 then 'yes' else 'no' end", "case when 'b' > 'a' then 'yes' else 'no' end",
         {{kVarchar, text_bytes("b")}, {kVarchar, text_bytes("a")}}},
        {"upper(:1)", "upper('ab')", {{kVarchar, text_bytes("ab")}}},
    };
    auto client = logged_on_();
    for (const ExpressionCase& c : cases) {
        BindValues binds, none;
        // Values are appended in placeholder order, since nothing else ties an entry to its :n.
        for (const auto& [type, bytes] : c.binds) binds.in(type, bytes);
        const Answer over_binds = answer_(*client, std::string("select ") + c.over_binds + " from dual", binds);
        const Answer over_literals = answer_(*client, std::string("select ") + c.over_literals + " from dual", none);
        // Two refused queries would both give an empty Answer and compare equal, so the literal
        // side, which serves as the reference, must have a described type.
        EXPECT_NE(over_literals.type, 0) << c.over_literals;
        EXPECT_EQ(over_binds, over_literals) << c.over_binds << " against " << c.over_literals;
    }
}

// A column fixes its bind's type: text and NUMBER convert into each other's
// columns, and comparisons with a column compare as the column's type.
TEST_F(OracleBindTypes, ColumnsFixTheirBindsTypes) {
    const std::string t = table_("bt");
    check_.exec("create table " + t + " (v varchar(20), n numeric, i int)");
    auto client = logged_on_();
    BindValues row;
    // The first two types are crossed on purpose: a NUMBER goes into the varchar column and text
    // into the numeric one.
    row.in(kNumber, number_bytes("0.5")).in(kVarchar, text_bytes("12.5")).in(kNumber, number_bytes("2"));
    ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + t + " (v, n, i) values (:1, :2, :3)", row)), 1);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    // The NUMBER 0.5 becomes the text '.5', without a leading zero, and the comparisons on v below
    // depend on that form.
    EXPECT_EQ(check_.value("select v || '|' || n || '|' || i from " + t), ".5|12.5|2");

    struct Count {
        const char* where;
        int32_t type;
        Bytes value;
        const char* count;  // as a NUMBER's text
    };
    // The table holds one row, so a count is 1 when the condition holds and 0 when it doesn't. "n
    // > :1" shows the conversion: as text '12.5' sorts before '9' and would count 0.
    const std::vector<Count> counts = {
        {"v = :1", kNumber, number_bytes("0.5"), "1"},     // as text: '.5'
        {"v > :1", kNumber, number_bytes("1"), "0"},       // as text: '.5' < '1'
        {"n > :1", kVarchar, text_bytes("9"), "1"},        // as a number: 12.5 > 9
        {"i = :1", kNumber, number_bytes("2"), "1"},
    };
    for (const Count& c : counts) {
        BindValues binds;
        binds.in(c.type, c.value);
        const Reply opened = prepare_execute_(*client, "select count(*) from " + t + " where " + c.where, binds);
        ASSERT_FALSE(opened.is_error()) << c.where << ": " << opened.errors().at(0).message;
        const Reply fetched = fetch_(*client, opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f2);
        const ColumnValue& value = fetched.rows().rows.at(0).at(0);
        // The count arrives as a NUMBER, so the expected text is encoded the same way and the
        // bytes are compared.
        EXPECT_EQ(Bytes(value.bytes.begin(), value.bytes.end()), number_bytes(c.count)) << c.where;
    }
}

}  // namespace
}  // namespace zr_test
