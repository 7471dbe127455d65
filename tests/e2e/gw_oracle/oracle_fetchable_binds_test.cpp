// Every value a bind stores is one a FETCH gives back: text the database
// reads as a NUMBER, a timestamp or an interval, and typed NUMBER, TIMESTAMP
// and INTERVAL binds, at the edges of what the gateway holds. The last
// values that fit are stored and fetched back; the first that do not are
// refused with an error naming them, nothing stored, the transaction's
// other work kept; in one execute and in a batch message alike.
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleFetchableBinds : public OracleStatement {
protected:
    OracleFetchableBinds() : check_(cluster_) {}
    void TearDown() override { check_.exec("drop table if exists " + table_("fb")); }
    PgCheck check_;
};

struct Case {
    const char* column;
    int32_t type;
    Bytes value;
    const char* shown;      // what the error names, or the stored text (libpq, ISO and SQL-standard styles)
    int32_t refused;        // the error code, or 0 when stored
};

// 38 nines at the top of the NUMBER range, then `more` digits.
std::string top_nines_(const std::string& more) { return "9." + std::string(37, '9') + more + "e125"; }

std::vector<Case> cases_() {
    // 38 nines and 88 zeros, as the database writes the value.
    static const std::string fits = std::string(38, '9') + std::string(88, '0');
    return {
        {"n", kVarchar, text_bytes(top_nines_("5")), "9.99999", ERROR_GW_NUM_OUT_OF_RANGE},
        {"n", kVarchar, text_bytes(top_nines_("")), fits.c_str(), 0},
        {"n", kNumber, number_bytes(top_nines_("")), fits.c_str(), 0},
        {"ds", kDayToSecond, day_to_second_bytes("999999999 23:59:59.999999999"), "999999999", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ds", kDayToSecond, day_to_second_bytes("999999999 23:59:59.999999"), "999999999 23:59:59.999999", 0},
        {"ds", kVarchar, text_bytes("999999999 23:59:59.9999999"), "999999999", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ds", kVarchar, text_bytes("-999999999 23:59:59.999999"), "-999999999 23:59:59.999999", 0},
        {"ts", kVarchar, text_bytes("9999/12/31 23:59:59.9999999"), "10000-01-01 00:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts", kVarchar, text_bytes("9999/12/31 23:59:59.999999"), "9999-12-31 23:59:59.999999", 0},
        {"ts", kVarchar, text_bytes("infinity"), "infinity", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts", kVarchar, text_bytes("1582/10/14 23:59:59"), "1582-10-14 23:59:59", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts", kVarchar, text_bytes("1582/10/15 00:00:00"), "1582-10-15 00:00:00", 0},
        {"ts", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 999999999), "9999", ERROR_GW_DATE_TIME_OVERFLOW},
        {"d", kVarchar, text_bytes("infinity"), "infinity", ERROR_GW_DATE_TIME_OVERFLOW},
        {"d", kVarchar, text_bytes("1582/10/10 12:00:00"), "1582-10-10 12:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"d", kVarchar, text_bytes("1582/10/04 12:00:00"), "1582-10-04 12:00:00", 0},
        {"d", kVarchar, text_bytes("9999/12/31 23:59:59.5"), "10000-01-01 00:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"d", kVarchar, text_bytes("9999/12/31 23:59:59.4"), "9999-12-31 23:59:59", 0},
        // Columns that round once more, at their own precision.
        {"ts0", kVarchar, text_bytes("9999/12/31 23:59:59.5"), "10000-01-01 00:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts0", kVarchar, text_bytes("9999/12/31 23:59:59.4"), "9999-12-31 23:59:59", 0},
        {"ts0", kVarchar, text_bytes("1582/10/04 23:59:59.6"), "1582-10-05 00:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts0", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 500000000), "10000", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts0", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 0), "9999-12-31 23:59:59", 0},
        {"ts3", kVarchar, text_bytes("9999/12/31 23:59:59.9995"), "10000-01-01 00:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ts3", kVarchar, text_bytes("9999/12/31 23:59:59.9994"), "9999-12-31 23:59:59.999", 0},
        {"tz0", kVarchar, text_bytes("9999/12/31 23:59:59.5"), "10000-01-01 00:00:00", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ds0", kVarchar, text_bytes("999999999 23:59:59.5"), "999999999", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ds0", kVarchar, text_bytes("-999999999 23:59:59.5"), "-999999999", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ds0", kDayToSecond, day_to_second_bytes("999999999 23:59:59.5"), "999999999", ERROR_GW_DATE_TIME_OVERFLOW},
        {"ds0", kDayToSecond, day_to_second_bytes("999999999 23:59:59"), "999999999 23:59:59", 0},
    };
}

// Each case once as an EXECUTE and once as a batch message, after a row of
// the same transaction that must survive a refusal.
TEST_F(OracleFetchableBinds, UnfetchableValuesAreRefusedAndTheLastThatFitAreFetchedBack) {
    const std::string t = table_("fb");
    check_.exec("create table " + t + " (k int, n numeric, ds interval day to second(6), ts timestamp(6), d oracompat.date,"
                " ts0 timestamp(0), ts3 timestamp(3), tz0 timestamptz(0), ds0 interval day to second(0))");
    auto client = logged_on_();
    for (const bool batch : {false, true}) {
        for (const Case& c : cases_()) {
            const std::string what = std::string(batch ? "batch " : "execute ") + c.column + " " + c.shown;
            check_.exec("truncate " + t);
            BindValues kept;
            kept.in(kNumber, number_bytes("0"));
            ASSERT_FALSE(prepare_execute_(*client, "insert into " + t + " (k) values (:1)", kept).is_error());

            const std::string sql = "insert into " + t + " (k, " + c.column + ") values (:1, :2)";
            BindValues row;
            row.in(kNumber, number_bytes("1")).in(c.type, c.value);
            Reply reply = batch ? (send_batch_(*client, sql, 1, 1, row), client->receive())
                                : prepare_execute_(*client, sql, row);
            ASSERT_FALSE(execdir_(*client, "commit").is_error()) << what;
            EXPECT_EQ(check_.value("select count(*) from " + t + " where k = 0"), "1") << what;
            if (c.refused != 0) {
                ASSERT_TRUE(reply.is_error()) << what;
                EXPECT_EQ(error_code(reply), c.refused) << what << ": " << reply.errors().at(0).message;
                EXPECT_NE(reply.errors().at(0).message.find(c.shown), std::string::npos)
                    << what << ": " << reply.errors().at(0).message;
                EXPECT_EQ(check_.value("select count(*) from " + t + " where k = 1"), "0") << what;
                continue;
            }
            ASSERT_FALSE(reply.is_error()) << what << ": " << reply.errors().at(0).message;
            EXPECT_EQ(check_.value("select " + std::string(c.column) + "::text from " + t + " where k = 1"), c.shown)
                << what;
            const int32_t cursor = open_query_(*client, "select " + std::string(c.column) + " from " + t + " where k = 1");
            const Reply fetched = fetch_(*client, cursor);
            ASSERT_FALSE(fetched.is_error()) << what << ": " << fetched.errors().at(0).message;
            ASSERT_EQ(fetched.rows().rows.size(), 1u) << what;
            if (c.type != kVarchar) {   // a typed value comes back as it went
                const auto& bytes = fetched.rows().rows[0][0].bytes;
                EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.value) << what;
            }
            ASSERT_FALSE(execdir_(*client, "commit").is_error());
        }
    }
}

// A batch message of three rows whose second is refused, by the layer (text
// read as a NUMBER past its range) or by the database's check (a timestamp
// it reads as infinite): the message ends at that row with the row before
// it done, as one execute of them all does, and nothing of the refused row
// or after it is stored.
TEST_F(OracleFetchableBinds, RefusedRowOfABatchMessageLeavesWhatOneExecuteWould) {
    const std::string t = table_("fb");
    check_.exec("create table " + t + " (k int, n numeric, ts timestamp(6))");
    auto client = logged_on_();
    struct Case {
        const char* column;
        const char* fits;
        std::string refused;
    };
    const Case cases[] = {
        {"n", "1", top_nines_("5")},
        {"ts", "2024/01/01 00:00:00", "infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        check_.exec("truncate " + t);
        BindValues rows;
        for (int k = 1; k <= 3; ++k)
            rows.in(kNumber, number_bytes(std::to_string(k))).in(kVarchar, text_bytes(k == 2 ? c.refused : c.fits));
        send_batch_(*client, "insert into " + t + " (k, " + c.column + ") values (:1, :2)", 3, 3, rows);
        const Reply reply = client->receive();
        ASSERT_TRUE(reply.is_error());
        EXPECT_NE(reply.errors().at(0).message.find(c.refused.substr(0, 7)), std::string::npos)
            << reply.errors().at(0).message;
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check_.value("select coalesce(string_agg(k::text, ',' order by k), '') from " + t), "1");
    }
}

// Every form that stores a parameter refuses what the gateway could not
// fetch back: a column of a domain over TIMESTAMP(2) or INTERVAL DAY TO
// SECOND(2), the SET of ON CONFLICT DO UPDATE and of MERGE, MERGE's INSERT,
// checked at the column's precision; INSERT ... SELECT and an expression,
// whose column the layer does not read, at every precision. Each form
// stores the last value that fits, and every row fetches back.
TEST_F(OracleFetchableBinds, EveryStoringFormRefusesWhatItsColumnRoundsOut) {
    const std::string t = table_("fb");
    check_.exec("drop domain if exists " + t + "_d2, " + t + "_i2 cascade");
    check_.exec("create domain " + t + "_d2 as timestamp(2); create domain " + t + "_i2 as interval day to second(2)");
    check_.exec("create table " + t + " (k int primary key, d2 " + t + "_d2, ts2 timestamp(2), ds2 interval day to second(2), "
                "i2 " + t + "_i2)");
    struct Form {
        const char* sql;   // "%s" the table; :1 the key, :2 the value
        const char* column;
        bool seeded;       // changes a row that exists
    };
    struct Value {
        int32_t type;
        Bytes bytes;
        const char* stored;   // as libpq writes it, or nullptr when refused
    };
    const std::vector<Value> at_two_digits = {
        {kVarchar, text_bytes("9999/12/31 23:59:59.999"), nullptr},
        {kVarchar, text_bytes("1582/10/04 23:59:59.999"), nullptr},
        {kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 999000000), nullptr},
        {kVarchar, text_bytes("9999/12/31 23:59:59.99"), "9999-12-31 23:59:59.99"},
    };
    const std::vector<Value> at_any_digits = {
        {kVarchar, text_bytes("9999/12/31 23:59:59.999"), nullptr},
        {kVarchar, text_bytes("9999/12/31 23:59:59.5"), nullptr},
        {kVarchar, text_bytes("9999/12/31 23:59:59.4"), "9999-12-31 23:59:59.4"},
    };
    const std::vector<Value> intervals = {
        {kVarchar, text_bytes("999999999 23:59:59.999"), nullptr},
        {kDayToSecond, day_to_second_bytes("999999999 23:59:59.999"), nullptr},
        {kVarchar, text_bytes("999999999 23:59:59.99"), "999999999 23:59:59.99"},
    };
    // A block's typed binds: what it converts itself is its own.
    const std::vector<Value> typed_in_a_block = {
        {kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 999000000), nullptr},
        {kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 400000000), "9999-12-31 23:59:59.4"},
    };
    const std::vector<Value> typed_interval_in_a_block = {
        {kDayToSecond, day_to_second_bytes("999999999 23:59:59.999"), nullptr},
        {kDayToSecond, day_to_second_bytes("999999999 23:59:59.4"), "999999999 23:59:59.4"},
    };
    struct Case {
        Form form;
        const std::vector<Value>* values;
    };
    const Case cases[] = {
        {{"insert into %s (k, d2) values (:1, :2)", "d2", false}, &at_two_digits},
        {{"insert into %s (k) values (:1) on conflict (k) do update set ts2 = :2", "ts2", true}, &at_two_digits},
        {{"merge into %s t using (select :1::int as k) s on t.k = s.k when matched then update set ts2 = :2", "ts2",
          true},
         &at_two_digits},
        {{"merge into %s t using (select :1::int as k) s on t.k = s.k "
          "when matched then delete when not matched then insert (k, ts2) values (s.k, :2)",
          "ts2", false},
         &at_two_digits},
        {{"insert into %s (k, ts2) select :1, :2", "ts2", false}, &at_any_digits},
        {{"insert into %s (k, ts2) values (:1, cast(:2 as timestamp))", "ts2", false}, &at_any_digits},
        {{"insert into %s (k) values (:1) on conflict (k) do update set ds2 = :2", "ds2", true}, &intervals},
        {{"insert into %s (k, i2) values (:1, :2)", "i2", false}, &intervals},
        {{"BEGIN INSERT INTO %s (k, ts2) VALUES (:1, :2); END;", "ts2", false}, &typed_in_a_block},
        {{"DECLARE key int := :1; BEGIN UPDATE %s SET ds2 = :2 WHERE k = key; END;", "ds2", true}, &typed_interval_in_a_block},
    };
    auto client = logged_on_();
    int key = 0;
    for (const Case& c : cases) {
        const std::string sql = with_table_(c.form.sql, t);
        for (const Value& value : *c.values) {
            SCOPED_TRACE(sql + " of " + (value.stored ? value.stored : "a value past the range") + " as " +
                         std::to_string(value.type));
            ++key;
            if (c.form.seeded) check_.exec("insert into " + t + " (k) values (" + std::to_string(key) + ")");
            BindValues row;
            row.in(kNumber, number_bytes(std::to_string(key))).in(value.type, value.bytes);
            const Reply reply = prepare_execute_(*client, sql, row);
            ASSERT_FALSE(execdir_(*client, "commit").is_error());
            const std::string stored =
                check_.value("select coalesce(" + std::string(c.form.column) + "::text, '<null>') from " + t +
                             " where k = " + std::to_string(key));
            if (value.stored == nullptr) {
                EXPECT_TRUE(reply.is_error()) << "stored " << stored;
                if (reply.is_error()) {
                    EXPECT_EQ(error_code(reply), ERROR_GW_DATE_TIME_OVERFLOW) << reply.errors().at(0).message;
                }
                EXPECT_EQ(stored, c.form.seeded ? "<null>" : "<none>");
            } else {
                ASSERT_FALSE(reply.is_error()) << reply.errors().at(0).message;
                EXPECT_EQ(stored, value.stored);
            }
        }
    }
    // Every row the forms left fetches back.
    const Reply rows = fetch_(*client, open_query_(*client, "select d2, ts2, ds2, i2 from " + t + " order by k"));
    ASSERT_FALSE(rows.is_error()) << rows.errors().at(0).message;
    EXPECT_FALSE(rows.rows().rows.empty());
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    check_.exec("drop table " + t + "; drop domain " + t + "_d2, " + t + "_i2");
}

