/*
 * TIMESTAMP, TIMESTAMP WITH TIME ZONE and TIMESTAMP WITH LOCAL TIME ZONE.
 *
 *   zr_timestamp_t (12 bytes)  0-6 as DATE bytes 0-6 (its DATE view), 4-11 a
 *                              TIME (hour, minute, second, 0, nanoseconds)
 *   zr_ts_tz_t (17 bytes)      0-11 the instant in UTC, 12-16 a timezone_t
 *                              (the zone and the offset in force then)
 *   zr_ts_ltz_t (12 bytes)     the instant in UTC, read and written in the
 *                              session's zone (sess_tz)
 *
 * Byte order of the 12 bytes is chronological order. The local value of a
 * WITH TIME ZONE value is its UTC part in its own zone; that of a WITH LOCAL
 * TIME ZONE value is its UTC part in the session zone. Seconds since day 0
 * count as for DATE, plus the nanoseconds.
 *
 * Builders write into a copy and publish it only when every step succeeded.
 * Errors raise through gw_throw_err; null pointers are assertion failures.
 */
#pragma once

#include <stdint.h>

#include "datatype/datetime.h"
#include "datatype/interval.h"
#include "datatype/number.h"
#include "datatype/timezone.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZR_TIMESTAMP_SIZE 12
#define ZR_TS_TZ_SIZE 17

typedef struct zr_timestamp {
    uint8_t bytes[ZR_TIMESTAMP_SIZE];
} zr_timestamp_t;

typedef struct zr_ts_tz {
    uint8_t bytes[ZR_TS_TZ_SIZE];
} zr_ts_tz_t;

typedef struct zr_ts_ltz {
    uint8_t bytes[ZR_TIMESTAMP_SIZE];
} zr_ts_ltz_t;

/* Codes 1, 2, 4 (DATE view) and 8, 16, 32, 64 (TIME); another code raises
 * ERROR_DT_INVALID_UNIT. */
int32_t zr_timestamp_get_field(const zr_timestamp_t* ts, int field);
void zr_timestamp_set_field(zr_timestamp_t* ts, int field, int32_t value, bool check, bool validate);
void zr_timestamp_is_valid(zr_timestamp_t* ts);
void zr_ts_tz_is_valid(zr_ts_tz_t* ts_tz);
/* -1, 0, 1 over the 12 bytes; a null value is below every value. */
int zr_timestamp_cmp(const zr_timestamp_t* ts1, const zr_timestamp_t* ts2);
/* 2000-01-01 00:00:00.000000000 (and no zone). */
void zr_timestamp_init(zr_timestamp_t* ts);
void zr_ts_tz_init(zr_ts_tz_t* ts_tz);

/* The current local time from the clock, microseconds as nanoseconds. */
void zr_time_now(zr_time_t* time);
void zr_timestamp_now(zr_timestamp_t* ts);
void zr_timestamp_from_fields(zr_timestamp_t* ts, int32_t year, int32_t month, int32_t day,
                              int32_t hour, int32_t minute, int32_t second, int32_t nsec);
void zr_timestamp_from_date(zr_timestamp_t* ts, const zr_date_t* date);
void zr_timestamp_from_ts_tz(zr_timestamp_t* ts, const zr_ts_tz_t* ts_tz);
void zr_timestamp_from_ts_ltz(zr_timestamp_t* ts, const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);
void zr_date_from_timestamp(zr_date_t* date, const zr_timestamp_t* ts);
void zr_date_from_ts_tz(zr_date_t* date, const zr_ts_tz_t* ts_tz);
void zr_date_from_ts_ltz(zr_date_t* date, const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);
/* The time of day of the value's stored bytes (UTC for the zoned kinds). */
void zr_time_from_timestamp(zr_time_t* time, const zr_timestamp_t* ts);
void zr_time_from_ts_tz(zr_time_t* time, const zr_ts_tz_t* ts_tz);
void zr_time_from_ts_ltz(zr_time_t* time, const zr_ts_ltz_t* ts_ltz);

/* Local fields in the session zone, converted to UTC (timezone_to_utc). */
void zr_ts_tz_from_fields(zr_ts_tz_t* ts_tz, int32_t year, int32_t month, int32_t day, int32_t hour,
                          int32_t minute, int32_t second, int32_t nsec, const timezone_t* sess_tz);
