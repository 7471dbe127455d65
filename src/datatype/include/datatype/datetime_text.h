/*
 * DATE, TIME and TIMESTAMP values to and from text through format models
 * (datatype/datetime_fmt.h).
 *
 * Writers fill a caller buffer of `size` bytes and always terminate it; they
 * answer 0, or 1 when the text did not fit (what fits is kept). An all-zero
 * value writes "". Readers take `len` characters of text (0: NUL-terminated,
 * except for TIME); at most 129 are read, and text beyond them other than
 * blanks is refused (ERROR_DT_INVALID_STR_LEN). Precisions are 0..9
 * (ERROR_DT_INVALID_FRACTION_FMT).
 *
 * The _fmt variants take the model as text (fmt_len 0: NUL-terminated),
 * compile it on _system_allocator for character set 2 (MSWIN949) and free it
 * on every path. Errors raise through gw_throw_err.
 */
#pragma once

#include <stdint.h>

#include "datatype/datetime.h"
#include "datatype/datetime_fmt.h"
#include "datatype/timestamp.h"
#include "datatype/timezone.h"

#ifdef __cplusplus
extern "C" {
#endif

int zr_date_to_str(const zr_date_t* date, char* buf, int32_t size, const dt_fmt_ctx_t* fmt);
int zr_date_to_str_fmt(const zr_date_t* date, char* buf, int32_t size, const char* fmt, int32_t fmt_len);
int zr_date_now_to_str(char* buf, int32_t size, const dt_fmt_ctx_t* fmt);
int zr_date_now_to_str_fmt(char* buf, int32_t size, const char* fmt, int32_t fmt_len);
void zr_date_from_str(zr_date_t* date, const char* str, int32_t len, const dt_fmt_ctx_t* fmt);
void zr_date_from_str_fmt(zr_date_t* date, const char* str, int32_t len, const char* fmt, int32_t fmt_len);

int zr_time_to_str(const zr_time_t* time, char* buf, int32_t size, const dt_fmt_ctx_t* fmt, int32_t precision);
int zr_time_to_str_fmt(const zr_time_t* time, char* buf, int32_t size, const char* fmt, int32_t fmt_len,
                       int32_t precision);
/* len must be at least 1 (0 is not read as NUL-terminated). */
void zr_time_from_str(zr_time_t* time, const char* str, int32_t len, const dt_fmt_ctx_t* fmt, int32_t precision);
void zr_time_from_str_fmt(zr_time_t* time, const char* str, int32_t len, const char* fmt, int32_t fmt_len,
                          int32_t precision);

/* Most characters a value written through the model can take. */
uint32_t zr_date_fmt_max_len(const char* fmt, int32_t fmt_len);
uint32_t zr_time_fmt_max_len(const char* fmt, int32_t fmt_len, int32_t precision);
uint32_t zr_timestamp_fmt_max_len(const char* fmt, int32_t fmt_len, int32_t precision);
uint32_t zr_ts_tz_fmt_max_len(const char* fmt, int32_t fmt_len, int32_t precision);
/* Compile the model for reading and free it: raise what compiling raises. */
void zr_date_fmt_check(const char* fmt, int32_t fmt_len);
void zr_time_fmt_check(const char* fmt, int32_t fmt_len);
void zr_timestamp_fmt_check(const char* fmt, int32_t fmt_len);
void zr_ts_tz_fmt_check(const char* fmt, int32_t fmt_len);

void zr_timestamp_from_str(zr_timestamp_t* ts, const char* str, int32_t len, const dt_fmt_ctx_t* fmt,
                           int32_t precision);
int zr_timestamp_to_str(const zr_timestamp_t* ts, char* buf, int32_t size, const dt_fmt_ctx_t* fmt,
                        int32_t precision);
/* Without a zone element the session zone is taken. */
void zr_ts_tz_from_str(zr_ts_tz_t* ts_tz, const char* str, int32_t len, const dt_fmt_ctx_t* fmt,
                       int32_t precision, const timezone_t* sess_tz);
int zr_ts_tz_to_str(const zr_ts_tz_t* ts_tz, char* buf, int32_t size, const dt_fmt_ctx_t* fmt, int32_t precision);
/* For a region session zone the offset of the period found is cached in
 * sess_tz: one session zone must not be passed from two threads at once. */
void zr_ts_ltz_from_str(zr_ts_ltz_t* ts_ltz, const char* str, int32_t len, const dt_fmt_ctx_t* fmt,
                        int32_t precision, timezone_t* sess_tz);
int zr_ts_ltz_to_str(const zr_ts_ltz_t* ts_ltz, char* buf, int32_t size, const dt_fmt_ctx_t* fmt,
                     int32_t precision, const timezone_t* sess_tz);

void zr_timestamp_from_str_fmt(zr_timestamp_t* ts, const char* str, int32_t len, const char* fmt,
                               int32_t fmt_len, int32_t precision);
int zr_timestamp_to_str_fmt(const zr_timestamp_t* ts, char* buf, int32_t size, const char* fmt,
                            int32_t fmt_len, int32_t precision);
void zr_ts_tz_from_str_fmt(zr_ts_tz_t* ts_tz, const char* str, int32_t len, const char* fmt, int32_t fmt_len,
                           int32_t precision, const timezone_t* sess_tz);
int zr_ts_tz_to_str_fmt(const zr_ts_tz_t* ts_tz, char* buf, int32_t size, const char* fmt, int32_t fmt_len,
                        int32_t precision);
void zr_ts_ltz_from_str_fmt(zr_ts_ltz_t* ts_ltz, const char* str, int32_t len, const char* fmt,
                            int32_t fmt_len, int32_t precision, timezone_t* sess_tz);
int zr_ts_ltz_to_str_fmt(const zr_ts_ltz_t* ts_ltz, char* buf, int32_t size, const char* fmt,
                         int32_t fmt_len, int32_t precision, const timezone_t* sess_tz);
int zr_timestamp_now_to_str(char* buf, int32_t size, const dt_fmt_ctx_t* fmt);
int zr_ts_tz_now_to_str(char* buf, int32_t size, const dt_fmt_ctx_t* fmt, const timezone_t* sess_tz);
/* 1 when the text is a timestamp in "YYYY-MM-DD HH24:MI:SS.FF9" (a null text
 * or len 0 too), else 0. */
int zr_timestamp_check_str(uint32_t charset_id, const char* str, int32_t len);

/* The next day (1 to 7 days later) named by a day name of the language (or
 * 1 Sunday .. 7 Saturday); name_len below 1: NUL-terminated. */
void zr_date_next_day(zr_date_t* date, const char* name, int32_t name_len, uint32_t lang, uint32_t charset_id);
/* To the unit a format element names; a null or empty unit is "DD". */
void zr_date_trunc(zr_date_t* date, const char* unit, int32_t unit_len);
void zr_date_round(zr_date_t* date, const char* unit, int32_t unit_len);

#ifdef __cplusplus
}
#endif
