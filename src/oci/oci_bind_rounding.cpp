/*
 * Half-up rounding of bound datetimes and intervals (oci_bind_rounding.h).
 */
#include "oci_bind_rounding.h"

#include "oci/oci_fetchable.h"

namespace oci {

namespace {

constexpr ub4 kNanosPerSecond_ = 1000000000;

// The nanoseconds `nanos` rounds half up to at `digits` fraction digits;
// kNanosPerSecond_ when it carries into the next second.
ub4 round_nanos_(ub4 nanos, int digits) {
    if (digits >= 9) return nanos;
    ub4 unit = 1;
    for (int i = digits; i < 9; ++i) unit *= 10;
    return (nanos + unit / 2) / unit * unit;
}

// Carries a whole second into `second`, `minute` and `hour`: true when the
// hour reaches 24.
bool carry_second_(int& hour, int& minute, int& second) {
    if (++second < 60) return false;
    second = 0;
    if (++minute < 60) return false;
    minute = 0;
    return ++hour == 24;
}

}  // namespace

Rounding datetime_round(DateTime& v, int digits) {
    const ub4 nanos = round_nanos_(v.nanos, digits);
    if (nanos < kNanosPerSecond_) {
        v.nanos = nanos;
        return Rounding::kept;
    }
    v.nanos = 0;
    if (!carry_second_(v.hour, v.minute, v.second)) return Rounding::kept;
    v.hour = 0;
    // The next day. The library's calendar has 29 February of a year leap
    // only in the Julian calendar, where the database's goes on to 1 March.
    if (julian_only_leap_day(v.year, v.month, v.day + 1)) {
        ++v.day;
        return Rounding::unheld_day;
    }
    if (++v.day > datetime_days_in_month(v.year, v.month)) {
        v.day = 1;
        if (++v.month > 12) {
            v.month = 1;
            v.year = v.year == -1 ? 1 : v.year + 1;   // there is no year 0
        }
    }
    if (in_skipped_days(v.year, v.month, v.day)) return Rounding::unheld_day;
    return v.year > last_year() ? Rounding::past_last_year : Rounding::kept;
}

void interval_round(Interval& v, int digits) {
    const ub4 nanos = round_nanos_(v.nanos, digits);
    if (nanos < kNanosPerSecond_) {
        v.nanos = nanos;
        return;
    }
    v.nanos = 0;
    carry_second_(v.hours, v.minutes, v.seconds);
}

}  // namespace oci
