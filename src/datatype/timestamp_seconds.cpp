/*
 * TIMESTAMP values as seconds since 00:00:00 of day 0 (-4713-01-01), as a
 * double or a NUMBER, and back. Day numbers are read back through the
 * calendar's own conversion, so a count round-trips before 1582 too.
 */
#include <cmath>
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "datatype/number_text.h"
#include "datetime_internal.h"
#include "timestamp_internal.h"

using namespace timestamp_internal;
using datetime_internal::kSecPerDay;

namespace {

// Exclusive upper bound: the first second after the last supported day. Adding 1.0 first makes the
// whole product a double, so it cannot overflow an integer.
constexpr double kSecondsEnd = (ZR_JULIAN_DAY_MAX + 1.0) * kSecPerDay;

// The timestamp of whole seconds `s` since day 0 and nanoseconds `nsec`;
// fields range-checked, not validated.
zr_timestamp_t from_count_(int64_t s, int32_t nsec) {
    // `s` must be at least 0 and below kSecondsEnd, or the day and the remainders leave their
    // ranges. For s = 90061 the day is 1 and 3661 seconds remain, which gives 01:01:01.
    zr_timestamp_t v;
    zr_timestamp_init(&v);
    zr_date_from_julian_day(date_view(v.bytes), static_cast<int32_t>(s / kSecPerDay));
    zr_timestamp_set_field(&v, ZR_DT_HOUR, static_cast<int32_t>(s % kSecPerDay / 3600), true, false);
    zr_timestamp_set_field(&v, ZR_DT_MINUTE, static_cast<int32_t>(s % 3600 / 60), true, false);
    zr_timestamp_set_field(&v, ZR_DT_SECOND, static_cast<int32_t>(s % 60), true, false);
    zr_timestamp_set_field(&v, ZR_DT_NSEC, nsec, true, false);
    return v;
}

[[noreturn]] void raise_days_(const char* fn, double seconds) {
    // NaN is reported as day 0; fmin would otherwise turn it into 1e18. The clamp keeps the cast
    // to int64_t defined for huge and infinite counts.
    const double day = std::isnan(seconds) ? 0 : std::fmax(std::fmin(seconds / kSecPerDay, 1e18), -1e18);
    datetime_internal::raise_range(fn, "julian year", static_cast<int64_t>(day), 0, ZR_JULIAN_DAY_MAX);
}

zr_timestamp_t from_seconds_(double seconds) {
    // Checked as a double: converting a value beyond the integer's range is undefined.
    if (!(seconds >= 0 && seconds < kSecondsEnd)) raise_days_("zr_timestamp_from_seconds", seconds);
    // The count is not negative here, so truncation is the floor: 1.5 splits into s = 1 and nsec =
    // 500000000.
    const auto s = static_cast<int64_t>(seconds);
    // A present-day count is near 2.1e11, where neighbouring doubles lie about 30 microseconds
    // apart, so the lower nanosecond digits carry no information.
    const auto nsec = static_cast<int32_t>((seconds - static_cast<double>(s)) * 1e9);
    // Nanoseconds are held at the field's top value instead of being carried into the next second.
    return from_count_(s, nsec > 999999999 ? 999999999 : nsec);
}

zr_timestamp_t from_number_(const number_t* seconds) {
    ZR_ASSERT(seconds != NULL);
    double approx = 0;
    number_to_double(seconds, &approx);
    // The double serves the bounds test and the error report; the value itself comes from the
    // NUMBER. Counts between -1 and 0 pass here, and a negative nanosecond remainder is left to
    // the field range check in from_count_.
    if (!(approx > -1 && approx < kSecondsEnd)) raise_days_("zr_timestamp_from_number", approx);
    int64_t s = 0;
    number_to_int64(seconds, &s);
    // Splitting in NUMBER arithmetic keeps digits that `approx` has lost: 1.5 leaves 0.5, which
    // scales to 500000000.
    number_t whole, frac = *seconds, scale;
    number_from_int64(&whole, s);
    number_sub(&frac, &whole);
    number_from_int64(&scale, 1000000000);
    number_mul(&frac, &scale);
    int32_t nsec = 0;
    number_to_int32(&frac, &nsec);
    return from_count_(s, nsec);
}

void to_number_(const zr_timestamp_t* ts, number_t* result) {
    ZR_ASSERT(result != NULL);
    number_t sum, nsec, scale;
    // The date view reaches down to whole seconds, a count small enough for a double to hold
    // exactly. The nanoseconds are added as a NUMBER, so they escape the rounding of
    // zr_timestamp_to_seconds.
    number_from_double(&sum, zr_date_to_seconds(date_view(ts->bytes)));
    number_from_int32(&nsec, zr_time_get_field(time_view(ts->bytes), ZR_DT_NSEC));
    number_from_double(&scale, 1e-9);
    number_mul(&nsec, &scale);
    number_add(&sum, &nsec);
    *result = sum;
}

}  // namespace

