/*
 * DATE and TIME values and the calendar they follow: the Julian calendar up to
 * 1582-10-04, the Gregorian calendar from 1582-10-15.
 *
 *   DATE (8 bytes)  0 year / 100 + 100, 1 year % 100 + 100 (both with the
 *                   year's sign; there is no year 0), 2 month, 3 day, 4 hour,
 *                   5 minute, 6 second, 7 zero (the weekday for one builder)
 *   TIME (8 bytes)  0 hour, 1 minute, 2 second, 3 zero, 4-7 nanoseconds
 *                   (big-endian u32)
 *
 * Byte order of bytes 0-6 (DATE) or 0-7 (TIME) is chronological order.
 * Julian day numbers count whole days from day 0 = -4713-01-01 (Julian) to
 * day 5373484 = 9999-12-31, the range of the years a DATE holds. Before year
 * 1 the calendar is the Julian one carried back: -1 (1 BC), -5, ... are leap
 * years, and -1-12-31 is the day before 1-01-01.
 *
 * Values live in caller storage; nothing here allocates or keeps state.
 * Errors raise through gw_throw_err; null pointers are assertion failures.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <time.h>

#include "datatype/interval.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZR_DATE_SIZE 8
#define ZR_TIME_SIZE 8

/* may_alias: a TIMESTAMP's first 8 bytes are read and written as a DATE and its
 * bytes 4-11 as a TIME. */
typedef struct __attribute__((__may_alias__)) zr_date {
    uint8_t bytes[ZR_DATE_SIZE];
} zr_date_t;

typedef struct __attribute__((__may_alias__)) zr_time {
    uint8_t bytes[ZR_TIME_SIZE];
} zr_time_t;

/* Field codes, one bit each, shared with TIMESTAMP and the intervals. */
enum zr_dt_field {
    ZR_DT_YEAR = 1,
    ZR_DT_MONTH = 2,
    ZR_DT_DAY = 4,
    ZR_DT_HOUR = 8,
    ZR_DT_MINUTE = 16,
    ZR_DT_SECOND = 32,
    ZR_DT_NSEC = 64,
};

#define ZR_JULIAN_DAY_MAX 5373484    /* 9999-12-31 */
#define ZR_JULIAN_DAY_GREGORIAN 2299161 /* 1582-10-15 */

/* Raises ERROR_DT_OUT_OF_RANGE_DT_INPUT when value lies outside the field's
 * range (year -4713..9999 but not 0). */
void zr_dt_check_validity_of_unit(int field, int64_t value);

/* Year, month, day, hour, minute, second; another code raises
 * ERROR_DT_INVALID_UNIT. */
int32_t zr_date_get_field(const zr_date_t* date, int field);
void zr_date_set_field(zr_date_t* date, int field, int32_t value, bool check, bool validate);
/* Range checks of every field and the day against its month; a day in
 * 1582-10-05..14 becomes 1582-10-15. */
void zr_date_is_valid(zr_date_t* date);

/* Hour, minute, second, nanoseconds. */
int32_t zr_time_get_field(const zr_time_t* time, int field);
void zr_time_set_field(zr_time_t* time, int field, int32_t value, bool check, bool validate);
void zr_time_is_valid(const zr_time_t* time);

void zr_date_copy(zr_date_t* dst, const zr_date_t* src);
/* -1, 0, 1; a null value is below every value, two nulls are equal. */
int zr_date_cmp(const zr_date_t* date1, const zr_date_t* date2);
int zr_time_cmp(const zr_time_t* time1, const zr_time_t* time2);

/* 2000-01-01 00:00:00. */
void zr_date_init(zr_date_t* date);
void zr_date_from_ymdhms(zr_date_t* date, int32_t year, int32_t month, int32_t day, int32_t hour,
                         int32_t minute, int32_t second);
/* Local calendar time of a time_t. */
void zr_date_from_time_t(time_t value, zr_date_t* date);
/* The same with the weekday (0 = Sunday) in byte 7. */
void zr_date_from_time_t_wday(time_t value, zr_date_t* date);
void zr_date_now(zr_date_t* date);
void zr_date_now_with_usec(zr_date_t* date, int32_t* usec);
void zr_date_from_today_and_time(zr_date_t* date, const zr_time_t* time);
/* The date taken as local time, with the daylight-saving flag in force now
 * (mktime then corrects a date on the other side of a change by one hour);
 * -1 when the current local time cannot be read. */
time_t zr_date_to_time_t(const zr_date_t* date);

void zr_time_init(zr_time_t* time);
void zr_time_from_hmsn(zr_time_t* time, int32_t hour, int32_t minute, int32_t second,
                       int32_t nsec);
void zr_time_from_date(zr_time_t* time, const zr_date_t* date);

int32_t zr_date_get_julian_day(const zr_date_t* date);
/* Year, month and day of a day number (0..5373484, else
 * ERROR_DT_OUT_OF_RANGE_DT_INPUT "julian year"); the time stays. */
void zr_date_from_julian_day(zr_date_t* date, int32_t day);
double zr_date_to_day_number(const zr_date_t* date);
/* Seconds since 00:00:00 of day 0. */
double zr_date_to_seconds(const zr_date_t* date);
double zr_date_diff_days(const zr_date_t* date1, const zr_date_t* date2);
double zr_date_months_between(const zr_date_t* date1, const zr_date_t* date2);
/* Whole and fractional days; a result outside the day range raises
 * ERROR_DT_OUT_OF_RANGE_DT_INPUT. */
void zr_date_add_days(zr_date_t* date, double days);
/* Day, hour, minute or second, carrying into the larger fields. */
void zr_date_add_field(zr_date_t* date, int field, int64_t amount);
/* Strict: a day the target month lacks raises ERROR_DT_INVALID_DATE; else it
 * becomes the month's last day. A month's last day stays a last day. */
void zr_date_add_month(zr_date_t* date, int64_t months, bool strict);
void zr_date_last_day(const zr_date_t* date, zr_date_t* result);
void zr_date_add_ytm(zr_date_t* date, const zr_itv_ytm_t* ytm);
void zr_date_sub_ytm(zr_date_t* date, const zr_itv_ytm_t* ytm);
void zr_date_add_ytm_nocheck(zr_date_t* date, const zr_itv_ytm_t* ytm);
void zr_date_sub_ytm_nocheck(zr_date_t* date, const zr_itv_ytm_t* ytm);
/* Days and seconds of the interval; its nanoseconds are ignored. */
void zr_date_add_dts(zr_date_t* date, const zr_itv_dts_t* dts);
void zr_date_sub_dts(zr_date_t* date, const zr_itv_dts_t* dts);

#ifdef __cplusplus
}
#endif
