/*
 * INTERVAL YEAR TO MONTH (5 bytes) and INTERVAL DAY TO SECOND (12 bytes), in
 * byte formats that sort correctly by plain byte comparison.
 *
 *   YEAR TO MONTH   bytes 0-3 years + 2^30 (big-endian u32), byte 4 months + 11
 *   DAY TO SECOND   bytes 0-3 days, 4-7 seconds of the day (-86399..86399),
 *                   8-11 nanoseconds (-999999999..999999999), each + 2^30
 *
 * Every operation that changes a value leaves its non-zero fields with one
 * sign (setting a single field excepted), so byte order is numeric order.
 * Fields hold at most 2^30 - 1 in magnitude; arithmetic that would leave that
 * range raises ERROR_ITV_INVALID_DAY_RANGE (days) or
 * ERROR_ITV_EXCEEDS_PRECISION (years). Errors raise through gw_throw_err;
 * missing value pointers are assertion failures. Nothing here keeps state.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "datatype/number.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZR_ITV_YTM_SIZE 5
#define ZR_ITV_DTS_SIZE 12

typedef struct zr_itv_ytm {
    uint8_t bytes[ZR_ITV_YTM_SIZE];
} zr_itv_ytm_t;

typedef struct zr_itv_dts {
    uint8_t bytes[ZR_ITV_DTS_SIZE];
} zr_itv_dts_t;

/* Field codes, the bits of the date-time field codes. */
enum zr_itv_field {
    ZR_ITV_FIELD_YEAR = 1,
    ZR_ITV_FIELD_MONTH = 2,
    ZR_ITV_FIELD_DAY = 4,
    ZR_ITV_FIELD_SECOND = 32,
    ZR_ITV_FIELD_NSEC = 64,
};

/* Interval qualifiers: the qualifier argument of the parsers. */
enum zr_itv_qualifier {
    ZR_ITV_YEAR_TO_MONTH = 0,
    ZR_ITV_YEAR = 1,
    ZR_ITV_MONTH = 2,
    ZR_ITV_DAY = 3,
    ZR_ITV_DAY_TO_HOUR = 4,
    ZR_ITV_DAY_TO_MINUTE = 5,
    ZR_ITV_DAY_TO_SECOND = 6,
    ZR_ITV_HOUR = 7,
    ZR_ITV_HOUR_TO_MINUTE = 8,
    ZR_ITV_HOUR_TO_SECOND = 9,
    ZR_ITV_MINUTE = 10,
    ZR_ITV_MINUTE_TO_SECOND = 11,
    ZR_ITV_SECOND = 12,
    ZR_ITV_QUALIFIER_COUNT = 13,
};

/* One 4-byte field. */
void zr_itv_encode_int(int32_t value, uint8_t* dst);
int32_t zr_itv_decode_int(const uint8_t* src);

/* Field codes 1, 2 (year to month) and 4, 32, 64 (day to second); another
 * code is an assertion failure. Setting writes the field alone. */
void zr_itv_ytm_set_field(zr_itv_ytm_t* ytm, int field, int32_t value);
int32_t zr_itv_ytm_get_field(const zr_itv_ytm_t* ytm, int field);
void zr_itv_dts_set_field(zr_itv_dts_t* dts, int field, int32_t value);
int32_t zr_itv_dts_get_field(const zr_itv_dts_t* dts, int field);

void zr_itv_ytm_init(zr_itv_ytm_t* ytm);
int64_t zr_itv_ytm_get_total_month(const zr_itv_ytm_t* ytm);
void zr_itv_ytm_set_total_month(zr_itv_ytm_t* ytm, int64_t total);
/* days x 86400 + seconds (nanoseconds left out). */
int64_t zr_itv_dts_get_total_sec(const zr_itv_dts_t* dts);
/* Days and seconds from a count of seconds (cut toward zero); nanoseconds
 * unchanged. Not a number or days out of range: ERROR_ITV_INVALID_DAY_RANGE. */
void zr_itv_dts_set_total_sec(zr_itv_dts_t* dts, double seconds);

/* -1, 0 or 1 by bytes; a missing value is below every value. */
int zr_itv_ytm_cmp(const zr_itv_ytm_t* a, const zr_itv_ytm_t* b);
int zr_itv_dts_cmp(const zr_itv_dts_t* a, const zr_itv_dts_t* b);

