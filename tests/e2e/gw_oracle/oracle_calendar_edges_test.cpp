// Values at the calendar's edges, where the gateway's calendar (Julian up to
// 1582-10-04, years from 4712 BC) and the database's (Gregorian carried
// back) part: what a bind stores is the value bound, rounded half up to its
// column's precision, and fetches back; a value whose rounding lands on a
// day the database labels otherwise (the skipped days, a leap day only the
// Julian years have) or outside the years is refused. Typed and text binds
// alike, in one execute, a batch message and an UPDATE, each stored value
// read back with libpq and fetched through the gateway.
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleCalendarEdges : public OracleStatement {
protected:
    OracleCalendarEdges() : check_(cluster_) {}
    void TearDown() override { check_.exec("drop table if exists " + table_("ce")); }
    PgCheck check_;
};

// What a refusal's text says, after the value it names.
constexpr const char* kSkippedDay = "date not valid for month specified";
constexpr const char* kOutsideYears = "year must be between -4713 and +9999";
constexpr const char* kThirtyDayMonths = "leading precision of the interval is too small";

struct Case {
    const char* column;
    int32_t type;
    Bytes value;
    const char* stored;    // as libpq writes it (ISO, SQL-standard intervals), or nullptr when refused
    const char* refusal;   // what a refusal's text holds
};

Bytes ts_(int year, int month, int day, int hour, int minute, int second, int nanos) {
    return timestamp_bytes(year, month, day, hour, minute, second, nanos);
}

std::vector<Case> cases_() {
    return {
        // A rounding into the days 1582-10-05..14 the calendar skipped.
        {"ts", kTimestamp, ts_(1582, 10, 4, 23, 59, 59, 999999500), nullptr, kSkippedDay},
        {"tz", kTimestamp, ts_(1582, 10, 4, 23, 59, 59, 999999500), nullptr, kSkippedDay},
        {"ts", kTimestamp, ts_(1582, 10, 4, 23, 59, 59, 999999499), "1582-10-04 23:59:59.999999", nullptr},
        {"d", kTimestamp, ts_(1582, 10, 4, 23, 59, 59, 600000000), nullptr, kSkippedDay},
        {"d", kTimestamp, ts_(1582, 10, 4, 23, 59, 59, 400000000), "1582-10-04 23:59:59", nullptr},
        {"ts", kVarchar, text_bytes("1582/10/04 23:59:59.9999995"), nullptr, kSkippedDay},
        {"d", kVarchar, text_bytes("1582/10/04 23:59:59.6"), nullptr, kSkippedDay},
        {"ts0", kVarchar, text_bytes("1582/10/04 23:59:59.5"), nullptr, kSkippedDay},
        // The first year is 4712 BC, for text as for typed binds.
        {"d", kVarchar, text_bytes("4713-01-01 00:00:00 BC"), nullptr, kOutsideYears},
        {"ts", kVarchar, text_bytes("4713-12-31 12:00:00 BC"), nullptr, kOutsideYears},
        {"tz", kVarchar, text_bytes("4713-12-31 12:00:00 BC"), nullptr, kOutsideYears},
        {"ts", kTimestamp, ts_(-4713, 12, 31, 12, 0, 0, 0), nullptr, kOutsideYears},
        // A value of 4713 BC is refused even where it rounds into 4712 BC.
        {"ts", kVarchar, text_bytes("4713/12/31 23:59:59.9999995 BC"), nullptr, kOutsideYears},
        {"d", kVarchar, text_bytes("4713-12-31 23:59:59.6 BC"), nullptr, kOutsideYears},
        {"ts", kTimestamp, ts_(-4713, 12, 31, 23, 59, 59, 999999500), nullptr, kOutsideYears},
        {"d", kVarchar, text_bytes("4712-01-01 00:00:00 BC"), "4712-01-01 00:00:00 BC", nullptr},
        {"ts", kTimestamp, ts_(-4712, 1, 1, 0, 0, 0, 0), "4712-01-01 00:00:00 BC", nullptr},
        // 29 February of a year leap only in the Julian calendar, bound or
        // rounded onto, and the leap days both calendars have.
        {"d", kDate, date_bytes(1500, 2, 29, 0, 0, 0), nullptr, kSkippedDay},
        {"d", kDate, date_bytes(-101, 2, 29, 12, 0, 0), nullptr, kSkippedDay},
        {"d", kVarchar, text_bytes("1500-02-29 00:00:00"), nullptr, kSkippedDay},
        {"d", kVarchar, text_bytes("1300/02/29"), nullptr, kSkippedDay},
        {"ts", kTimestamp, ts_(1500, 2, 28, 23, 59, 59, 999999999), nullptr, kSkippedDay},
        {"tz", kTimestamp, ts_(1100, 2, 28, 23, 59, 59, 999999999), nullptr, kSkippedDay},
        {"d", kTimestamp, ts_(1500, 2, 28, 23, 59, 59, 600000000), nullptr, kSkippedDay},
        {"d", kVarchar, text_bytes("1500/02/28 23:59:59.6"), nullptr, kSkippedDay},
        {"ts0", kVarchar, text_bytes("1300/02/28 23:59:59.6"), nullptr, kSkippedDay},
        {"ts", kTimestamp, ts_(1500, 2, 28, 23, 59, 59, 999999499), "1500-02-28 23:59:59.999999", nullptr},
        {"d", kDate, date_bytes(1200, 2, 29, 0, 0, 0), "1200-02-29 00:00:00", nullptr},
        {"d", kDate, date_bytes(1600, 2, 29, 0, 0, 0), "1600-02-29 00:00:00", nullptr},
        {"d", kVarchar, text_bytes("1500-03-01 00:00:00"), "1500-03-01 00:00:00", nullptr},
        // Ties round half up, away from zero, at the column's precision.
        {"ds", kDayToSecond, day_to_second_bytes("1 00:00:00.0000025"), "1 0:00:00.000003", nullptr},
        {"ds", kDayToSecond, day_to_second_bytes("1 00:00:00.0000005"), "1 0:00:00.000001", nullptr},
        {"ds", kDayToSecond, day_to_second_bytes("-1 00:00:00.0000005"), "-1 0:00:00.000001", nullptr},
        {"ds", kVarchar, text_bytes("1 00:00:00.0000025"), "1 0:00:00.000003", nullptr},
        {"tz", kTimestamp, ts_(2020, 1, 1, 0, 0, 0, 511745500), "2020-01-01 00:00:00.511746", nullptr},
        {"ts", kTimestamp, ts_(2020, 1, 1, 0, 0, 0, 511745500), "2020-01-01 00:00:00.511746", nullptr},
        {"ts", kVarchar, text_bytes("2020/01/01 00:00:00.5117455"), "2020-01-01 00:00:00.511746", nullptr},
        {"ts3", kTimestamp, ts_(1990, 1, 1, 0, 0, 0, 500000), "1990-01-01 00:00:00.001", nullptr},
        {"ts3", kVarchar, text_bytes("1990/01/01 00:00:00.0005"), "1990-01-01 00:00:00.001", nullptr},
        {"d", kVarchar, text_bytes("1990/01/01 00:00:00.5"), "1990-01-01 00:00:01", nullptr},
        {"d", kTimestamp, ts_(1990, 1, 1, 0, 0, 0, 500000000), "1990-01-01 00:00:01", nullptr},
        // A YEAR TO MONTH column holds what a month counted as 30 days would
        // carry past nine digits of days, text as typed; a DAY TO SECOND
        // column holds neither.
        {"ym", kVarchar, text_bytes("+40000000-00"), "40000000-0", nullptr},
        {"ym", kYearToMonth, year_to_month_bytes("40000000-00"), "40000000-0", nullptr},
        {"ym", kVarchar, text_bytes("-178956970-07"), "-178956970-7", nullptr},
        {"ds", kVarchar, text_bytes("+40000000-00"), nullptr, kThirtyDayMonths},
        {"ds", kYearToMonth, year_to_month_bytes("40000000-00"), nullptr, kThirtyDayMonths},
        {"ds", kYearToMonth, year_to_month_bytes("1-02"), "1-2", nullptr},
    };
}

