// The fetch path's readers and writers at their edges: the server's
// timestamp text (fixed layout and the general forms beside it), integer
// NUMBER text, and a timestamp written in a session format.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "oci/oci_datetime.h"
#include "oci/oci_number.h"

namespace {

struct StampCase {
    const char* text;
    bool ok;
    int year, month, day, hour, minute, second;
    ub4 nanos;
    bool has_tz;
    int tz_minutes;
};

TEST(OciFetchText, ServerTimestampTextReadsEveryLayoutTheServerWrites) {
    const StampCase cases[] = {
        {"2024-01-01 00:00:00", true, 2024, 1, 1, 0, 0, 0, 0, false, 0},
        {"2024-02-29 23:59:59.5", true, 2024, 2, 29, 23, 59, 59, 500000000, false, 0},
        {"1999-12-31 12:34:56.000001", true, 1999, 12, 31, 12, 34, 56, 1000, false, 0},
        {"0001-01-01 00:00:00.123456789", true, 1, 1, 1, 0, 0, 0, 123456789, false, 0},
        {"9999-12-31 23:59:59.999999999", true, 9999, 12, 31, 23, 59, 59, 999999999, false, 0},
        // Beyond the fixed layout: the general reader decides.
        {"2024-01-01 00:00:00.1234567891", true, 2024, 1, 1, 0, 0, 0, 123456789, false, 0},
        {"2024-01-01 00:00:00.", true, 2024, 1, 1, 0, 0, 0, 0, false, 0},
        {"2024-01-01 10:00:00.25+05:30", true, 2024, 1, 1, 10, 0, 0, 250000000, true, 330},
        {"2024-01-01 10:00:00-08", true, 2024, 1, 1, 10, 0, 0, 0, true, -480},
        {"0044-03-15 12:00:00 BC", true, -44, 3, 15, 12, 0, 0, 0, false, 0},
        {"2024-06-30", true, 2024, 6, 30, 0, 0, 0, 0, false, 0},
        {"0000-01-01 00:00:00", false, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"2024-0a-01 00:00:00", false, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"2024-01-01 00:00:00.12x", false, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"2024-01-01T00:00:00", false, 0, 0, 0, 0, 0, 0, 0, false, 0},
        {"2024-01-01 00:00:0", true, 2024, 1, 1, 0, 0, 0, 0, false, 0},   // one digit: the general reader's
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.text);
        oci::DateTime value;
        ASSERT_EQ(oci::datetime_parse_server(c.text, value), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(value.year, c.year);
        EXPECT_EQ(value.month, c.month);
        EXPECT_EQ(value.day, c.day);
        EXPECT_EQ(value.hour, c.hour);
        EXPECT_EQ(value.minute, c.minute);
        EXPECT_EQ(value.second, c.second);
        EXPECT_EQ(value.nanos, c.nanos);
        EXPECT_EQ(value.has_tz, c.has_tz);
        EXPECT_EQ(value.tz_minutes, c.tz_minutes);
    }
}

std::string bytes_of(const oci::OraNumber& n) { return std::string(reinterpret_cast<const char*>(n.bytes), n.length); }

// Integer text takes a short path; the same value written with a fraction
// takes the general one, and both must give the same bytes.
TEST(OciFetchText, IntegerNumberTextEncodesAsTheGeneralParserDoes) {
    const std::string nines40(40, '9'), ones40(40, '1');
    const std::string cases[] = {"0",   "-0",   "7",     "-7",    "10",       "-10",     "100",  "99",
                                 "101", "1000", "12345", "-12345", "00012",   "-000120", "2147483647",
                                 "-9223372036854775808", nines40, "-" + nines40, ones40, "1" + std::string(39, '0')};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        oci::OraNumber fast, general;
        ASSERT_EQ(oci::number_from_text(text, fast), oci::NumberParse::ok);
        ASSERT_EQ(oci::number_from_text(text + ".0", general), oci::NumberParse::ok);
        EXPECT_EQ(bytes_of(fast), bytes_of(general));
    }
}

