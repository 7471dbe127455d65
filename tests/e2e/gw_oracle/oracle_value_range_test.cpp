// Values at the edges of what the gateway's formats hold: the ten days the
// calendar skipped in October 1582 (which the database holds), values the
// database would round or read outside the range the gateway fetches, and
// NUMBERs of up to 40 significant digits, each fetched and bound back.
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleValueRange : public OracleStatement {
protected:
    OracleValueRange() : check_(cluster_) {}
    void TearDown() override {
        check_.exec("drop table if exists " + table_("vr"));
        check_.exec("drop table if exists " + table_("vr2"));
    }

    // The first column of every row of the cursor, fetched until the end
    // flag or an ERROR reply, whose first record ends up in `error`.
    struct Fetched {
        std::vector<Bytes> values;
        int32_t error = 0;
        std::string message;
    };
    Fetched fetch_all_(DblinkClient& client, int32_t cursor) {
        Fetched fetched;
        for (int i = 0; i < 1000; ++i) {
            const Reply reply = fetch_(client, cursor);
            if (reply.is_error()) {
                fetched.error = error_code(reply);
                fetched.message = reply.errors().at(0).message;
                return fetched;
            }
            for (const Row& row : reply.rows().rows) fetched.values.emplace_back(row[0].bytes.begin(), row[0].bytes.end());
            if (reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 == 1) return fetched;
        }
        ADD_FAILURE() << "no end flag";
        return fetched;
    }
    int32_t open_(DblinkClient& client, const std::string& sql) {
        BindValues none;
        const Reply opened = prepare_execute_(client, sql, none);
        return opened.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f2;
    }

    PgCheck check_;
};

// DATE and TIMESTAMP bytes as the wire carries them, of any fields, valid or not.
Bytes raw_date_(int year, int month, int day, int hour) {
    return {static_cast<uint8_t>(year / 100 + 100), static_cast<uint8_t>(year % 100 + 100), static_cast<uint8_t>(month),
            static_cast<uint8_t>(day), static_cast<uint8_t>(hour), 0, 0, 0};
}
Bytes raw_timestamp_(int year, int month, int day, int hour) {
    Bytes bytes = raw_date_(year, month, day, hour);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

// The database's calendar runs on through 1582-10-05..14, the gateway's
// skips them: a value of those days is refused with an error naming it,
// fetched, read into an OUT parameter or bound; the days around them pass.
TEST_F(OracleValueRange, DaysTheCalendarSkippedAreRefusedNamingTheValue) {
    const std::string t = table_("vr");
    check_.exec("create table " + t + " (k int, d oracompat.date, ts timestamp(6))");
    auto client = logged_on_();

    struct Day {
        int day;
        bool skipped;
    };
    for (const Day& day : {Day{4, false}, Day{5, true}, Day{10, true}, Day{14, true}, Day{15, false}}) {
        const std::string text = "1582-10-" + std::string(day.day < 10 ? "0" : "") + std::to_string(day.day);
        check_.exec("truncate " + t);
        check_.exec("insert into " + t + " values (0, '" + text + " 12:00:00', '" + text + " 12:00:00')");
        for (const char* column : {"d", "ts"}) {
            const Fetched fetched = fetch_all_(*client, open_(*client, std::string("select ") + column + " from " + t));
            BindValues out;
            out.out(std::string(column) == "d" ? kDate : kTimestamp);
            const Reply block = prepare_execute_(
                *client, std::string("BEGIN SELECT ") + column + " INTO :1 FROM " + t + "; END;", out);
            if (!day.skipped) {
                EXPECT_EQ(fetched.values.size(), 1u) << text << " " << column << ": " << fetched.message;
                EXPECT_FALSE(block.is_error()) << text << " " << column;
                continue;
            }
            EXPECT_EQ(fetched.error, ERROR_GW_DATE_TIME_OVERFLOW) << text << " " << column;
            EXPECT_NE(fetched.message.find(text), std::string::npos) << fetched.message;
            ASSERT_TRUE(block.is_error()) << text << " " << column;
            EXPECT_EQ(error_code(block), ERROR_GW_DATE_TIME_OVERFLOW) << text << " " << column;
            EXPECT_NE(block.errors().at(0).message.find(text), std::string::npos) << block.errors().at(0).message;
        }
        ASSERT_FALSE(execdir_(*client, "rollback").is_error());   // lets go of the table

        check_.exec("truncate " + t);
        BindValues row;
        row.in(kNumber, number_bytes("1")).in(kDate, raw_date_(1582, 10, day.day, 12))
            .in(kTimestamp, raw_timestamp_(1582, 10, day.day, 12));
        const Reply inserted = prepare_execute_(*client, "insert into " + t + " values (:1, :2, :3)", row);
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        if (!day.skipped) {
            EXPECT_EQ(count_of_(inserted), 1) << text;
            EXPECT_EQ(check_.value("select d || '|' || ts from " + t), text + " 12:00:00|" + text + " 12:00:00");
            continue;
        }
        ASSERT_TRUE(inserted.is_error()) << text;
        EXPECT_EQ(error_code(inserted), ERROR_GW_DATE_TIME_OVERFLOW) << text;
        EXPECT_NE(inserted.errors().at(0).message.find(text), std::string::npos) << inserted.errors().at(0).message;
        EXPECT_EQ(check_.value("select count(*) from " + t), "0") << text;
    }
}

// A value the database would store as one the gateway cannot fetch back is
// refused and nothing is stored: a TIMESTAMP whose fraction rounds into year
// 10000 (ORA-01841), text that is no NUMBER (NaN, infinities: ORA-01722) or
// beyond the NUMBER range (ORA-01426). The values just inside are stored.
TEST_F(OracleValueRange, ValuesStoredOutsideTheFetchedRangeAreRefused) {
    const std::string t = table_("vr");
    check_.exec("create table " + t + " (ts timestamp(6), d oracompat.date, n numeric)");
    struct Case {
        const char* column;
        int32_t type;
        Bytes value;
        int32_t refused;     // the error code, or 0 when stored
        const char* stored;  // the column's text when stored
    };
    const std::vector<Case> cases = {
        {"ts", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 999999999), ERROR_GW_DATE_TIME_OVERFLOW, ""},
        {"ts", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 999999499), 0, "9999-12-31 23:59:59.999999"},
        {"d", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 999999999), ERROR_GW_DATE_TIME_OVERFLOW, ""},
        {"d", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 500000000), ERROR_GW_DATE_TIME_OVERFLOW, ""},
        {"d", kTimestamp, timestamp_bytes(9999, 12, 31, 23, 59, 59, 499999000), 0, "9999-12-31 23:59:59"},
        {"n", kVarchar, text_bytes("NaN"), ERROR_NUMBER_INVALID_NUMBER, ""},
        {"n", kVarchar, text_bytes("Infinity"), ERROR_NUMBER_INVALID_NUMBER, ""},
        {"n", kVarchar, text_bytes("-inf"), ERROR_NUMBER_INVALID_NUMBER, ""},
        {"n", kVarchar, text_bytes("1e126"), ERROR_GW_NUM_OUT_OF_RANGE, ""},
        {"n", kVarchar, text_bytes(" 9.5e125 "), 0, "950000000000000000000000000000000000000000000000000000000000"
                                                     "000000000000000000000000000000000000000000000000000000000000"
                                                     "000000"},
    };
    auto client = logged_on_();
    for (const Case& c : cases) {
        check_.exec("truncate " + t);
        BindValues row;
        row.in(c.type, c.value);
        const Reply reply = prepare_execute_(*client, "insert into " + t + " (" + c.column + ") values (:1)", row);
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        if (c.refused != 0) {
            ASSERT_TRUE(reply.is_error()) << c.column << " " << c.stored;
            EXPECT_EQ(error_code(reply), c.refused) << reply.errors().at(0).message;
            EXPECT_EQ(check_.value("select count(*) from " + t), "0");
        } else {
            EXPECT_EQ(count_of_(reply), 1);
            EXPECT_EQ(check_.value("select " + std::string(c.column) + "::text from " + t), c.stored);
        }
    }
}

