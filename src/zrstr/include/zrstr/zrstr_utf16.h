/*
 * The UTF-16 row (charset id 4, alias UTF-16BE, Oracle name AL16UTF16): text
 * is big-endian UTF-16. The string operations work on 2-byte units (a
 * surrogate pair counts as two characters); to_ucs2 and from_ucs2 are copies
 * (swapped for little-endian); to_ucs4 and from_ucs4 join and split surrogate
 * pairs. Cells 10, 12 and 14 call the target set's UCS-2 encoder directly.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t zrstr_utf16_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_utf16_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_utf16_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_utf16_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_utf16_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_utf16_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                         uint8_t backward);
void zrstr_utf16_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                             int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_utf16_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_utf16_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);
int32_t zrstr_utf16_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_utf16_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);
int32_t zrstr_utf16_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                               int32_t buf_len, int32_t unit_size, int32_t* read_len,
                               int32_t* write_len);
int32_t zrstr_utf16_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                 int32_t str_len, int32_t unit_size, int32_t* read_len,
                                 int32_t* write_len);
/* zrstr_ucs2_get_byte_pos_with_disp_size (zrstr_search.h). */
void zrstr_utf16_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                             int32_t disp_size, int32_t* byte_pos,
                                             int32_t* disp_len, uint8_t* cut);
/* Only ASCII units (high byte 0, low byte below 0x80) change. */
int32_t zrstr_utf16_convert_case(int32_t mode, uint8_t* str, int32_t len);
/* Trailing U+0020 units; asserts str_len % 2 == 0. */
int32_t zrstr_utf16_get_first_trailing_space(const uint8_t* str, int32_t str_len);
/* byte_offset even, the unit there ASCII white space. */
bool zrstr_utf16_isspace(const uint8_t* str, int32_t byte_offset);

#ifdef __cplusplus
}
#endif