void zr_itv_ytm_add_year(zr_itv_ytm_t* ytm, int64_t n);
void zr_itv_ytm_add_month(zr_itv_ytm_t* ytm, int64_t n);
void zr_itv_ytm_add(zr_itv_ytm_t* a, const zr_itv_ytm_t* b);
void zr_itv_ytm_sub(zr_itv_ytm_t* a, const zr_itv_ytm_t* b);
/* Total months times or divided by the factor, cut toward zero; division by
 * zero raises ERROR_ITV_DIVIDE_BY_ZERO. */
void zr_itv_ytm_mul(zr_itv_ytm_t* ytm, double factor);
void zr_itv_ytm_div(zr_itv_ytm_t* ytm, double divisor);

void zr_itv_dts_add_day(zr_itv_dts_t* dts, int64_t n);
void zr_itv_dts_add_sec(zr_itv_dts_t* dts, int64_t n);
void zr_itv_dts_add_hour(zr_itv_dts_t* dts, int64_t n);
void zr_itv_dts_add_min(zr_itv_dts_t* dts, int64_t n);
/* n nanoseconds (a whole number; fractions are cut). */
void zr_itv_dts_add_nsec(zr_itv_dts_t* dts, double n);
void zr_itv_dts_add(zr_itv_dts_t* a, const zr_itv_dts_t* b);
void zr_itv_dts_sub(zr_itv_dts_t* a, const zr_itv_dts_t* b);
/* Through NUMBER arithmetic; a zero divisor raises ERROR_ITV_DIVIDE_BY_ZERO. */
void zr_itv_dts_mul(zr_itv_dts_t* dts, const number_t* factor);
void zr_itv_dts_div(zr_itv_dts_t* dts, const number_t* divisor);

/* More digits in the years (days) than precision: ERROR_ITV_EXCEEDS_PRECISION. */
void zr_itv_ytm_check_leading_prec(const zr_itv_ytm_t* ytm, int precision);
void zr_itv_dts_check_leading_prec(const zr_itv_dts_t* dts, int precision);
/* Cuts the nanoseconds to `precision` fraction digits (0..9, else
 * ERROR_DT_INVALID_FSEC_PREC_SPECIFIED). */
void zr_itv_dts_trim_fsec(zr_itv_dts_t* dts, int precision);

/* Parse text (len 0: up to its NUL) under a qualifier with a leading
 * precision (and a fraction precision), both 0..9. */
void zr_itv_ytm_from_str(zr_itv_ytm_t* ytm, const char* text, int32_t len, int qualifier,
                         int leading_prec);
void zr_itv_dts_from_str(zr_itv_dts_t* dts, const char* text, int32_t len, int qualifier,
                         int leading_prec, int fraction_prec);
/* Write "+YY-MM" / "+DD HH:MI:SS[.FF]", always terminated within size;
 * return 1 when the text was cut to fit, else 0. Precisions outside 0..9
 * raise ERROR_ITV_INVALID_PREC_INPUT. */
int zr_itv_ytm_to_str(const zr_itv_ytm_t* ytm, char* buf, int leading_prec, size_t size);
int zr_itv_dts_to_str(const zr_itv_dts_t* dts, char* buf, int leading_prec, int fraction_prec,
                      size_t size);

/* Text helpers of the parsers. */
/* Space, tab, carriage return, line feed or NUL. */
bool zr_itv_is_blank(char c);
/* Reads up to nine decimal digits from the start of text (which a non-digit
 * or its NUL ends) into *value; returns how many were read. */
int zr_itv_parse_digits(const char* text, int32_t* value);
/* Copies the len bytes of text without their leading blanks into dst (size
 * bytes) and terminates the copy; returns the bytes copied, or -1 when they
 * and the terminator do not fit. */
int32_t zr_itv_copy_trimmed(char* dst, size_t size, const char* text, int32_t len);
/* value cut toward zero to a multiple of 10^n, plus 10^n when the dropped
 * part is at least half of it (positive values round half up). */
int64_t zr_itv_round_digits(int64_t value, int n);
/* value cut toward zero to a multiple of 10^n. */
int64_t zr_itv_trunc_digits(int64_t value, int n);

#ifdef __cplusplus
}
#endif
