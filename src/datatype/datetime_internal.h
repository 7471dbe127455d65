/*
 * Shared helpers of the DATE, TIME, TIMESTAMP and zone units: the year's two
 * bytes, the leap rule and month lengths, and the range raise.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "datatype/datetime.h"

namespace datetime_internal {

constexpr int64_t kSecPerDay = 86400;
constexpr int32_t kNsPerSec = 1000000000;

inline int32_t year_of(const uint8_t* b) { return (b[0] - 101) * 100 + b[1]; }
inline void set_year(uint8_t* b, int32_t year) {
    b[0] = static_cast<uint8_t>(year / 100 + 100);
    b[1] = static_cast<uint8_t>(year - (year / 100) * 100 + 100);
}

// The year as the day-number formulas count it, astronomically: the year
// before 1 (-1) is their year 0, -4713 their -4712.
inline int32_t astronomical_year(int32_t year) { return year < 0 ? year + 1 : year; }
// The year of an astronomical count; there is no year 0.
inline int64_t year_of_astronomical(int64_t count) { return count <= 0 ? count - 1 : count; }

// Gregorian from 1583; up to 1582 the Julian rule, every fourth year counted
// astronomically, carried back before year 1 as the day numbers count
// (-1, -5, ..., -45, ..., -4713 are leap years).
bool is_leap_year(int32_t year);
// month 1..12 (asserted).
int days_in_month(int32_t year, int month);

// ERROR_DT_OUT_OF_RANGE_DT_INPUT with the unit's name, the value (held to the
// int range the message prints) and the bounds.
[[noreturn]] void raise_range(const char* fn, const char* unit, int64_t value, int32_t lo,
                              int32_t hi, const char* file = __builtin_FILE(),
                              uint32_t line = __builtin_LINE());

}  // namespace datetime_internal
