// The layer's own NUMBER encoder and NLS formatter at their edges, where
// the end-to-end tests do not reach: rounding past 40 digits, the range
// limits, malformed text, and the name and 12-hour elements of a format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci/oci_datetime.h"
#include "oci/oci_number.h"

namespace {

struct NumberCase {
    const char* text;
    oci::NumberParse parse;
    const char* canonical;   // number_to_text of the result when parsed
};

TEST(OciNumberText, RoundsRangesAndRefusesLikeOracle) {
    const std::vector<NumberCase> cases = {
        {"1234567890123456789012345678901234567890123", oci::NumberParse::ok,
         "1234567890123456789012345678901234567890000"},
        {"9.99999999999999999999999999999999999999999", oci::NumberParse::ok, "10"},
        {"-0.0001234567890123456789012345678901234567896", oci::NumberParse::ok,
         "-.00012345678901234567890123456789012345679"},
        {"-0", oci::NumberParse::ok, "0"},
        {" 42 ", oci::NumberParse::ok, "42"},
        {"1.5e3", oci::NumberParse::ok, "1500"},
        {"9.9e125", oci::NumberParse::ok, nullptr},
        {"1e126", oci::NumberParse::overflow, nullptr},
        {"1e-131", oci::NumberParse::ok, "0"},
        {"1.2.3", oci::NumberParse::invalid, nullptr},
        {"abc", oci::NumberParse::invalid, nullptr},
        {"", oci::NumberParse::invalid, nullptr},
        {"NaN", oci::NumberParse::invalid, nullptr},
    };
    for (const NumberCase& c : cases) {
        oci::OraNumber number;
        EXPECT_EQ(oci::number_from_text(c.text, number), c.parse) << c.text;
        if (c.parse != oci::NumberParse::ok || c.canonical == nullptr) continue;
        std::string text;
        ASSERT_TRUE(oci::number_to_text(number.bytes, number.length, text)) << c.text;
        EXPECT_EQ(text, c.canonical) << c.text;
    }
}

TEST(OciNumberText, MalformedBytesAreRefused) {
    const std::vector<std::vector<ub1>> cases = {
        {},                 // empty
        {0xC1},             // exponent without digits
        {0xC1, 0x00},       // digit byte 0 is below 1
        {0xC1, 0x66},       // digit byte 102 is above 100 in a positive number
        {0x81},             // a single byte that is not zero
    };
    for (const auto& bytes : cases) {
        std::string text;
        EXPECT_FALSE(oci::number_to_text(bytes.data(), bytes.size(), text)) << bytes.size();
    }
}

TEST(OciNlsFormat, NamesTwelveHourClockAndQuotedText) {
    oci::DateTime value;
    value.year = 2024;
    value.month = 2;
    value.day = 29;
    value.hour = 13;
    value.minute = 4;
    value.second = 5;
    value.nanos = 120000000;
    struct Case {
        const char* format;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Day, DD Month YYYY HH12:MI:SS AM", "Thursday , 29 February  2024 01:04:05 PM"},
        {"DY dd-mon-rr hh24.mi.ssxff3", "THU 29-feb-24 13.04.05.120"},
        {"YYYY\"T\"HH24", "2024T13"},
        {"SYYYY A.M.", " 2024 P.M."},
    };
    for (const Case& c : cases) {
        oci::NlsFormat format;
        ASSERT_TRUE(format.compile(c.format)) << c.format;
        std::string out;
        format.format(value, 6, out);
        EXPECT_EQ(out, c.expected) << c.format;
    }
    oci::NlsFormat bad;
    EXPECT_FALSE(bad.compile("YYYY-QQ"));
}

}  // namespace
