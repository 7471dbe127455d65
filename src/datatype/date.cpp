/*
 * DATE and TIME fields: access with range checks, whole-value validation,
 * comparison and the builders that take fields.
 */
#include <climits>
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "datetime_internal.h"
#include "interval_internal.h"

using namespace datetime_internal;
using interval_internal::raise;

namespace datetime_internal {

// Years up to 1582 take the Julian rule of every fourth year, later ones the Gregorian rule, so
// 1500 is a leap year and 1900 is not. Years before 1 are tested by their astronomical count: -1
// counts as 0 and is a leap year.
bool is_leap_year(int32_t year) {
    if (year > 1582) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return astronomical_year(year) % 4 == 0;
}

// October 1582 has 31 days here too; zr_date_is_valid deals with the skipped days.
int days_in_month(int32_t year, int month) {
    static constexpr uint8_t kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                             {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    // The month indexes the table, so a caller holding an unchecked month byte must check it
    // first.
    ZR_ASSERT(month >= 1);
    ZR_ASSERT(month <= 12);
    return kDays[is_leap_year(year) ? 1 : 0][month - 1];
}

void raise_range(const char* fn, const char* unit, int64_t value, int32_t lo, int32_t hi,
                 const char* file, uint32_t line) {
    // The message takes an int, so a wider value is held to the nearest int limit: 3000000000 is
    // shown as 2147483647.
    const int shown = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    gw_throw_err(file, line, fn, nullptr, 0, ERROR_DT_OUT_OF_RANGE_DT_INPUT, unit, shown,
                 static_cast<int>(lo), static_cast<int>(hi));
    assert_abort();  // not reached: a non-zero code always raises
}

}  // namespace datetime_internal

namespace {

// Both bounds are inclusive. Year 0 lies inside the bounds of the year and is refused separately
// by the check.
struct unit_range {
    int field;
    const char* name;
    int32_t lo, hi;
};

// The years are those of Julian days 0..ZR_JULIAN_DAY_MAX: -4713-01-01 to
// 9999-12-31, so every valid date has a day number and date arithmetic
// serves the whole range.
constexpr unit_range kRanges[] = {
    {ZR_DT_YEAR, "year", -4713, 9999},  {ZR_DT_MONTH, "month", 1, 12},
    {ZR_DT_DAY, "day", 1, 31},          {ZR_DT_HOUR, "hour", 0, 23},
    {ZR_DT_MINUTE, "minute", 0, 59},    {ZR_DT_SECOND, "second", 0, 59},
    {ZR_DT_NSEC, "fractional second", 0, 999999999},
};

// Byte of the DATE (or of the TIME) that holds each of the fields hour..second.
int date_byte_of_(int field) {
    // The offsets are those of DATE; TIME keeps the same units 4 bytes lower. The year also yields
    // -1, so callers must handle it before they treat -1 as a bad unit.
    switch (field) {
        case ZR_DT_MONTH: return 2;
        case ZR_DT_DAY: return 3;
        case ZR_DT_HOUR: return 4;
        case ZR_DT_MINUTE: return 5;
        case ZR_DT_SECOND: return 6;
        default: return -1;
    }
}

// A null pointer sorts before any value and equals another null. The bytes compare as unsigned,
// first byte first, and the result is reduced to -1, 0 or 1.
int cmp_bytes_(const uint8_t* a, const uint8_t* b, size_t n) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
    const int c = std::memcmp(a, b, n);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// The value is 64 bits wide so that callers can pass a computed one before narrowing it.
void zr_dt_check_validity_of_unit(int field, int64_t value) {
    for (const unit_range& r : kRanges) {
        if (r.field != field) continue;
        if (value < r.lo || value > r.hi || (field == ZR_DT_YEAR && value == 0))
            raise_range(__func__, r.name, value, r.lo, r.hi);
        return;
    }
    ZR_ASSERT(false);
}

int32_t zr_date_get_field(const zr_date_t* date, int field) {
    ZR_ASSERT(date != NULL);
    if (field == ZR_DT_YEAR) return year_of(date->bytes);
    const int at = date_byte_of_(field);
    if (at < 0) raise(__func__, ERROR_DT_INVALID_UNIT);
    return date->bytes[at];
}

// A value refused by check leaves the date untouched, while validate looks at the whole date after
// the write, so a failure there leaves the new value stored. Without check the value is cut to its
// low byte: a day of 300 becomes 44.
void zr_date_set_field(zr_date_t* date, int field, int32_t value, bool check, bool validate) {
    ZR_ASSERT(date != NULL);
    const int at = date_byte_of_(field);
    if (field != ZR_DT_YEAR && at < 0) raise(__func__, ERROR_DT_INVALID_UNIT);
    if (check) zr_dt_check_validity_of_unit(field, value);
    if (field == ZR_DT_YEAR) {
        set_year(date->bytes, value);
    } else {
        date->bytes[at] = static_cast<uint8_t>(value);
    }
    if (validate) zr_date_is_valid(date);
}

// Raises on the first bad field and returns nothing. It can also change the date: 1582-10-10
// passes and becomes 1582-10-15.
void zr_date_is_valid(zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    uint8_t* b = date->bytes;
    const int32_t year = year_of(b);
    zr_dt_check_validity_of_unit(ZR_DT_YEAR, year);
    zr_dt_check_validity_of_unit(ZR_DT_MONTH, b[2]);
    // The month has passed its check by now, which the table lookup needs.
    const int last = days_in_month(year, b[2]);
    // The general limit of 31 is not enough here: 1900-02-29 fails against 1..28.
    if (b[3] < 1 || b[3] > last) raise_range(__func__, "day", b[3], 1, last);
    zr_dt_check_validity_of_unit(ZR_DT_HOUR, b[4]);
    zr_dt_check_validity_of_unit(ZR_DT_MINUTE, b[5]);
    zr_dt_check_validity_of_unit(ZR_DT_SECOND, b[6]);
    // The days the Gregorian reform skipped.
    if (year == 1582 && b[2] == 10 && b[3] >= 5 && b[3] <= 14) b[3] = 15;
}

int32_t zr_time_get_field(const zr_time_t* time, int field) {
    ZR_ASSERT(time != NULL);
    const uint8_t* b = time->bytes;
    switch (field) {
        case ZR_DT_HOUR: return b[0];
        case ZR_DT_MINUTE: return b[1];
        case ZR_DT_SECOND: return b[2];
        // The fraction is stored with its highest byte first, so 500 is held as 0, 0, 1, 244.
        case ZR_DT_NSEC:
            return static_cast<int32_t>(uint32_t{b[4]} << 24 | uint32_t{b[5]} << 16 |
                                        uint32_t{b[6]} << 8 | b[7]);
        default: raise(__func__, ERROR_DT_INVALID_UNIT);
    }
}

void zr_time_set_field(zr_time_t* time, int field, int32_t value, bool check, bool validate) {
    ZR_ASSERT(time != NULL);
    uint8_t* b = time->bytes;
    // Units that only DATE has must stop here: the month would otherwise give index 2 - 4 = -2
    // below.
    if (field != ZR_DT_HOUR && field != ZR_DT_MINUTE && field != ZR_DT_SECOND && field != ZR_DT_NSEC)
        raise(__func__, ERROR_DT_INVALID_UNIT);
    if (check) zr_dt_check_validity_of_unit(field, value);
    if (field == ZR_DT_NSEC) {
        const auto v = static_cast<uint32_t>(value);
        b[4] = static_cast<uint8_t>(v >> 24);
        b[5] = static_cast<uint8_t>(v >> 16);
        b[6] = static_cast<uint8_t>(v >> 8);
        b[7] = static_cast<uint8_t>(v);
    } else {
        b[date_byte_of_(field) - 4] = static_cast<uint8_t>(value);
    }
    if (validate) zr_time_is_valid(time);
}

void zr_time_is_valid(const zr_time_t* time) {
    ZR_ASSERT(time != NULL);
    zr_dt_check_validity_of_unit(ZR_DT_HOUR, time->bytes[0]);
    zr_dt_check_validity_of_unit(ZR_DT_MINUTE, time->bytes[1]);
    zr_dt_check_validity_of_unit(ZR_DT_SECOND, time->bytes[2]);
}

void zr_date_copy(zr_date_t* dst, const zr_date_t* src) {
    ZR_ASSERT(dst != NULL);
    ZR_ASSERT(src != NULL);
    std::memmove(dst, src, sizeof *dst);
}

// Only 7 bytes count: byte 7 can hold a weekday, which must not make equal dates differ.
int zr_date_cmp(const zr_date_t* date1, const zr_date_t* date2) {
    return cmp_bytes_(date1 ? date1->bytes : nullptr, date2 ? date2->bytes : nullptr, 7);
}

// All 8 bytes count, including the unused byte 3, so equal times compare equal only if that byte
// matches; the builders zero it.
int zr_time_cmp(const zr_time_t* time1, const zr_time_t* time2) {
    return cmp_bytes_(time1 ? time1->bytes : nullptr, time2 ? time2->bytes : nullptr, 8);
}

// Zeroed bytes alone would not be a valid date, as month and day start at 1; the result is
// 2000-01-01 00:00:00.
void zr_date_init(zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    std::memset(date, 0, sizeof *date);
    set_year(date->bytes, 2000);
    date->bytes[2] = 1;
    date->bytes[3] = 1;
}

// Only the last call validates the whole date, because until then some bytes may still hold old
// contents. If a field is refused, those before it are already written.
void zr_date_from_ymdhms(zr_date_t* date, int32_t year, int32_t month, int32_t day, int32_t hour,
                         int32_t minute, int32_t second) {
    ZR_ASSERT(date != NULL);
    date->bytes[7] = 0;
    zr_date_set_field(date, ZR_DT_YEAR, year, true, false);
    zr_date_set_field(date, ZR_DT_MONTH, month, true, false);
    zr_date_set_field(date, ZR_DT_DAY, day, true, false);
    zr_date_set_field(date, ZR_DT_HOUR, hour, true, false);
    zr_date_set_field(date, ZR_DT_MINUTE, minute, true, false);
    zr_date_set_field(date, ZR_DT_SECOND, second, true, true);
}

void zr_time_init(zr_time_t* time) {
    ZR_ASSERT(time != NULL);
    std::memset(time, 0, sizeof *time);
}

void zr_time_from_hmsn(zr_time_t* time, int32_t hour, int32_t minute, int32_t second,
                       int32_t nsec) {
    ZR_ASSERT(time != NULL);
    // The field setter never writes this byte, yet zr_time_cmp compares it.
    time->bytes[3] = 0;
    zr_time_set_field(time, ZR_DT_HOUR, hour, true, false);
    zr_time_set_field(time, ZR_DT_MINUTE, minute, true, false);
    zr_time_set_field(time, ZR_DT_SECOND, second, true, false);
    zr_time_set_field(time, ZR_DT_NSEC, nsec, true, true);
}

void zr_time_from_date(zr_time_t* time, const zr_date_t* date) {
    ZR_ASSERT(time != NULL);
    ZR_ASSERT(date != NULL);
    std::memset(time, 0, sizeof *time);
    // Hour, minute and second are adjacent and in the same order in both types; the fraction stays
    // zero.
    std::memcpy(time->bytes, date->bytes + 4, 3);
}