enum class Form { execute, batch, update };

// Each case in each form, after a row of the same transaction that a
// refusal must leave; a stored value is read back with libpq and fetched.
TEST_F(OracleCalendarEdges, WhatABindStoresIsItsValueRoundedHalfUpAndFetchesBack) {
    const std::string t = table_("ce");
    check_.exec("create table " + t + " (k int, d oracompat.date, ts timestamp(6), tz timestamptz(6), ts0 timestamp(0),"
                " ts3 timestamp(3), ds interval day to second(6), ym interval year to month)");
    auto client = logged_on_();
    for (const Form form : {Form::execute, Form::batch, Form::update}) {
        for (const Case& c : cases_()) {
            const char* form_name = form == Form::execute ? "execute " : form == Form::batch ? "batch " : "update ";
            SCOPED_TRACE(std::string(form_name) + c.column + " as " + std::to_string(c.type) + ": " +
                         (c.stored != nullptr ? c.stored : c.refusal));
            check_.exec("truncate " + t + "; insert into " + t + " (k) values (0)" +
                        (form == Form::update ? ", (1)" : ""));
            BindValues row;
            std::string sql;
            if (form == Form::update) {
                sql = "update " + t + " set " + c.column + " = :1 where k = :2";
                row.in(c.type, c.value).in(kNumber, number_bytes("1"));
            } else {
                sql = "insert into " + t + " (k, " + c.column + ") values (:1, :2)";
                row.in(kNumber, number_bytes("1")).in(c.type, c.value);
            }
            const Reply reply = form == Form::batch ? (send_batch_(*client, sql, 1, 1, row), client->receive())
                                                    : prepare_execute_(*client, sql, row);
            ASSERT_FALSE(execdir_(*client, "commit").is_error());
            EXPECT_EQ(check_.value("select count(*) from " + t + " where k = 0"), "1");
            // A zoned value as its local time, as the gateway binds and fetches it.
            const std::string local = std::string(c.column) + (std::string(c.column) == "tz" ? "::timestamp" : "");
            const std::string stored =
                check_.value("select coalesce(" + local + "::text, '<null>') from " + t + " where k = 1");
            if (c.stored == nullptr) {
                if (!reply.is_error()) {
                    ADD_FAILURE() << "stored " << stored;
                    continue;
                }
                EXPECT_EQ(error_code(reply), ERROR_GW_DATE_TIME_OVERFLOW) << reply.errors().at(0).message;
                EXPECT_NE(reply.errors().at(0).message.find(c.refusal), std::string::npos)
                    << reply.errors().at(0).message;
                EXPECT_EQ(stored, form == Form::update ? "<null>" : "<none>");
                continue;
            }
            if (reply.is_error()) {
                ADD_FAILURE() << reply.errors().at(0).message;
                continue;
            }
            EXPECT_EQ(stored, c.stored);
            const Reply fetched =
                fetch_(*client, open_query_(*client, "select " + std::string(c.column) + " from " + t + " where k = 1"));
            if (fetched.is_error()) ADD_FAILURE() << fetched.errors().at(0).message;
            else EXPECT_EQ(fetched.rows().rows.size(), 1u);
            ASSERT_FALSE(execdir_(*client, "commit").is_error());
        }
    }
}

}  // namespace
}  // namespace zr_test
