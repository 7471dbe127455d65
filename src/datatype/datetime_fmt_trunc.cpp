/*
 * TRUNC and ROUND of a DATE to the unit one format element names. The date
 * is worked on a copy and published when the unit's rule succeeded.
 *
 * Century units: a year that is a multiple of 100 belongs to the century it
 * ends (as the CC element counts it), so TRUNC never moves a date forward:
 * 2000 and 1950 both truncate to 1901-01-01.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "common/text/zr_str_util.h"
#include "datetime_fmt_internal.h"
#include "datetime_internal.h"

using datetime_internal::year_of;

namespace {

void set_ymd_(zr_date_t* d, int32_t y, int32_t m, int32_t day) {
    if (y == 0) y = 1;
    zr_date_from_ymdhms(d, y, m, day, 0, 0, 0);
}

void move_days_(zr_date_t* d, int32_t days) {
    zr_date_from_julian_day(d, zr_date_get_julian_day(d) + days);
}

// Monday that starts week 1 of the ISO year y.
void iso_year_start_(zr_date_t* d, int32_t y) {
    set_ymd_(d, y, 1, 4);
    move_days_(d, -dt_fmt_weekday(d));
}

int32_t iso_year_of_(const zr_date_t* d) {
    zr_date_t thursday = *d;
    move_days_(&thursday, 3 - dt_fmt_weekday(d));
    return year_of(thursday.bytes);
}

void century_(zr_date_t* d, int32_t y, bool trunc) {
    // First year of the century holding y (years ending in 00 close theirs).
    const int32_t c = y > 0 ? (y - 1) / 100 * 100 + 1 : -((-y + 99) / 100 * 100) + 1;
    const int32_t into = y - c;  // 0..99
    set_ymd_(d, trunc || into < 50 ? c : c + 100, 1, 1);
}

void quarter_round_(zr_date_t* d, int32_t y, int32_t m, int32_t day) {
    // Months past the middle of a quarter go to the next one.
    const int32_t q_first = (m - 1) / 3 * 3 + 1;
    const bool late = m - q_first == 2 || (m - q_first == 1 && day >= 16);
    int32_t target = late ? q_first + 3 : q_first;
    if (target > 12) {
        target = 1;
        ++y;
    }
    set_ymd_(d, y, target, 1);
}

}  // namespace

void dt_fmt_trunc_or_round(zr_date_t* date, const char* unit, int32_t unit_len, bool trunc) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(unit != NULL);
    char upper[256];
    const int32_t n = unit_len < static_cast<int32_t>(sizeof upper) ? unit_len : static_cast<int32_t>(sizeof upper);
    str_copy_upper(upper, unit, n);
    const int32_t id = dt_fmt_match_element(upper, n);
    if (id < 0) dt_fmt_raise(__func__, ERROR_DT_INVALID_FORMAT_TOKEN);
    const int32_t elem_len = static_cast<int32_t>(dt_fmt_elems[id].len);
    for (int32_t i = elem_len; i < unit_len; ++i) {
        // A longer word (MONTHS) is no unit; only blanks may follow one.
        if (!is_fmt_delimiter(static_cast<uint8_t>(unit[i]))) {
            const bool letter = (unit[i] >= 'A' && unit[i] <= 'Z') || (unit[i] >= 'a' && unit[i] <= 'z');
            if (letter || i == elem_len) dt_fmt_raise(__func__, ERROR_DT_INVALID_FORMAT_TOKEN);
            dt_fmt_raise(__func__, trunc ? ERROR_DT_TOO_MANY_TRUNC_FMT : ERROR_DT_TOO_MANY_ROUND_FMT);
        }
    }
    zr_date_t r = *date;
    const int32_t y = year_of(r.bytes), m = r.bytes[2], d = r.bytes[3];
    const int32_t h = r.bytes[4], mi = r.bytes[5], s = r.bytes[6];
    switch (id) {
        case DT_CC: case DT_SCC: century_(&r, y, trunc); break;
        case DT_IYYY: case DT_IYY: case DT_IY: case DT_I: {
            const int32_t iy = iso_year_of_(date);
            iso_year_start_(&r, !trunc && m >= 7 ? iy + 1 : iy);
            break;
        }
        case DT_YEAR: case DT_SYEAR: case DT_SYYYY: case DT_YYYY: case DT_YYY: case DT_YY: case DT_Y:
            set_ymd_(&r, !trunc && m >= 7 ? y + 1 : y, 1, 1);
            break;
        case DT_MM: case DT_MON: case DT_MONTH: case DT_RM:
            if (!trunc && d >= 16) set_ymd_(&r, m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1);
            else set_ymd_(&r, y, m, 1);
            break;
        case DT_Q:
            if (trunc) set_ymd_(&r, y, (m - 1) / 3 * 3 + 1, 1);
            else quarter_round_(&r, y, m, d);
            break;
        case DT_WW: case DT_W: {
            zr_date_t first = r;
            set_ymd_(&first, y, id == DT_WW ? 1 : m, 1);
            set_ymd_(&r, y, m, d);
            const int32_t past = (zr_date_get_julian_day(&r) - zr_date_get_julian_day(&first)) % 7;
            move_days_(&r, !trunc && past >= 4 ? 7 - past : -past);
            break;
        }
        case DT_IW: {
            const int32_t wd = dt_fmt_weekday(&r);
            set_ymd_(&r, y, m, d);
            move_days_(&r, !trunc && wd >= 4 ? 7 - wd : -wd);
            break;
        }
        case DT_D: case DT_DAY: case DT_DY: {
            const int32_t since_sunday = (dt_fmt_weekday(&r) + 1) % 7;  // 0 Sunday .. 6 Saturday
            const bool late = since_sunday > 3 || (since_sunday == 3 && h >= 12);
            set_ymd_(&r, y, m, d);
            move_days_(&r, !trunc && late ? 7 - since_sunday : -since_sunday);
            break;
        }
        case DT_DD: case DT_DDD: case DT_J:
            set_ymd_(&r, y, m, d);
            if (!trunc && h >= 12) move_days_(&r, 1);
            break;
        case DT_HH: case DT_HH12: case DT_HH24:
            r.bytes[5] = r.bytes[6] = 0;
            if (!trunc && mi >= 30) zr_date_add_field(&r, ZR_DT_HOUR, 1);
            break;
        case DT_MI:
            r.bytes[6] = 0;
            if (!trunc && s >= 30) zr_date_add_field(&r, ZR_DT_MINUTE, 1);
            break;
        default: dt_fmt_raise(__func__, ERROR_DT_INVALID_FORMAT_TOKEN);
    }
    std::memcpy(date, &r, sizeof r);
}