void zr_ts_tz_from_date(zr_ts_tz_t* ts_tz, const zr_date_t* date, const timezone_t* sess_tz);
void zr_ts_tz_from_timestamp(zr_ts_tz_t* ts_tz, const zr_timestamp_t* ts, const timezone_t* sess_tz);
void zr_ts_tz_from_ts_ltz(zr_ts_tz_t* ts_tz, const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);
void zr_ts_tz_now(zr_ts_tz_t* ts_tz, const timezone_t* sess_tz);
void zr_ts_ltz_from_fields(zr_ts_ltz_t* ts_ltz, int32_t year, int32_t month, int32_t day,
                           int32_t hour, int32_t minute, int32_t second, int32_t nsec,
                           const timezone_t* sess_tz);
void zr_ts_ltz_from_date(zr_ts_ltz_t* ts_ltz, const zr_date_t* date, const timezone_t* sess_tz);
void zr_ts_ltz_from_timestamp(zr_ts_ltz_t* ts_ltz, const zr_timestamp_t* ts, const timezone_t* sess_tz);
void zr_ts_ltz_from_ts_tz(zr_ts_ltz_t* ts_ltz, const zr_ts_tz_t* ts_tz);
void zr_ts_ltz_now(zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);

/* Nanoseconds, carrying into the seconds and on. */
void zr_timestamp_add_nsec(zr_timestamp_t* ts, int64_t nsec);
void zr_timestamp_add_dts(zr_timestamp_t* ts, const zr_itv_dts_t* dts);
void zr_timestamp_sub_dts(zr_timestamp_t* ts, const zr_itv_dts_t* dts);
/* On the UTC part; the offset in force afterwards is cached. */
void zr_ts_tz_add_ytm(zr_ts_tz_t* ts_tz, const zr_itv_ytm_t* ytm);
void zr_ts_tz_sub_ytm(zr_ts_tz_t* ts_tz, const zr_itv_ytm_t* ytm);
void zr_ts_tz_add_dts(zr_ts_tz_t* ts_tz, const zr_itv_dts_t* dts);
void zr_ts_tz_sub_dts(zr_ts_tz_t* ts_tz, const zr_itv_dts_t* dts);
/* ts1 - ts2. */
void zr_timestamp_diff_ytm(zr_itv_ytm_t* result, const zr_timestamp_t* ts1, const zr_timestamp_t* ts2);
void zr_timestamp_diff_dts(zr_itv_dts_t* result, const zr_timestamp_t* ts1, const zr_timestamp_t* ts2);
/* Cuts the fraction to `precision` digits (0..9, else
 * ERROR_DT_INVALID_FRACTION_FMT). */
void zr_time_trim_fsec(zr_time_t* time, int precision);
void zr_timestamp_trim_fsec(zr_timestamp_t* ts, int precision);

/* Seconds since day 0 as a double or a NUMBER, and back (a count outside the
 * day numbers' range raises ERROR_DT_OUT_OF_RANGE_DT_INPUT). */
double zr_timestamp_to_seconds(const zr_timestamp_t* ts);
void zr_timestamp_to_number(const zr_timestamp_t* ts, number_t* result);
void zr_timestamp_from_seconds(double seconds, zr_timestamp_t* ts);
void zr_timestamp_from_number(const number_t* seconds, zr_timestamp_t* ts);
double zr_ts_tz_to_seconds(const zr_ts_tz_t* ts_tz);
void zr_ts_tz_to_number(const zr_ts_tz_t* ts_tz, number_t* result);
void zr_ts_tz_from_seconds(double seconds, zr_ts_tz_t* ts_tz, const timezone_t* sess_tz);
void zr_ts_tz_from_number(const number_t* seconds, zr_ts_tz_t* ts_tz, const timezone_t* sess_tz);
double zr_ts_ltz_to_seconds(const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);
void zr_ts_ltz_to_number(const zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz, number_t* result);
void zr_ts_ltz_from_seconds(double seconds, zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);
void zr_ts_ltz_from_number(const number_t* seconds, zr_ts_ltz_t* ts_ltz, const timezone_t* sess_tz);
double zr_timestamp_now_to_seconds(void);

#ifdef __cplusplus
}
#endif