double zr_timestamp_to_seconds(const zr_timestamp_t* ts) {
    ZR_ASSERT(ts != NULL);
    // The sum is rounded to a double, so close timestamps can give the same result;
    // zr_timestamp_to_number keeps them apart.
    return zr_date_to_seconds(date_view(ts->bytes)) +
           zr_time_get_field(time_view(ts->bytes), ZR_DT_NSEC) * 1e-9;
}

void zr_timestamp_to_number(const zr_timestamp_t* ts, number_t* result) {
    ZR_ASSERT(ts != NULL);
    to_number_(ts, result);
}

void zr_timestamp_from_seconds(double seconds, zr_timestamp_t* ts) {
    ZR_ASSERT(ts != NULL);
    *ts = from_seconds_(seconds);
}

void zr_timestamp_from_number(const number_t* seconds, zr_timestamp_t* ts) {
    ZR_ASSERT(ts != NULL);
    *ts = from_number_(seconds);
}

double zr_ts_tz_to_seconds(const zr_ts_tz_t* ts_tz) {
    zr_timestamp_t local;
    // Counts the local time in the value's own zone, not UTC: one instant held at +09:00 gives
    // 32400 seconds more than at +00:00.
    zr_timestamp_from_ts_tz(&local, ts_tz);
    return zr_timestamp_to_seconds(&local);
}

void zr_ts_tz_to_number(const zr_ts_tz_t* ts_tz, number_t* result) {
    zr_timestamp_t local;
    zr_timestamp_from_ts_tz(&local, ts_tz);
    to_number_(&local, result);
}

void zr_ts_tz_from_seconds(double seconds, zr_ts_tz_t* ts_tz, const timezone_t* sess_tz) {
    // The count is taken as local time in the session zone, the inverse reading of
    // zr_ts_tz_to_seconds when the zones agree.
    const zr_timestamp_t local = from_seconds_(seconds);
    zr_ts_tz_from_timestamp(ts_tz, &local, sess_tz);
}

void zr_ts_tz_from_number(const number_t* seconds, zr_ts_tz_t* ts_tz, const timezone_t* sess_tz) {
    const zr_timestamp_t local = from_number_(seconds);
    zr_ts_tz_from_timestamp(ts_tz, &local, sess_tz);
}

double zr_ts_ltz_to_seconds(const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    zr_timestamp_t local;
    // The value has no zone of its own, so the same bytes give different counts under different
    // session zones.
    zr_timestamp_from_ts_ltz(&local, ts_ltz, sess_tz);
    return zr_timestamp_to_seconds(&local);
}

void zr_ts_ltz_to_number(const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz, number_t* result) {
    zr_timestamp_t local;
    zr_timestamp_from_ts_ltz(&local, ts_ltz, sess_tz);
    to_number_(&local, result);
}

void zr_ts_ltz_from_seconds(double seconds, zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    const zr_timestamp_t local = from_seconds_(seconds);
    zr_ts_ltz_from_timestamp(ts_ltz, &local, sess_tz);
}

void zr_ts_ltz_from_number(const number_t* seconds, zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    const zr_timestamp_t local = from_number_(seconds);
    zr_ts_ltz_from_timestamp(ts_ltz, &local, sess_tz);
}

double zr_timestamp_now_to_seconds(void) {
    zr_timestamp_t now;
    zr_timestamp_now(&now);
    return zr_timestamp_to_seconds(&now);
}
