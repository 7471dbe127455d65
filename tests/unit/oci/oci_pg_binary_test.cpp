// The readers of the server's binary forms refuse values whose length or
// digits do not fit their type (the forms themselves are checked against
// the server in the end-to-end tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "oci/oci_pg_binary.h"

namespace {

TEST(OciPgBinary, MalformedValuesAreRefused) {
    std::string out;
    oci::OraNumber number;
    oci::DateTime stamp;
    long long a, b, c;
    EXPECT_FALSE(oci::binary_server_text(oci::pg_type::kNumeric, std::string("\0\1\0\0\0\0\0", 7), out));
    // One digit announced, two sent; a digit past 9999.
    EXPECT_EQ(oci::binary_numeric(std::string("\0\1\0\0\0\0\0\0\0\1\0\1", 12), number), oci::NumberParse::invalid);
    EXPECT_EQ(oci::binary_numeric(std::string("\0\1\0\0\0\0\0\0\x27\x10", 10), number), oci::NumberParse::invalid);
    EXPECT_FALSE(oci::binary_timestamp(std::string(7, '\0'), stamp));
    EXPECT_FALSE(oci::binary_date(std::string(8, '\0'), stamp));
    EXPECT_FALSE(oci::binary_interval(std::string(12, '\0'), a, b, c));
    EXPECT_FALSE(oci::binary_integer(std::string(3, '\0'), a));
    EXPECT_FALSE(oci::binary_server_text(oci::pg_type::kBool, "", out));
    EXPECT_FALSE(oci::binary_readable(oci::pg_type::kTid));
}

std::string big_endian_(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// Timestamps at the ends of the 64-bit microsecond range read without
// overflow; the text is the server's: the day floored, the time of day
// counted from it.
TEST(OciPgBinary, TimestampsAtTheEndsOfTheRangeRead) {
    struct Case {
        int64_t micros;
        const char* text;
    };
    const Case cases[] = {
        {0, "2000-01-01 00:00:00"},
        {-1, "1999-12-31 23:59:59.999999"},
        {INT64_MIN + 1, "290279-12-22 19:59:05.224193 BC"},
        {INT64_MAX - 1, "294277-01-09 04:00:54.775806"},
        {INT64_MIN, "-infinity"},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(oci::binary_server_text(oci::pg_type::kTimestamp, big_endian_(static_cast<uint64_t>(c.micros), 8),
                                            text))
            << c.micros;
        EXPECT_EQ(text, c.text) << c.micros;
    }
}

// An interval is infinite only with every field at the same end of its
// range; it reads as the server's "infinity" text, and a value with only
// some fields there stays a finite interval.
TEST(OciPgBinary, IntervalInfinitiesReadAsTheServersText) {
    struct Case {
        int64_t micros;
        int32_t days, months;
        const char* text;
        bool finite;
    };
    const Case cases[] = {
        {INT64_MAX, INT32_MAX, INT32_MAX, "infinity", false},
        {INT64_MIN, INT32_MIN, INT32_MIN, "-infinity", false},
        {INT64_MIN, 0, 0, "-2562047788:00:54.775808", true},
        {INT64_MAX, INT32_MAX, 0, "2147483647 2562047788:00:54.775807", true},
    };
    for (const Case& c : cases) {
        const std::string value = big_endian_(static_cast<uint64_t>(c.micros), 8) +
                                  big_endian_(static_cast<uint32_t>(c.days), 4) +
                                  big_endian_(static_cast<uint32_t>(c.months), 4);
        long long months, days, micros;
        EXPECT_EQ(oci::binary_interval(value, months, days, micros), c.finite) << c.text;
        std::string text;
        ASSERT_TRUE(oci::binary_server_text(oci::pg_type::kInterval, value, text)) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