// The column a parameter is stored into is found without a column list and
// through UPDATE ... SET as well.
TEST_F(OracleFetchableBinds, AColumnsOwnRoundingIsCheckedInEveryFormThatNamesIt) {
    const std::string t = table_("fb");
    check_.exec("create table " + t + " (k int, ts0 timestamp(0))");
    auto client = logged_on_();
    auto with_ts = [](const char* k, const char* ts) {
        BindValues row;
        row.in(kNumber, number_bytes(k)).in(kVarchar, text_bytes(ts));
        return row;
    };
    const std::string insert = "insert into " + t + " values (:1, :2)";
    BindValues last_half_second = with_ts("1", "9999/12/31 23:59:59.5"), last_second = with_ts("1", "9999/12/31 23:59:59.4");
    const Reply refused = prepare_execute_(*client, insert, last_half_second);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(error_code(refused), ERROR_GW_DATE_TIME_OVERFLOW);
    ASSERT_FALSE(prepare_execute_(*client, insert, last_second).is_error());

    BindValues update;
    update.in(kVarchar, text_bytes("9999/12/31 23:59:59.7")).in(kNumber, number_bytes("1"));
    const Reply update_refused = prepare_execute_(*client, "update " + t + " x set ts0 = :1 where k = :2", update);
    ASSERT_TRUE(update_refused.is_error());
    EXPECT_EQ(error_code(update_refused), ERROR_GW_DATE_TIME_OVERFLOW);
    // A column whose name holds a quote and a backslash is found as well.
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    check_.exec("alter table " + t + " add column \"Odd \"\"q\\\" timestamp(0)");
    BindValues odd;
    odd.in(kVarchar, text_bytes("9999/12/31 23:59:59.7")).in(kNumber, number_bytes("1"));
    const Reply odd_refused = prepare_execute_(*client, "update " + t + " set \"Odd \"\"q\\\" = :1 where k = :2", odd);
    ASSERT_TRUE(odd_refused.is_error());
    EXPECT_EQ(error_code(odd_refused), ERROR_GW_DATE_TIME_OVERFLOW);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check_.value("select string_agg(ts0::text, ',') from " + t), "9999-12-31 23:59:59");
}

}  // namespace
}  // namespace zr_test
