/*
 * Values between Oracle's forms and the Zorvan byte formats.
 *
 * Fetched columns and returned OUT values arrive in the fetch and bind
 * tables in the external form they were defined or bound with and are
 * rewritten in place into the datatype library's formats (number_t,
 * zr_date_t, zr_timestamp_t, the intervals, UTF-16 big-endian). Bind values
 * from a request are checked, then written into the bind table in the form
 * Oracle is bound with. Unsupported types raise
 * ERROR_GW_NOT_SUPPORTTED_DATA_TYPE, malformed values
 * ERROR_GW_INVALID_PROTOCOL, parse errors of the datatype library their own
 * codes; every descriptor or compiled format a conversion made is given back
 * on every path, raises included.
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_conn.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_tab.h"
#include "zrmsg/zrmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One base-100 digit byte of Oracle's NUMBER as the Zorvan digit byte: plus
 * 127 when positive, plus 27 when negative, modulo 256. */
uint8_t gw_number_conv_digit(uint8_t digit, int positive);

/* Rewrites the SQLT_VNU value at `src` (its length byte first) into a
 * number_t at `dest` (room for 23 bytes); `src` is changed in place. */
void gw_number_conv_ora_to_zr(uint8_t* dest, uint8_t* src);

/* Writes the value of each OUT interval of the cursor's executed statement,
 * which came back in its descriptor, as text behind the descriptor's
 * pointer in its slot, where the OUT conversion reads it; 0 or the status
 * of the call that failed. */
int32_t gw_outparam_interval_text(gw_csr_t* csr, gw_handle* handle);

/* Swaps the bytes of each UTF-16 code unit in `bytes` (big-endian and host
 * order, both ways); an odd last byte stays as it is. */
void gw_conv_swap_utf16_units(uint8_t* bytes, uint32_t len);

/* The 12 bytes of the zr_timestamp_t of a datetime's fields (an Oracle
 * year, negative before year 1) at `out`; raises the datatype library's
 * code for fields it refuses. */
void gw_conv_timestamp_from_fields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second, uint32_t nsec, uint8_t* out);

/* The 5 bytes of the zr_itv_ytm_t and the 12 of the zr_itv_dts_t of an
 * interval's fields (each carrying the value's sign) at `out`; a leading
 * field past nine digits raises ERROR_ITV_INVALID_INPUT_STR, as its text
 * did. */
void gw_conv_itv_ytm_from_fields(int32_t years, int32_t months, uint8_t* out);
void gw_conv_itv_dts_from_fields(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t nsec,
                                 uint8_t* out);

/* Converts the `nrows` rows of one fetched column in place; 0. */
int32_t gw_type_conv_col_to_zr_type(uint8_t* col, uint16_t* datlen, uint64_t colwid, int16_t* indicators,
                                    uint32_t nrows, int32_t zr_type, int32_t precision, int32_t scale);

/* Converts the current batch (row_cnt rows) of every column of `rset`;
 * 0 or the first non-zero column result. */
int32_t gw_type_conv_to_zr_type(gw_rset_t* rset);

/* The OUT values of the cursor's bind table as reply value entries, copied
 * with their bytes into memory of the reply's message allocator (they
 * outlive the cursor's release); returns their count and sets *values (NULL
 * when there are none). */
int32_t gw_type_conv_outparam_to_zr_type(gw_msgbuf_t* reply, gw_csr_t* csr, zrmsg_struct6_t** values);

/* Refuses with ERROR_GW_INVALID_PROTOCOL a request's bind values that cannot
 * be bound as sent: `count` values that are not `rows` x `params` with rows
 * at least 1, a type word differing from row 0's, a type code outside
 * 0..33, a length prefix past its field, a value of the wrong size for its
 * type. Logs the first fault. */
void gw_bind_values_check(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values, int32_t count);

/* Column types and widths of a bind table from the request's values. */
void gw_tab_set_colwid(gw_tab_t* tab, uint32_t ncols, const zrmsg_struct3_t* values, uint32_t rows);

/* How many of the first `rows` rows of (checked) values make a bind table
 * of at most `max_bytes`, slots, lengths and indicators counted: at least
 * 1, at most `rows`. */
uint32_t gw_bind_rows_within(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values, uint64_t max_bytes);

/* Fills the bind table from the request's (checked) values; *descriptors
 * becomes 1 when OCI descriptors were made into it. 0 or an OCI status. */
int32_t gw_data_conv_to_tgt_type(uint32_t rows, uint32_t params, const zrmsg_struct3_t* values, gw_tab_t* tab,
                                 gw_handle* handle, uint8_t* descriptors);

#ifdef __cplusplus
}
#endif
