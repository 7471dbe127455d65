// The server's binary forms read by the fetch, checked against the server's
// own text of the same values: each value is selected twice through libpq,
// as text and as binary, and the binary one must give back the server's
// text exactly and the very NUMBER bytes, datetime and interval the text
// parsers make of it.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "oci/oci_datetime.h"
#include "oci/oci_number.h"
#include "oci/oci_pg_binary.h"
#include "pg_cluster/pg_cluster_env.h"

namespace {

using PgResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// One value as the server sent it in both result formats. The type is the column's OID, which
// tells binary_server_text how to read the bytes. Both strings are built with explicit lengths,
// since a binary form may hold zero bytes.
struct Forms {
    Oid type;
    std::string text, binary;
};

// Every value of `values` (text literals) cast to `type`, in both forms.
std::vector<Forms> select_both(zr_test::PgCheck& check, const std::string& type,
                               const std::vector<std::string>& values) {
    // The literals go between quotes unescaped, so a value with an apostrophe would break the
    // statement. For {"0", "1"} the text becomes array['0','1' and the next statement closes it.
    std::string array = "array[";
    for (size_t i = 0; i < values.size(); ++i) array += (i ? ",'" : "'") + values[i] + "'";
    // The ordinality column keeps the rows in the order of the list, so row r of the text result
    // and row r of the binary one are the same value.
    const std::string sql = "select v::" + type + " from unnest(" + array + "]::text[]) with ordinality u(v, n) order by n";
    std::vector<Forms> out;
    // The last argument of PQexecParams is the result format: 0 asks for text here, 1 for binary
    // in the next call. The statement is otherwise the same.
    PgResultPtr text(PQexecParams(check.conn(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0), PQclear);
    PgResultPtr binary(PQexecParams(check.conn(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1), PQclear);
    EXPECT_EQ(PQresultStatus(text.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(text.get());
    EXPECT_EQ(PQresultStatus(binary.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(binary.get());
    // The text result sets the row count for both. If its select failed there are no rows and the
    // list stays empty, which expect_text then reports by its size check.
    for (int r = 0; r < PQntuples(text.get()); ++r)
        out.push_back({PQftype(binary.get(), 0), std::string(PQgetvalue(text.get(), r, 0), PQgetlength(text.get(), r, 0)),
                       std::string(PQgetvalue(binary.get(), r, 0), PQgetlength(binary.get(), r, 0))});
    return out;
}

// Members are initialised in the order they are declared, so cluster_ must stay above check_,
// which connects with it.
class OciBinaryForms : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    zr_test::PgCheck check_{cluster_};

    // Each value's binary form gives back the server's text.
    std::vector<Forms> expect_text(const std::string& type, const std::vector<std::string>& values) {
        // EXPECT is used throughout because an ASSERT can't stand in a function that returns a
        // value.
        std::vector<Forms> forms = select_both(check_, type, values);
        // Without this check a failed select would give no forms, and the loops here and in the
        // callers would pass without testing a value.
        EXPECT_EQ(forms.size(), values.size()) << type;
        for (const Forms& f : forms) {
            std::string rebuilt;
            EXPECT_TRUE(oci::binary_readable(f.type)) << type;
            // Only the OID and the bytes are passed, not the modifier of a type such as
            // numeric(60,4). The number of decimals to print must therefore come from the binary
            // value itself.
            EXPECT_TRUE(oci::binary_server_text(f.type, f.binary, rebuilt)) << type << " " << f.text;
            EXPECT_EQ(rebuilt, f.text) << type;
        }
        return forms;
    }
};

// The list mixes signs, trailing zeros, long digit strings and exponents on both sides of what a
// NUMBER can hold. Each value must first give back its text, then the same parse result as the
// text parser and, where that is ok, the same bytes.
TEST_F(OciBinaryForms, NumericGivesTheTextsNumberBytesAndItsOwnText) {
    const std::vector<std::string> values = {
        "0", "1", "-1", "12.5", "-0.001", "100", "10000", "0.0001", "99999999999999999999999999999999999999",
        "-99999999999999999999999999999999999999", "123456789012345678901234567890.123456789012345",
        "0.99999999999999999999999999999999999999999999", "-0.000000001234", "1e125", "9.99e125", "1e126",
        "-1e130", "1e-130", "1.5e-131", "12345678901234567890123456789012345678901234567890.5", "NaN", "Infinity",
        "-Infinity", "0.00", "-5.000"};
    // Display scales cut a value's digits in the text and in NUMBER alike.
    for (const char* scaled : {"numeric(60,4)", "numeric(40,0)"})
        expect_text(scaled, {"0", "-0.001", "0.00005", "12.5", "-5.000"});
    // This type leaves no digit before the point, so its list holds only values below 1. Each is
    // padded to 38 decimals in the text.
    expect_text("numeric(38,38)", {"0", "-0.001", "0.00005", "0.12345678901234567890123456789012345678"});
    // The first value is rounded to 123456789.9877. The second has 51 digits before the point,
    // within the 56 that numeric(60,4) allows.
    expect_text("numeric(60,4)", {"123456789.98765", "-1e50"});
    for (const Forms& f : expect_text("numeric", values)) {
        oci::OraNumber from_text, from_binary;
        const oci::NumberParse parsed = oci::number_from_text(f.text, from_text);
        const oci::NumberParse read = oci::binary_numeric(f.binary, from_binary);
        // These values have no digits to convert, so the binary reader must answer invalid. The
        // text parser's result is not compared for them.
        if (f.text == "NaN" || f.text.find("Infinity") != std::string::npos) {
            EXPECT_EQ(read, oci::NumberParse::invalid) << f.text;
            continue;
        }
        // Refusals must agree too: a value outside the NUMBER range has to give the same result
        // from both readers, not merely some failure.
        ASSERT_EQ(read, parsed) << f.text;
        if (read != oci::NumberParse::ok) continue;
        // Only the first length bytes belong to the number, so the rest of the array is left out
        // of the comparison.
        EXPECT_EQ(std::string(from_binary.bytes, from_binary.bytes + from_binary.length),
                  std::string(from_text.bytes, from_text.bytes + from_text.length))
            << f.text;
    }
}

// Each list holds the smallest and largest value of its type. The smallest int8 is the hard one:
// its magnitude, 9223372036854775808, doesn't fit in a signed 64-bit integer, so simple negation
// would overflow.
TEST_F(OciBinaryForms, IntegersGiveTheTextsNumberBytes) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"int2", {"0", "-32768", "32767", "100", "-1"}},
        {"int4", {"0", "-2147483648", "2147483647", "1000000", "-99"}},
        {"int8", {"0", "-9223372036854775808", "9223372036854775807", "10000000000", "-1"}},
    };
    for (const auto& [type, values] : cases)
        for (const Forms& f : expect_text(type, values)) {
            long long integer = 0;
            // The reader is given no type, so it has to tell int2, int4 and int8 apart by the 2, 4
            // or 8 bytes it receives.
            ASSERT_TRUE(oci::binary_integer(f.binary, integer));
            oci::OraNumber from_text, from_binary;
            ASSERT_EQ(oci::number_from_text(f.text, from_text), oci::NumberParse::ok);
            oci::number_from_integer(integer, from_binary);
            EXPECT_EQ(std::string(from_binary.bytes, from_binary.bytes + from_binary.length),
                      std::string(from_text.bytes, from_text.bytes + from_text.length))
                << f.text;
        }
}

// Compares the zone fields even when has_tz is false, so both readers must leave tz_minutes at the
// same value. Call it only when both reads succeeded.
bool same_datetime(const oci::DateTime& a, const oci::DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.nanos == b.nanos && a.has_tz == b.has_tz && a.tz_minutes == b.tz_minutes;
}

// The server counts from 2000-01-01, so earlier values are negative: 1999-12-31 23:59:59.999999 is
// -1 microsecond. Rounding towards zero when splitting off the day would put such values on the
// wrong date.
TEST_F(OciBinaryForms, DatesAndTimestampsGiveTheTextsFields) {
    const std::vector<std::string> stamps = {
        "2024-01-01 12:34:56", "2024-02-29 00:00:00.5", "2000-01-01 00:00:00", "1999-12-31 23:59:59.999999",
        "1970-01-01 00:00:00.000001", "1900-03-01 01:02:03.12", "0044-03-15 10:00:00 BC", "4713-01-01 00:00:00 BC",
        "0001-12-31 23:59:59.5 BC", "9999-12-31 23:59:59.999999", "10000-01-01 00:00:00",
        "294276-12-31 23:59:59.999999", "infinity", "-infinity"};
    const std::vector<std::string> dates = {"2024-02-29", "2000-01-01", "1999-12-31", "1583-01-01", "0001-01-01 BC",
                                            "4713-01-01 BC", "5874897-12-31", "infinity", "-infinity"};
    for (const auto& [type, values] : {std::pair{std::string("timestamp"), stamps}, std::pair{std::string("pg_catalog.date"), dates}})
        for (const Forms& f : expect_text(type, values)) {
            oci::DateTime from_text, from_binary;
            const bool parsed = oci::datetime_parse_server(f.text, from_text);
            // The two forms differ in width and unit: a date is a 4-byte count of days, a
            // timestamp an 8-byte count of microseconds.
            const bool read = type == "pg_catalog.date" ? oci::binary_date(f.binary, from_binary)
                                             : oci::binary_timestamp(f.binary, from_binary);
            // Some values, such as infinity, may have no fields to give. The test only asks that
            // both readers accept or refuse alike, and compares fields when both accept.
            EXPECT_EQ(read, parsed) << f.text;
            if (read && parsed) {
                EXPECT_TRUE(same_datetime(from_binary, from_text)) << f.text;
            }
        }
}

// The server keeps months, days and microseconds apart, each with its own sign. "1 year -3 days +4
// hours" is 12 months, -3 days and 14400000000 microseconds, and "100 hours" stays at 0 days.
TEST_F(OciBinaryForms, IntervalsGiveTheTextsFields) {
    const std::vector<std::string> values = {
        "0", "1 year 2 months", "-1 year -2 months", "3 days 04:05:06.789", "-3 days -04:05:06",
        "1 year -3 days +4 hours", "-1 year +3 days -00:00:01.5", "-00:00:00.000001", "100 hours", "-7 days",
        "2 months 3 seconds", "178000000 years", "-178000000 years -2147483648 days -01:00:00"};
    for (const Forms& f : expect_text("interval", values)) {
        long long months = 0, days = 0, micros = 0;
        ASSERT_TRUE(oci::binary_interval(f.binary, months, days, micros));
        // Each value is read both as a year-month and as a day-second interval, whatever parts it
        // has, so the parts outside the chosen kind must be treated alike by both routes.
        for (bool year_month : {true, false}) {
            oci::Interval from_text, from_binary;
            ASSERT_TRUE(oci::interval_parse_server(f.text, year_month, from_text)) << f.text;
            oci::interval_from_parts(months, days, micros, year_month, from_binary);
            EXPECT_EQ(oci::interval_to_oracle(from_binary, year_month, 9, 6),
                      oci::interval_to_oracle(from_text, year_month, 9, 6))
                << f.text;
        }
    }
}

// Empty values must come back empty, not as a failure. The server pads char(5) 'ab' to five
// characters, and its text for a boolean is t or f, not the word in the list.
TEST_F(OciBinaryForms, CharacterBytesAndBooleansGiveTheirText) {
    expect_text("text", {"", "abc", "\xc3\xbc\xe2\x82\xac", "a b "});
    expect_text("varchar(10)", {"", "xyz"});
    expect_text("char(5)", {"ab", ""});
    expect_text("name", {"pg_class"});
    // The middle value has zero bytes at both ends, so its length must come from the result and
    // not from a terminator.
    expect_text("bytea", {"\\x", "\\x00ff00", "\\x0123456789abcdef"});
    expect_text("bool", {"true", "false"});
}

}  // namespace