TEST(OciFetchText, IntegerNumberTextGivesOraclesBytes) {
    struct Case {
        std::string text, bytes;
    };
    const Case cases[] = {
        {"0", "\x80"},
        {"5", "\xc1\x06"},
        {"-5", "\x3e\x60\x66"},
        {"100", "\xc2\x02"},
        {"12345", "\xc3\x02\x18\x2e"},
        {"-12345", "\x3c\x64\x4e\x38\x66"},
        // 40 digits fill the 20 pairs: a negative value then has no terminator.
        {"-" + std::string(40, '9'), "\x2b" + std::string(20, '\x02')},
        // 41 digits: the general parser rounds to 20 pairs.
        {std::string(41, '9'), "\xd5\x0b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        oci::OraNumber number;
        ASSERT_EQ(oci::number_from_text(c.text, number), oci::NumberParse::ok);
        EXPECT_EQ(bytes_of(number), c.bytes);
    }
    oci::OraNumber number;
    EXPECT_EQ(oci::number_from_text("-", number), oci::NumberParse::invalid);
    EXPECT_EQ(oci::number_from_text("12a", number), oci::NumberParse::invalid);
}

// Server text through the parser and out through a compiled format, as the
// fetch of a datetime into a text define writes it.
TEST(OciFetchText, TimestampsGoOutInTheSessionFormat) {
    struct Case {
        const char* format;
        int frac_digits;
        const char* server;
        const char* shown;
    };
    const Case cases[] = {
        {"YYYY/MM/DD HH24:MI:SSXFF", 6, "2024-01-01 00:00:00", "2024/01/01 00:00:00.000000"},
        {"YYYY/MM/DD HH24:MI:SSXFF", 6, "2024-02-29 23:59:59.000001", "2024/02/29 23:59:59.000001"},
        {"YYYY/MM/DD HH24:MI:SSXFF", 9, "2024-02-29 23:59:59.123456789", "2024/02/29 23:59:59.123456789"},
        {"YYYY/MM/DD HH24:MI:SSXFF", 0, "2024-02-29 23:59:59.9", "2024/02/29 23:59:59."},
        // The gateway's format: a blank before a year after 1, a minus before one before it.
        {"SYYYY/MM/DD HH24:MI:SSXFF", 6, "2024-02-29 23:59:59.000001", " 2024/02/29 23:59:59.000001"},
        {"SYYYY/MM/DD HH24:MI:SSXFF", 6, "0001-01-01 00:00:00", " 0001/01/01 00:00:00.000000"},
        {"SYYYY/MM/DD HH24:MI:SSXFF", 6, "0001-12-31 23:59:59.5 BC", "-0001/12/31 23:59:59.500000"},
        {"SYYYY/MM/DD HH24:MI:SSXFF", 3, "4712-01-01 00:00:00 BC", "-4712/01/01 00:00:00.000"},
        {"DD-MON-RR HH12.MI.SSXFF3 AM", 6, "2008-07-04 13:05:09.25", "04-JUL-08 01.05.09.250 PM"},
        {"SYYYY-MM-DD", 0, "0044-03-15 12:00:00 BC", "-0044-03-15"},
        {"Day DD Month YYYY", 0, "2024-12-12 00:00:00", "Thursday  12 December  2024"},
        {"YY.MM.DD HH12:MI:SS", 0, "2008-07-04 00:05:09", "08.07.04 12:05:09"},
        {"YYYY-MM-DD\"T\"HH24:MI:SSXFF3", 6, "0001-01-01 00:00:00.0005", "0001-01-01T00:00:00.000"},
        // Past the laid-out template: an FF before other fields, a five-digit year, an era.
        {"HH24:MI:SSXFF YYYY", 2, "2024-01-01 10:20:30.456", "10:20:30.45 2024"},
        {"YYYY/MM/DD HH24:MI:SSXFF", 6, "12024-01-01 00:00:00", "12024/01/01 00:00:00.000000"},
        {"YYYY/MM/DD", 0, "0044-03-15 12:00:00 BC", "0044/03/15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        oci::NlsFormat format;
        ASSERT_TRUE(format.compile(c.format));
        oci::DateTime value;
        ASSERT_TRUE(oci::datetime_parse_server(c.server, value));
        std::string buffer(format.max_length(), '\0');
        buffer.resize(format.write(value, c.frac_digits, buffer.data()));
        EXPECT_EQ(buffer, c.shown);
        std::string appended = "x";
        format.format(value, c.frac_digits, appended);
        EXPECT_EQ(appended, "x" + buffer);
    }
}

// The fetch writes an ASCII format's text into a slot of any ASCII-compatible
// set as it is; a literal outside ASCII sends it through the conversion.
TEST(OciFetchText, FormatIsAsciiUnlessALiteralIsNot) {
    const std::pair<const char*, bool> cases[] = {
        {"YYYY/MM/DD HH24:MI:SSXFF", true},
        {"Day DD Month YYYY \"T\" AM", true},
        {"YYYY\"\xEB\x85\x84\" MM\"\xEC\x9B\x94\"", false},
    };
    for (const auto& [text, ascii] : cases) {
        oci::NlsFormat format;
        ASSERT_TRUE(format.compile(text)) << text;
        EXPECT_EQ(format.ascii(), ascii) << text;
    }
}

}  // namespace
