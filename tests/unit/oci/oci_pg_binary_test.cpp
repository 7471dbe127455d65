// The readers of the server's binary forms refuse values whose length or
// digits do not fit their type (the forms themselves are checked against
// the server in the end-to-end tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

// Every day from 4713 BC to past 9999 reads as the date a walk through the
// calendar one day at a time reaches (proleptic Gregorian, no year 0 in
// Oracle's years), and a timestamp of that day with it; the walk starts at
// the server's epoch and goes both ways.
TEST(OciPgBinary, EveryDayReadsAsTheCalendarWalkReachesIt) {
    struct Civil {
        int year, month, day;   // astronomical year
    };
    const auto days_in_month = [](int year, int month) {
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : kDays[month - 1];
    };
    const auto expect_day = [](int32_t days, const Civil& c) {
        const int oracle_year = c.year <= 0 ? c.year - 1 : c.year;
        oci::DateTime date;
        ASSERT_TRUE(oci::binary_date(big_endian_(static_cast<uint32_t>(days), 4), date)) << days;
        ASSERT_TRUE(date.year == oracle_year && date.month == c.month && date.day == c.day)
            << days << ": " << date.year << "-" << date.month << "-" << date.day << " for " << oracle_year << "-"
            << c.month << "-" << c.day;
        // A time of day that moves with the day, so every field is exercised.
        const int64_t time = (static_cast<int64_t>(days) * 7919 % 86400 + 86400) % 86400 * 1000000 + 999999;
        oci::DateTime stamp;
        ASSERT_TRUE(oci::binary_timestamp(big_endian_(static_cast<uint64_t>(days * int64_t{86400000000} + time), 8),
                                          stamp));
        ASSERT_TRUE(stamp.year == date.year && stamp.month == date.month && stamp.day == date.day &&
                    stamp.hour * 3600 + stamp.minute * 60 + stamp.second == time / 1000000 &&
                    stamp.nanos == 999999000u)
            << days;
    };
    Civil forward{2000, 1, 1};
    for (int32_t days = 0; forward.year <= 10001; ++days) {
        expect_day(days, forward);
        if (++forward.day > days_in_month(forward.year, forward.month)) {
            forward.day = 1;
            if (++forward.month > 12) forward.month = 1, ++forward.year;
        }
    }
    Civil back{2000, 1, 1};
    for (int32_t days = 0; back.year >= -4712; --days) {
        expect_day(days, back);
        if (--back.day == 0) {
            if (--back.month == 0) back.month = 12, --back.year;
            back.day = days_in_month(back.year, back.month);
        }
    }
}

// Any numeric, normalised or not, of few or many digits, with or without
// digits past its display scale, reads as the NUMBER of the text the
// server would send for it (the text path's verdict, overflow included).
TEST(OciPgBinary, NumericReadsAsTheNumberOfItsServerText) {
    std::mt19937 random(20261213);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 200000; ++round) {
        const int ndigits = pick(0, 14);
        const int weight = pick(-34, 33);
        const int dscale = pick(0, 3) == 0 ? pick(0, 140) : std::max(0, 4 * (ndigits - 1 - weight));
        std::string value = big_endian_(static_cast<uint16_t>(ndigits), 2) +
                            big_endian_(static_cast<uint16_t>(static_cast<int16_t>(weight)), 2) +
                            big_endian_(pick(0, 1) ? 0x4000 : 0, 2) + big_endian_(static_cast<uint16_t>(dscale), 2);
        for (int i = 0; i < ndigits; ++i)
            value += big_endian_(static_cast<uint16_t>(pick(0, 4) == 0 ? pick(0, 1) * 9999 : pick(0, 9999)), 2);
        std::string text;
        ASSERT_TRUE(oci::binary_server_text(oci::pg_type::kNumeric, value, text));
        oci::OraNumber from_text, from_binary;
        const oci::NumberParse parsed = oci::number_from_text(text, from_text);
        ASSERT_EQ(oci::binary_numeric(value, from_binary), parsed) << text;
        if (parsed != oci::NumberParse::ok) continue;
        ASSERT_EQ(std::string(from_binary.bytes, from_binary.bytes + from_binary.length),
                  std::string(from_text.bytes, from_text.bytes + from_text.length))
            << text;
    }
}

}  // namespace
