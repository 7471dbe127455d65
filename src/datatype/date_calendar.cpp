/*
 * The calendar of DATE values: Julian day numbers both ways, day, field and
 * month arithmetic, month differences and the interval operations.
 *
 * The day-number formulas count years astronomically (the year before 1 is
 * their year 0), while DATE has no year 0: a DATE year before 1 goes into
 * them as its astronomical count and comes out of them the same way, so the
 * days run on from -1-12-31 to 1-01-01, and the Julian calendar's leap years
 * before 1 are those the formulas count (datetime_internal.h). Month
 * arithmetic and month differences count years the same way.
 */
#include <cmath>
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datetime_internal.h"
#include "interval_internal.h"

using namespace datetime_internal;
using interval_internal::raise;

namespace {

// Adds `amount` to the byte at `at` modulo `modulus` and returns the carry.
int64_t add_with_carry_(uint8_t* b, int at, __int128 amount, int modulus) {
    const __int128 v = b[at] + amount;
    __int128 carry = v / modulus;
    if (v % modulus < 0) --carry;
    b[at] = static_cast<uint8_t>(v - carry * modulus);
    // A carry that large leaves the day range whatever it is held to.
    constexpr int64_t kLimit = int64_t{1} << 53;
    return carry > kLimit ? kLimit : carry < -kLimit ? -kLimit : static_cast<int64_t>(carry);
}

}  // namespace

int32_t zr_date_get_julian_day(const zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    int32_t y = astronomical_year(year_of(date->bytes));
    int32_t m = date->bytes[2];
    int32_t d = date->bytes[3];
    const bool julian = y < 1582 || (y == 1582 && (m < 10 || (m == 10 && d < 5)));
    if (!julian && y == 1582 && m == 10 && d >= 5 && d <= 14) d = 15;
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    const int32_t base = static_cast<int32_t>(365.25 * (y + 4716)) +
                         static_cast<int32_t>(30.6001 * (m + 1)) + d - 1524;
    if (julian) return base;
    const int32_t a = y / 100;
    return base + 2 - a + a / 4;
}

void zr_date_from_julian_day(zr_date_t* date, int32_t day) {
    ZR_ASSERT(date != NULL);
    if (day < 0 || day > ZR_JULIAN_DAY_MAX) raise_range(__func__, "julian year", day, 0, ZR_JULIAN_DAY_MAX);
    double j = day;
    if (day >= ZR_JULIAN_DAY_GREGORIAN) {
        const auto alpha = static_cast<int32_t>((j - 1867216 - 0.25) / 36524.25);
        j = j + 1 + alpha - static_cast<int32_t>(alpha / 4);
    }
    const double b = j + 1524;
    const auto c = static_cast<int32_t>((b - 2439870 - 122.1) / 365.25 + 6680);
    const auto d = static_cast<int32_t>(365.25 * c);
    const auto e = static_cast<int32_t>((b - d) / 30.6001);
    const int32_t month = e - 1 < 13 ? e - 1 : e - 13;
    const auto dom = static_cast<int32_t>(b - d - static_cast<int32_t>(30.6001 * e));
    const auto year = static_cast<int32_t>(year_of_astronomical(c - 4715 - (month > 2 ? 1 : 0)));
    set_year(date->bytes, year);
    date->bytes[2] = static_cast<uint8_t>(month);
    date->bytes[3] = static_cast<uint8_t>(dom);
}

double zr_date_to_day_number(const zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    const uint8_t* b = date->bytes;
    return zr_date_get_julian_day(date) + b[4] / 24.0 + b[5] / 1440.0 + b[6] / 86400.0;
}

double zr_date_to_seconds(const zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    const uint8_t* b = date->bytes;
    return static_cast<double>(zr_date_get_julian_day(date)) * kSecPerDay + b[4] * 3600.0 +
           b[5] * 60.0 + b[6];
}

double zr_date_diff_days(const zr_date_t* date1, const zr_date_t* date2) {
    ZR_ASSERT(date1 != NULL);
    ZR_ASSERT(date2 != NULL);
    return zr_date_to_day_number(date1) - zr_date_to_day_number(date2);
}

double zr_date_months_between(const zr_date_t* date1, const zr_date_t* date2) {
    ZR_ASSERT(date1 != NULL);
    ZR_ASSERT(date2 != NULL);
    const uint8_t* a = date1->bytes;
    const uint8_t* b = date2->bytes;
    const int32_t y1 = year_of(a), y2 = year_of(b);
    const double months = (astronomical_year(y1) - astronomical_year(y2)) * 12.0 + a[2] - b[2];
    const bool both_last = a[3] == days_in_month(y1, a[2]) && b[3] == days_in_month(y2, b[2]);
    if (both_last || a[3] == b[3]) return months;
    const float frac1 = a[3] + static_cast<float>(a[4] * 3600 + a[5] * 60 + a[6]) / 86400.0f;
    const float frac2 = b[3] + static_cast<float>(b[4] * 3600 + b[5] * 60 + b[6]) / 86400.0f;
    return months + (static_cast<double>(frac1) - static_cast<double>(frac2)) / 31.0;
}

