/*
 * NUMBER text and native conversions: plain (-12.5, .001) and scientific
 * (1.25E+01) text with the session's decimal character, the integer types and
 * the floating types. Errors raise through gw_throw_err with the function's
 * name: ERROR_NUMBER_INVALID_NUMBER (-5074) for malformed text,
 * ERROR_NUMBER_OVERFLOW (-5068), ERROR_BUF_NOT_ENOUGH (-3005),
 * ERROR_NUMBER_INVALID_FORMAT (-5075), ERROR_NUMBER_OUTPUT_TRUNCATED (-5067,
 * raised after the rounded text has been written) and
 * ERROR_NUMBER_CONVERSION_FAILED (-5072).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "datatype/number.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The session's numeric characters (NLS_NUMERIC_CHARACTERS): only the decimal
 * character is read here. A null context means ".". */
typedef struct number_numeric_chars {
    uint8_t group;
    uint8_t decimal;
} number_numeric_chars;

/* Range-check codes of number_range_check. */
enum number_native_type {
    NUMBER_TYPE_INT8 = 0,
    NUMBER_TYPE_UINT8 = 1,
    NUMBER_TYPE_INT16 = 2,
    NUMBER_TYPE_UINT16 = 3,
    NUMBER_TYPE_INT32 = 4,
    NUMBER_TYPE_UINT32 = 5,
    NUMBER_TYPE_INT64 = 6,
    NUMBER_TYPE_UINT64 = 7,
    NUMBER_TYPE_FLOAT = 8,
    NUMBER_TYPE_DOUBLE = 9,
    NUMBER_TYPE_LONG_DOUBLE = 10,
};

/* Parses len bytes of str (len < 1: up to its NUL). Keeps 38 significant
 * digits, truncated; an exponent below -65 gives zero. */
void number_from_str_ctx(const number_numeric_chars* ctx, number_t* x, int32_t len, const char* str);
/* Fast path for plain integer text of exactly len bytes; anything else, and
 * integers of more than 38 digits, go to number_from_str_ctx. */
void number_from_str_nt_ctx(const number_numeric_chars* ctx, number_t* x, int32_t len,
                            const char* str);
/* Writes x as NUL-terminated text into buf of size bytes. fmt: "S"/"s"
 * scientific, "N"/"n" plain, NULL chosen by the size. */
void number_to_str_ctx(const number_numeric_chars* ctx, const number_t* x, int32_t size, char* buf,
                       const char* fmt);

void number_from_int8(number_t* x, int8_t v);
void number_from_int16(number_t* x, int16_t v);
void number_from_int32(number_t* x, int32_t v);
void number_from_int64(number_t* x, int64_t v);
void number_from_uint8(number_t* x, uint8_t v);
void number_from_uint16(number_t* x, uint16_t v);
void number_from_uint32(number_t* x, uint32_t v);
void number_from_uint64(number_t* x, uint64_t v);
void number_from_float(number_t* x, float f);
void number_from_double(number_t* x, double d);
void number_from_long_double(number_t* x, long double ld);

/* x lies within the native type's limits (zero always does). */
bool number_range_check(const number_t* x, int type);
/* The integer part (truncated toward zero). */
void number_to_int8(const number_t* x, int8_t* out);
void number_to_int16(const number_t* x, int16_t* out);
void number_to_int32(const number_t* x, int32_t* out);
void number_to_int64(const number_t* x, int64_t* out);
void number_to_uint8(const number_t* x, uint8_t* out);
void number_to_uint16(const number_t* x, uint16_t* out);
void number_to_uint32(const number_t* x, uint32_t* out);
void number_to_uint64(const number_t* x, uint64_t* out);
void number_to_float(const number_t* x, float* out);
void number_to_double(const number_t* x, double* out);
void number_to_long_double(const number_t* x, long double* out);

/* "[<text>]\n" to standard output. */
void number_print(const number_t* x);
void number_print_int32(int32_t v);

#ifdef __cplusplus
}
#endif
