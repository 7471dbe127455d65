/*
 * TIMESTAMP values and their zoned kinds: fields, checks, comparison, and the
 * builders and conversions between the kinds, DATE and TIME.
 *
 * Every builder works on a local copy and publishes it at the end, so a
 * raise leaves the caller's value as it was.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_time.h"
#include "datetime_internal.h"
#include "interval_internal.h"
#include "timestamp_internal.h"

using namespace timestamp_internal;
using interval_internal::raise;

namespace {

// Date fields go to the DATE view and time fields to the TIME view. Hour, minute and second lie in
// bytes both views cover, but this split reaches them through TIME only.
bool is_date_field_(int field) { return field == ZR_DT_YEAR || field == ZR_DT_MONTH || field == ZR_DT_DAY; }

bool is_time_field_(int field) {
    return field == ZR_DT_HOUR || field == ZR_DT_MINUTE || field == ZR_DT_SECOND || field == ZR_DT_NSEC;
}

// The local value of a WITH TIME ZONE value: its UTC part in its own zone.
zr_timestamp_t local_of_(const zr_ts_tz_t* ts_tz) {
    zr_timestamp_t ts;
    std::memcpy(ts.bytes, ts_tz->bytes, ZR_TIMESTAMP_SIZE);
    // The shift uses the zone stored inside the value, so no session zone is needed. Only the
    // local copy is moved; the value itself stays in UTC.
    timezone_add_offset(zone_of(ts_tz), date_view(ts.bytes));
    return ts;
}

// A WITH LOCAL TIME ZONE value stores just the UTC instant, so the caller must supply the session
// zone, and the same value reads differently under different zones.
zr_timestamp_t local_of_(const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    ZR_ASSERT(sess_tz != NULL);
    zr_timestamp_t ts;
    std::memcpy(ts.bytes, ts_ltz->bytes, ZR_TIMESTAMP_SIZE);
    timezone_to_local(sess_tz, date_view(ts.bytes), nullptr);
    return ts;
}

// A local TIMESTAMP in the session zone, as the instant in UTC with that zone.
zr_ts_tz_t zoned_(const zr_timestamp_t& local, const timezone_t* sess_tz) {
    ZR_ASSERT(sess_tz != NULL);
    zr_ts_tz_t v;
    std::memcpy(v.bytes, local.bytes, ZR_TIMESTAMP_SIZE);
    std::memcpy(zone_of(&v), sess_tz, sizeof(timezone_t));
    // The zone is copied into the result first and the conversion is given that copy, so whatever
    // it settles in the zone for this local time stays with the value and the session's zone is
    // not touched.
    timezone_to_utc(zone_of(&v), date_view(v.bytes), nullptr);
    return v;
}

}  // namespace

int32_t zr_timestamp_get_field(const zr_timestamp_t* ts, int field) {
    ZR_ASSERT(ts != NULL);
    if (is_date_field_(field)) return zr_date_get_field(date_view(ts->bytes), field);
    if (is_time_field_(field)) return zr_time_get_field(time_view(ts->bytes), field);
    // Ends the function for a field in neither group; there is no return after it, so raise must
    // not come back.
    raise(__func__, ERROR_DT_INVALID_UNIT);
}

// check and validate are handed on as they are to the DATE or TIME setter. An unknown field raises
// before a byte is written.
void zr_timestamp_set_field(zr_timestamp_t* ts, int field, int32_t value, bool check, bool validate) {
    ZR_ASSERT(ts != NULL);
    if (is_date_field_(field)) {
        zr_date_set_field(date_view(ts->bytes), field, value, check, validate);
    } else if (is_time_field_(field)) {
        zr_time_set_field(time_view(ts->bytes), field, value, check, validate);
    } else {
        raise(__func__, ERROR_DT_INVALID_UNIT);
    }
}

void zr_timestamp_is_valid(zr_timestamp_t* ts) {
    ZR_ASSERT(ts != NULL);
    zr_date_is_valid(date_view(ts->bytes));
    zr_time_is_valid(time_view(ts->bytes));
}

void zr_ts_tz_is_valid(zr_ts_tz_t* ts_tz) {
    ZR_ASSERT(ts_tz != NULL);
    zr_date_is_valid(date_view(ts_tz->bytes));
    zr_time_is_valid(time_view(ts_tz->bytes));
}

// A null pointer sorts before a value, and two nulls are equal. Otherwise the order is that of the
// raw bytes, which works because the fields are laid out from year down to nanoseconds; a change
// of layout would change the order too.
int zr_timestamp_cmp(const zr_timestamp_t* ts1, const zr_timestamp_t* ts2) {
    if (ts1 == nullptr || ts2 == nullptr) return ts1 == ts2 ? 0 : ts1 == nullptr ? -1 : 1;
    // memcmp promises only a sign, so the result is brought to -1, 0 or 1, the values that callers
    // such as the interval difference can test for.
    const int c = std::memcmp(ts1->bytes, ts2->bytes, ZR_TIMESTAMP_SIZE);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void zr_timestamp_init(zr_timestamp_t* ts) {
    ZR_ASSERT(ts != NULL);
    // Clears the whole struct first, so bytes the two part initialisers might not set still have a
    // fixed value.
    std::memset(ts, 0, sizeof *ts);
    zr_date_init(date_view(ts->bytes));
    // Runs after the DATE part because the views overlap from byte 4 on: what TIME sets in the
    // shared bytes is what remains.
    zr_time_init(time_view(ts->bytes));
}

void zr_ts_tz_init(zr_ts_tz_t* ts_tz) {
    ZR_ASSERT(ts_tz != NULL);
    std::memset(ts_tz, 0, sizeof *ts_tz);
    zr_date_init(date_view(ts_tz->bytes));
    zr_time_init(time_view(ts_tz->bytes));
    // The zone lies behind the TIMESTAMP bytes and is not reached by the DATE and TIME views, so
    // it needs its own initialiser.
    timezone_init(zone_of(ts_tz));
}

void zr_timestamp_now(zr_timestamp_t* ts) {
    ZR_ASSERT(ts != NULL);
    int32_t usec = 0;
    zr_date_now_with_usec(date_view(ts->bytes), &usec);
    // The clock gives microseconds, so the last three of the nine fraction digits are zero: 123456
    // becomes 123456000. The largest, 999999000, still fits 32 bits. It is stored after the DATE
    // part, whose bytes overlap those of TIME.
    zr_time_set_field(time_view(ts->bytes), ZR_DT_NSEC, usec * 1000, false, false);
}

void zr_time_now(zr_time_t* time) {
    ZR_ASSERT(time != NULL);
    zr_timestamp_t now;
    zr_timestamp_now(&now);
    // TIME is a slice of TIMESTAMP, so the part is copied out as it lies, without going field by
    // field.
    std::memcpy(time, time_view(now.bytes), sizeof *time);
}

void zr_timestamp_from_fields(zr_timestamp_t* ts, int32_t year, int32_t month, int32_t day,
                              int32_t hour, int32_t minute, int32_t second, int32_t nsec) {
    ZR_ASSERT(ts != NULL);
    zr_timestamp_t v{};
    zr_date_from_ymdhms(date_view(v.bytes), year, month, day, hour, minute, second);
    // The DATE builder takes fields down to the second only; the fraction is added here, with both
    // checking flags on, before the copy is published.
    zr_time_set_field(time_view(v.bytes), ZR_DT_NSEC, nsec, true, true);
    *ts = v;
}

// The time of day comes along with the DATE bytes, so a DATE of 14:30:05 gives 14:30:05 with a
// zero fraction, not midnight.
void zr_timestamp_from_date(zr_timestamp_t* ts, const zr_date_t* date) {
    ZR_ASSERT(ts != NULL);
    ZR_ASSERT(date != NULL);
    zr_timestamp_t v{};
    std::memcpy(v.bytes, date->bytes, ZR_DATE_SIZE);
    v.bytes[7] = 0;  // the weekday one DATE builder keeps there is no TIME byte
    zr_time_set_field(time_view(v.bytes), ZR_DT_NSEC, 0, true, true);
    *ts = v;
}

void zr_timestamp_from_ts_tz(zr_timestamp_t* ts, const zr_ts_tz_t* ts_tz) {
    ZR_ASSERT(ts != NULL);
    ZR_ASSERT(ts_tz != NULL);
    *ts = local_of_(ts_tz);
}

void zr_timestamp_from_ts_ltz(zr_timestamp_t* ts, const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    ZR_ASSERT(ts != NULL);
    ZR_ASSERT(ts_ltz != NULL);
    *ts = local_of_(ts_ltz, sess_tz);
}

void zr_date_from_timestamp(zr_date_t* date, const zr_timestamp_t* ts) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(ts != NULL);
    std::memcpy(date->bytes, ts->bytes, ZR_DATE_SIZE);
}

// The stored bytes are UTC, so the value is made local before the time zone is dropped; the day
// can change. For example, 31 May 23:30 UTC in a zone at +02:00 is 1 June 01:30, and the DATE
// returned is 1 June.
void zr_date_from_ts_tz(zr_date_t* date, const zr_ts_tz_t* ts_tz) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(ts_tz != NULL);
    const zr_timestamp_t local = local_of_(ts_tz);
    zr_date_from_timestamp(date, &local);
}

// Like the WITH TIME ZONE case, but the day depends on the session zone passed in, since the value
// carries none.
void zr_date_from_ts_ltz(zr_date_t* date, const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    ZR_ASSERT(date != NULL);
    ZR_ASSERT(ts_ltz != NULL);
    const zr_timestamp_t local = local_of_(ts_ltz, sess_tz);
    zr_date_from_timestamp(date, &local);
}

void zr_time_from_timestamp(zr_time_t* time, const zr_timestamp_t* ts) {
    ZR_ASSERT(time != NULL);
    ZR_ASSERT(ts != NULL);
    // TIME begins at byte 4, after two bytes of year, one of month and one of day.
    std::memcpy(time->bytes, ts->bytes + 4, ZR_TIME_SIZE);
}

void zr_time_from_ts_tz(zr_time_t* time, const zr_ts_tz_t* ts_tz) {
    ZR_ASSERT(time != NULL);
    ZR_ASSERT(ts_tz != NULL);
    std::memcpy(time->bytes, ts_tz->bytes + 4, ZR_TIME_SIZE);
}

void zr_time_from_ts_ltz(zr_time_t* time, const zr_ts_ltz_t* ts_ltz) {
    ZR_ASSERT(time != NULL);
    ZR_ASSERT(ts_ltz != NULL);
    std::memcpy(time->bytes, ts_ltz->bytes + 4, ZR_TIME_SIZE);
}

// The fields are read as local time in the session zone: 12:00 with a zone at +02:00 is stored as
// 10:00 UTC together with that zone.
void zr_ts_tz_from_fields(zr_ts_tz_t* ts_tz, int32_t year, int32_t month, int32_t day, int32_t hour,
                          int32_t minute, int32_t second, int32_t nsec, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_tz != NULL);
    zr_timestamp_t local;
    zr_timestamp_from_fields(&local, year, month, day, hour, minute, second, nsec);
    *ts_tz = zoned_(local, sess_tz);
}

void zr_ts_tz_from_date(zr_ts_tz_t* ts_tz, const zr_date_t* date, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_tz != NULL);
    zr_timestamp_t local;
    zr_timestamp_from_date(&local, date);
    *ts_tz = zoned_(local, sess_tz);
}

void zr_ts_tz_from_timestamp(zr_ts_tz_t* ts_tz, const zr_timestamp_t* ts, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_tz != NULL);
    ZR_ASSERT(ts != NULL);
    *ts_tz = zoned_(*ts, sess_tz);
}

void zr_ts_tz_from_ts_ltz(zr_ts_tz_t* ts_tz, const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_tz != NULL);
    ZR_ASSERT(ts_ltz != NULL);
    ZR_ASSERT(sess_tz != NULL);
    zr_ts_tz_t v;
    std::memcpy(v.bytes, ts_ltz->bytes, ZR_TIMESTAMP_SIZE);
    std::memcpy(zone_of(&v), sess_tz, sizeof(timezone_t));
    // The bytes are already UTC, so they must not go through zoned_, which would shift them a
    // second time. Only the copied zone is matched to this instant, because local_of_ later relies
    // on that zone alone.
    timezone_fix_offset(zone_of(&v), date_view(v.bytes));
    *ts_tz = v;
}

void zr_ts_tz_now(zr_ts_tz_t* ts_tz, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_tz != NULL);
    zr_timestamp_t now;
    // The clock reading is then taken as local time in the session zone and converted to UTC like
    // a given TIMESTAMP.
    zr_timestamp_now(&now);
    *ts_tz = zoned_(now, sess_tz);
}

void zr_ts_ltz_from_fields(zr_ts_ltz_t* ts_ltz, int32_t year, int32_t month, int32_t day,
                           int32_t hour, int32_t minute, int32_t second, int32_t nsec,
                           const timezone_t* sess_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    zr_ts_tz_t v;
    // Goes by way of a WITH TIME ZONE value, so the local-to-UTC conversion exists once, in
    // zoned_; the zone is dropped in the next step.
    zr_ts_tz_from_fields(&v, year, month, day, hour, minute, second, nsec, sess_tz);
    zr_ts_ltz_from_ts_tz(ts_ltz, &v);
}

void zr_ts_ltz_from_date(zr_ts_ltz_t* ts_ltz, const zr_date_t* date, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    zr_ts_tz_t v;
    zr_ts_tz_from_date(&v, date, sess_tz);
    zr_ts_ltz_from_ts_tz(ts_ltz, &v);
}

void zr_ts_ltz_from_timestamp(zr_ts_ltz_t* ts_ltz, const zr_timestamp_t* ts, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    zr_ts_tz_t v;
    zr_ts_tz_from_timestamp(&v, ts, sess_tz);
    zr_ts_ltz_from_ts_tz(ts_ltz, &v);
}

// Both kinds begin with the same UTC bytes, so the conversion is a copy of that prefix. The zone
// is lost, and a later reader sees the instant in its own session zone.
void zr_ts_ltz_from_ts_tz(zr_ts_ltz_t* ts_ltz, const zr_ts_tz_t* ts_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    ZR_ASSERT(ts_tz != NULL);
    std::memcpy(ts_ltz->bytes, ts_tz->bytes, ZR_TIMESTAMP_SIZE);
}

void zr_ts_ltz_now(zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz) {
    ZR_ASSERT(ts_ltz != NULL);
    zr_timestamp_t now;
    zr_timestamp_now(&now);
    zr_ts_ltz_from_timestamp(ts_ltz, &now, sess_tz);
}
