/*
 * The UTF-8 row (charset id 3, Oracle name UTF8).
 *
 * Decoding is strict (the well-formed sequences of the Unicode Standard):
 * each ill-formed byte becomes one "?" and decoding resumes at the next byte.
 * Through UCS-2 a four-byte character becomes one "?" unit, so that every
 * character still gives exactly one unit; through UCS-4 the whole code space
 * passes. The string operations (slots 32-38, 45) step by the length that the
 * lead byte announces without checking the bytes behind it.
 *
 * Case conversion maps two- and three-byte characters in place by the row's
 * own tables (generated, see tools/gen_zrstr_utf8_case.py); the display width
 * counts East Asian wide characters as two columns.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One record of a case table: source and target as UTF-8, NUL-padded. */
typedef struct zrstr_utf8_case_rec {
    uint8_t src[7];
    uint8_t dst[7];
} zrstr_utf8_case_rec_t;

enum {
    ZRSTR_UTF8_LOWER_TABLE_SIZE = 502, /* upper case to lower case */
    ZRSTR_UTF8_UPPER_TABLE_SIZE = 489, /* lower case to upper case */
};

/* The three-byte case tables, sorted by source. Records whose target is a
 * two-byte character are found by the lookup but not applied. */
extern const zrstr_utf8_case_rec_t zrstr_utf8_lower_table[ZRSTR_UTF8_LOWER_TABLE_SIZE];
extern const zrstr_utf8_case_rec_t zrstr_utf8_upper_table[ZRSTR_UTF8_UPPER_TABLE_SIZE];

/* Index of the record whose source equals the key (its first min(key_len, 7)
 * bytes up to a NUL), or -1. Bisection; keeps its state on the stack. */
int32_t zrstr_utf8_case_lookup(const uint8_t* key, int32_t key_len,
                               const zrstr_utf8_case_rec_t* table, int32_t count);

/* Cell 0: ASCII kept, each other well-formed character one "?" with
 * ZRSTR_CONV_REPLACED, each ill-formed byte one "?"; an incomplete character
 * at the end stops the conversion with ZRSTR_CONV_PARTIAL. */
int32_t zrstr_utf8_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                            int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                            int32_t* write_len);
/* zrstr_utf8_to_ucs2 with big_endian = 1, in the shape of a cell. */
int32_t zrstr_utf8_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                            int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                            int32_t* write_len);

/* Cell 4: into big-endian UTF-16, a four-byte character as its surrogate
 * pair; the results of zrstr_convert_via_ucs4 between this row and UTF16. */
int32_t zrstr_utf8_to_utf16_cell(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
int32_t zrstr_utf8_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_utf8_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_utf8_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_utf8_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_utf8_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_utf8_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                        uint8_t backward);
void zrstr_utf8_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                            int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_utf8_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian);
/* A surrogate pair becomes its four-byte character, a lone surrogate "?"
 * with ZRSTR_CONV_REPLACED; a high surrogate that ends the input stays
 * unread (ZRSTR_CONV_PARTIAL). */
int32_t zrstr_utf8_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                             int32_t str_len, int32_t* read_len, int32_t* write_len,
                             uint8_t big_endian);
int32_t zrstr_utf8_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian);
/* Surrogates and values above U+10FFFF become "?" with ZRSTR_CONV_REPLACED. */
int32_t zrstr_utf8_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                             int32_t str_len, int32_t* read_len, int32_t* write_len,
                             uint8_t big_endian);
int32_t zrstr_utf8_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                              int32_t buf_len, int32_t unit_size, int32_t* read_len,
                              int32_t* write_len);
int32_t zrstr_utf8_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                int32_t str_len, int32_t unit_size, int32_t* read_len,
                                int32_t* write_len);
void zrstr_utf8_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                            int32_t disp_size, int32_t* byte_pos,
                                            int32_t* disp_len, uint8_t* cut);
/* Length-preserving in modes 1-3; ill-formed bytes and characters cut by the
 * end of the text stay unchanged. */
int32_t zrstr_utf8_convert_case(int32_t mode, uint8_t* str, int32_t len);
/* Slot 34 at byte_offset, then zrstr_ascii_isspace. */
bool zrstr_utf8_isspace(const uint8_t* str, int32_t byte_offset);

#ifdef __cplusplus
}
#endif