// NUMBERs of 1 to 40 significant digits from 1e-130 to 1e125, both signs,
// stored with libpq: each is fetched as at most 38 digits (rounded half away
// from zero, as the datatype library holds them), bound back unchanged and
// stored as the value fetched.
TEST_F(OracleValueRange, EveryFetchedNumberBindsBackAsFetched) {
    const std::string source = table_("vr"), copy = table_("vr2");
    check_.exec("create table " + source + " (k int, x int, v numeric)");
    check_.exec("create table " + copy + " (k int, v numeric)");
    check_.exec("insert into " + source +
                " select row_number() over (), x, sign * (substr(m, 1, d)::numeric * power(10::numeric, x - d + 1))"
                "  from unnest(array[1, 2, 19, 20, 37, 38, 39, 40]) d,"
                "       unnest(array[-130, -65, -1, 0, 1, 37, 62, 125]) x,"
                "       unnest(array[1, -1]) sign,"
                "       unnest(array['9876543210987654321098765432109876543219',"
                "                    '9999999999999999999999999999999999999999']) m"
                " where not (x = 125 and d > 38 and m like '99%')");  // would round to 1e126
    auto client = logged_on_();
    const std::vector<Bytes> fetched = fetch_all_(*client, open_(*client, "select v from " + source + " order by k")).values;
    const int rows = std::stoi(check_.value("select count(*) from " + source));
    ASSERT_EQ(fetched.size(), static_cast<size_t>(rows));

    BindValues values;
    for (int k = 0; k < rows; ++k) values.in(kNumber, number_bytes(std::to_string(k + 1))).in(kNumber, fetched[k]);
    send_batch_(*client, "insert into " + copy + " values (:1, :2)", rows, rows, values);
    const Reply reply = client->receive();
    ASSERT_FALSE(reply.is_error()) << reply.errors().at(0).message;
    ASSERT_FALSE(execdir_(*client, "commit").is_error());

    // Stored as fetched: the source rounded to 38 significant digits.
    EXPECT_EQ(check_.value("select count(*) from " + source + " s join " + copy +
                           " c using (k) where c.v = round(s.v, 37 - s.x)"),
              std::to_string(rows));
    EXPECT_EQ(fetch_all_(*client, open_(*client, "select v from " + copy + " order by k")).values, fetched);
}

}  // namespace
}  // namespace zr_test
