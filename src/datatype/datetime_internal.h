/*
 * Shared helpers of the DATE, TIME, TIMESTAMP and zone units: the year's two
 * bytes, the leap rule and month lengths, and the range raise.
 */
#pragma once

#include <cstdint>

#include "common/zr_assert.h"
#include "datatype/datetime.h"

namespace datetime_internal {

constexpr int64_t kSecPerDay = 86400;
constexpr int32_t kNsPerSec = 1000000000;

inline int32_t year_of(const uint8_t* b) { return (b[0] - 101) * 100 + b[1]; }
inline void set_year(uint8_t* b, int32_t year) {
    b[0] = static_cast<uint8_t>(year / 100 + 100);
    b[1] = static_cast<uint8_t>(year - (year / 100) * 100 + 100);
}

// Julian rule to 1582, Gregorian from 1583; of the years before 1, only
// -46..-9 divisible by 3 (the early Julian calendar's irregular leap years).
bool is_leap_year(int32_t year);
// month 1..12 (asserted).
int days_in_month(int32_t year, int month);

// ERROR_DT_OUT_OF_RANGE_DT_INPUT with the unit's name, the value (held to the
// int range the message prints) and the bounds.
[[noreturn]] void raise_range(const char* fn, const char* unit, int64_t value, int32_t lo,
                              int32_t hi, const char* file = __builtin_FILE(),
                              uint32_t line = __builtin_LINE());

}  // namespace datetime_internal
