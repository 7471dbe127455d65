/*
 * TIMESTAMP arithmetic: nanoseconds and intervals added with carries,
 * differences as intervals, and the cut of the fraction to a precision.
 * Each operation works on a copy and publishes it once every step succeeded.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datetime_internal.h"
#include "interval_internal.h"
#include "timestamp_internal.h"

using namespace timestamp_internal;
using datetime_internal::kNsPerSec;
using datetime_internal::kSecPerDay;

namespace {

// Shared by TIMESTAMP and WITH TIME ZONE values, as both start with the same bytes. Whole seconds
// go in first, then the fraction, which may borrow: 10:00:00.2 less 1.5 seconds becomes
// 09:59:59.2, then 09:59:58.7.
void add_dts_(uint8_t* bytes, const zr_itv_dts_t* dts, int sign) {
    ZR_ASSERT(dts != NULL);
    zr_timestamp_t v;
    std::memcpy(v.bytes, bytes, ZR_TIMESTAMP_SIZE);
    zr_date_add_field(date_view(v.bytes), ZR_DT_SECOND, sign * zr_itv_dts_get_total_sec(dts));
    zr_timestamp_add_nsec(&v, sign * int64_t{zr_itv_dts_get_field(dts, ZR_ITV_FIELD_NSEC)});
    std::memcpy(bytes, v.bytes, ZR_TIMESTAMP_SIZE);
}

void tz_add_months_(zr_ts_tz_t* ts_tz, int64_t months) {
    zr_ts_tz_t v = *ts_tz;
    zr_date_add_month(date_view(v.bytes), months, true);
    // The months were added to the UTC date, and the new instant may fall where the zone has
    // another offset, so the stored zone is matched to it again.
    timezone_fix_offset(zone_of(&v), date_view(v.bytes));
    *ts_tz = v;
}

void tz_add_dts_(zr_ts_tz_t* ts_tz, const zr_itv_dts_t* dts, int sign) {
    zr_ts_tz_t v = *ts_tz;
    // Works on the UTC bytes, so a day-to-second interval is elapsed time: 24 hours stay 24 hours
    // even if the zone's offset changes in between.
    add_dts_(v.bytes, dts, sign);
    timezone_fix_offset(zone_of(&v), date_view(v.bytes));
    *ts_tz = v;
}

int32_t seconds_of_day_(const uint8_t* b) { return b[4] * 3600 + b[5] * 60 + b[6]; }

// The count cut to `precision` fraction digits of nine.
int32_t trimmed_(int32_t nsec, int precision, const char* fn) {
    if (precision < 0 || precision > 9) interval_internal::raise(fn, ERROR_DT_INVALID_FRACTION_FMT);
    if (nsec < 0) datetime_internal::raise_range(fn, "fractional second", nsec, 0, 999999999);
    // The unit is 10^(9 - precision). Precision 3 gives 1000000 and cuts 123456789 to 123000000;
    // precision 9 gives 1 and changes nothing; precision 0 gives 10^9, which still fits 32 bits.
    // Digits are cut, not rounded, so nothing carries into the seconds.
    int32_t unit = 1;
    for (int i = precision; i < 9; ++i) unit *= 10;
    return nsec - nsec % unit;
}

}  // namespace

void zr_timestamp_add_nsec(zr_timestamp_t* ts, int64_t nsec) {
    ZR_ASSERT(ts != NULL);
    if (nsec == 0) return;
    zr_timestamp_t v = *ts;
    // 128 bits, so that adding the present fraction to an nsec near the 64-bit limits cannot
    // overflow.
    const __int128 x = __int128{zr_time_get_field(time_view(v.bytes), ZR_DT_NSEC)} + nsec;
    __int128 carry = x / kNsPerSec;
    // C++ division truncates towards zero; this makes it a floor, so the new fraction is never
    // negative. With fraction 200 and nsec -500, x is -300, the carry goes from 0 to -1, and the
    // fraction becomes 999999700 with one second borrowed.
    if (x % kNsPerSec < 0) --carry;
    zr_time_set_field(time_view(v.bytes), ZR_DT_NSEC, static_cast<int32_t>(x - carry * kNsPerSec), false, false);
    // Adding the carry as seconds through the DATE part lets it run on into minutes, hours and
    // days.
    if (carry != 0) zr_date_add_field(date_view(v.bytes), ZR_DT_SECOND, static_cast<int64_t>(carry));
    *ts = v;
}

void zr_timestamp_add_dts(zr_timestamp_t* ts, const zr_itv_dts_t* dts) {
    ZR_ASSERT(ts != NULL);
    add_dts_(ts->bytes, dts, 1);
}

void zr_timestamp_sub_dts(zr_timestamp_t* ts, const zr_itv_dts_t* dts) {
    ZR_ASSERT(ts != NULL);
    add_dts_(ts->bytes, dts, -1);
}

void zr_ts_tz_add_ytm(zr_ts_tz_t* ts_tz, const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ts_tz != NULL);
    ZR_ASSERT(ytm != NULL);
    tz_add_months_(ts_tz, zr_itv_ytm_get_total_month(ytm));
}

void zr_ts_tz_sub_ytm(zr_ts_tz_t* ts_tz, const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ts_tz != NULL);
    ZR_ASSERT(ytm != NULL);
    tz_add_months_(ts_tz, -zr_itv_ytm_get_total_month(ytm));
}

void zr_ts_tz_add_dts(zr_ts_tz_t* ts_tz, const zr_itv_dts_t* dts) {
    ZR_ASSERT(ts_tz != NULL);
    tz_add_dts_(ts_tz, dts, 1);
}

void zr_ts_tz_sub_dts(zr_ts_tz_t* ts_tz, const zr_itv_dts_t* dts) {
    ZR_ASSERT(ts_tz != NULL);
    tz_add_dts_(ts_tz, dts, -1);
}

// Gives the difference in months, rounded by days and time of day. It is worked out from the later
// value to the earlier one, and the sign is put back at the end, so swapping the arguments only
// negates the result.
void zr_timestamp_diff_ytm(zr_itv_ytm_t* result, const zr_timestamp_t* ts1, const zr_timestamp_t* ts2) {
    ZR_ASSERT(result != NULL);
    ZR_ASSERT(ts1 != NULL);
    ZR_ASSERT(ts2 != NULL);
    const bool swapped = zr_timestamp_cmp(ts1, ts2) < 0;
    const uint8_t* later = swapped ? ts2->bytes : ts1->bytes;
    const uint8_t* earlier = swapped ? ts1->bytes : ts2->bytes;
    const int c = zr_time_cmp(time_view(later), time_view(earlier));
    const int ld = later[3] + (c == -1 ? 1 : 0);
    const int ed = earlier[3];
    const int64_t total = (int64_t{datetime_internal::year_of(later)} - datetime_internal::year_of(earlier)) * 12 +
                          later[2] - earlier[2];
    int64_t months = total;
    if (ld >= ed) {
        // Rounds up from a gap of 15 days: 10 January to 25 March at the same time is 3 months, to
        // 24 March 2. An earlier clock time has already added one to ld, so the c test keeps the
        // limit at 15 calendar days.
        if (ld - ed > 15 || (ld - ed == 15 && c != -1)) ++months;
    } else {
        --months;
        const int h = ed - 15;
        // Undoes the month just taken off when the shortfall is small. From 20 January 08:00, h is
        // 5: 5 March 09:00 gives 2 months, 4 March 09:00 gives 1. For ed up to 16, h is at most 1,
        // which no day falls below.
        if (ed <= 16 || (c == 1 && ld >= h) || (c == -1 && ld > h)) ++months;
    }
    // One sign through the total, so a negated 12 months stays a valid field.
    zr_itv_ytm_init(result);
    zr_itv_ytm_set_total_month(result, swapped ? -months : months);
}

void zr_timestamp_diff_dts(zr_itv_dts_t* result, const zr_timestamp_t* ts1, const zr_timestamp_t* ts2) {
    ZR_ASSERT(result != NULL);
    ZR_ASSERT(ts1 != NULL);
    ZR_ASSERT(ts2 != NULL);
    zr_itv_dts_t v;
    zr_itv_dts_set_field(&v, ZR_ITV_FIELD_DAY, 0);
    zr_itv_dts_set_field(&v, ZR_ITV_FIELD_SECOND, 0);
    zr_itv_dts_set_field(&v, ZR_ITV_FIELD_NSEC, 0);
    const double days = static_cast<double>(zr_date_get_julian_day(date_view(ts1->bytes))) -
                        zr_date_get_julian_day(date_view(ts2->bytes));
    // The two times of day may differ the other way from the days; the sum settles it. From 1
    // March 23:59:50 to 2 March 00:00:10 it is 10 - 86390 + 86400 = 20 seconds.
    zr_itv_dts_set_total_sec(&v, seconds_of_day_(ts1->bytes) - seconds_of_day_(ts2->bytes) + days * kSecPerDay);
    // The fraction difference may have the opposite sign to the seconds, so it is added to the
    // finished total rather than stored as a field.
    zr_itv_dts_add_nsec(&v, static_cast<double>(zr_time_get_field(time_view(ts1->bytes), ZR_DT_NSEC)) -
                                zr_time_get_field(time_view(ts2->bytes), ZR_DT_NSEC));
    *result = v;
}

void zr_time_trim_fsec(zr_time_t* time, int precision) {
    ZR_ASSERT(time != NULL);
    const int32_t nsec = trimmed_(zr_time_get_field(time, ZR_DT_NSEC), precision, __func__);
    // Stored without checks: cutting digits can only lower a fraction, and trimmed_ has refused a
    // negative one.
    zr_time_set_field(time, ZR_DT_NSEC, nsec, false, false);
}

void zr_timestamp_trim_fsec(zr_timestamp_t* ts, int precision) {
    ZR_ASSERT(ts != NULL);
    zr_time_trim_fsec(time_view(ts->bytes), precision);
}