void zr_date_add_days(zr_date_t* date, double days) {
    ZR_ASSERT(date != NULL);
    if (days == 0) return;
    const int32_t today = zr_date_get_julian_day(date);
    const double whole = std::floor(days);
    // Checked as a double: converting a value beyond int's range is undefined.
    const double target = today + whole;
    if (!(target >= 0 && target <= ZR_JULIAN_DAY_MAX)) {
        const double shown = std::isnan(target) ? 0 : std::fmax(std::fmin(target, 1e18), -1e18);
        raise_range(__func__, "julian year", static_cast<int64_t>(shown), 0, ZR_JULIAN_DAY_MAX);
    }
    // Worked on a copy, so a carry past the last day leaves the date as it was.
    zr_date_t sum;
    std::memcpy(&sum, date, sizeof sum);
    zr_date_from_julian_day(&sum, today + static_cast<int32_t>(whole));
    const double frac = days - whole;
    if (frac > 0) {
        const auto hours = static_cast<int32_t>(frac * 24);
        const double r = (frac * 24 - hours) * 60;
        const auto minutes = static_cast<int32_t>(r);
        const auto seconds = static_cast<int32_t>((r - minutes) * 60 + 0.5);
        zr_date_add_field(&sum, ZR_DT_SECOND, seconds);
        zr_date_add_field(&sum, ZR_DT_MINUTE, minutes);
        zr_date_add_field(&sum, ZR_DT_HOUR, hours);
    }
    std::memcpy(date, &sum, sizeof sum);
}

void zr_date_add_field(zr_date_t* date, int field, int64_t amount) {
    ZR_ASSERT(date != NULL);
    int at;
    switch (field) {
        case ZR_DT_DAY: at = 3; break;
        case ZR_DT_HOUR: at = 4; break;
        case ZR_DT_MINUTE: at = 5; break;
        case ZR_DT_SECOND: at = 6; break;
        default: raise(__func__, ERROR_DT_INVALID_UNIT);
    }
    if (amount == 0) return;
    // Worked on a copy, so a carry out of the day range leaves the date as it was.
    zr_date_t sum = *date;
    int64_t carry = amount;
    // Second into minute, minute into hour, hour into day.
    for (; at > 3 && carry != 0; --at) carry = add_with_carry_(sum.bytes, at, carry, at == 4 ? 24 : 60);
    if (carry != 0) zr_date_add_days(&sum, static_cast<double>(carry));
    std::memcpy(date, &sum, sizeof sum);
}

void zr_date_add_month(zr_date_t* date, int64_t months, bool strict) {
    ZR_ASSERT(date != NULL);
    if (months == 0) return;
    // Worked on a copy: a strict failure must not leave a day its month lacks.
    zr_date_t sum;
    std::memcpy(&sum, date, sizeof sum);
    uint8_t* b = sum.bytes;
    const int32_t y = year_of(b);
    const int d = b[3];
    const int old_last = days_in_month(y, b[2]);
    const __int128 t = b[2] + static_cast<__int128>(months);
    __int128 q = t / 12;
    if (t < 0) --q;
    __int128 r = t - 12 * q;
    if (r == 0) {
        --q;
        r = 12;
    }
    // Held to a range that still fails the year's check when it is that far off.
    const __int128 count = astronomical_year(y) + q;
    const int64_t held =
        count > 99999 ? 99999 : count < -99999 ? -99999 : year_of_astronomical(static_cast<int64_t>(count));
    zr_dt_check_validity_of_unit(ZR_DT_YEAR, held);
    zr_date_set_field(&sum, ZR_DT_YEAR, static_cast<int32_t>(held), false, false);
    zr_date_set_field(&sum, ZR_DT_MONTH, static_cast<int32_t>(r), true, false);
    const int new_last = days_in_month(year_of(b), b[2]);
    if (d > new_last || d == old_last) {
        if (strict && d > new_last) raise(__func__, ERROR_DT_INVALID_DATE);
        zr_date_set_field(&sum, ZR_DT_DAY, new_last, true, true);
    }
    std::memcpy(date, &sum, sizeof sum);
}

void zr_date_last_day(const zr_date_t* date, zr_date_t* result) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(result != NULL);
    if (result != date) zr_date_copy(result, date);
    const uint8_t* b = result->bytes;
    zr_date_set_field(result, ZR_DT_DAY, days_in_month(year_of(b), b[2]), true, true);
}

void zr_date_add_ytm(zr_date_t* date, const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ytm != NULL);
    zr_date_add_month(date, zr_itv_ytm_get_total_month(ytm), true);
}

void zr_date_sub_ytm(zr_date_t* date, const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ytm != NULL);
    zr_date_add_month(date, -zr_itv_ytm_get_total_month(ytm), true);
}

void zr_date_add_ytm_nocheck(zr_date_t* date, const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ytm != NULL);
    zr_date_add_month(date, zr_itv_ytm_get_total_month(ytm), false);
}

void zr_date_sub_ytm_nocheck(zr_date_t* date, const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ytm != NULL);
    zr_date_add_month(date, -zr_itv_ytm_get_total_month(ytm), false);
}

void zr_date_add_dts(zr_date_t* date, const zr_itv_dts_t* dts) {
    ZR_ASSERT(dts != NULL);
    zr_date_add_field(date, ZR_DT_SECOND, zr_itv_dts_get_total_sec(dts));
}

void zr_date_sub_dts(zr_date_t* date, const zr_itv_dts_t* dts) {
    ZR_ASSERT(dts != NULL);
    zr_date_add_field(date, ZR_DT_SECOND, -zr_itv_dts_get_total_sec(dts));
}
