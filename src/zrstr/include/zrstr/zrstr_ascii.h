/*
 * The ASCII row (charset id 0, Oracle name US7ASCII): one byte per
 * character. Its string operations are shared by other rows: slot 47
 * (zrstr_ascii_get_first_trailing_space) of most rows, slot 48
 * (zrstr_ascii_isspace) of the VN8VN3 and Big5 rows and inside the isspace of
 * the multi-byte rows, slots 32-38 and 45 of VN8VN3.
 *
 * Through UCS-2 the row is 8-bit transparent (bytes 0x80-0xFF are U+0080 to
 * U+00FF and back); through UCS-4 it is not: every value from 0x80 encodes to
 * "?". Slot contracts are those of zrstr_charset.h.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Cell 31: each byte through the US8ICL (EBCDIC) map; ZRSTR_CONV_REPLACED
 * whenever the mapped byte is 0x6F, the US8ICL "?" (so "#" and "?" set it). */
int32_t zrstr_ascii_to_us8icl(int32_t src_cs, const uint8_t* str, int32_t str_len,
                              int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                              int32_t* write_len);

/* min(bytes before the first NUL, byte_cnt); never reads past byte_cnt. */
int32_t zrstr_ascii_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_ascii_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_ascii_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_ascii_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_ascii_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_ascii_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                         uint8_t backward);
void zrstr_ascii_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                             int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_ascii_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
/* A unit above 0xFF becomes "?" with ZRSTR_CONV_REPLACED. */
int32_t zrstr_ascii_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);
int32_t zrstr_ascii_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
/* A value of 0x80 or more becomes "?" with ZRSTR_CONV_REPLACED. */
int32_t zrstr_ascii_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);
int32_t zrstr_ascii_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                               int32_t buf_len, int32_t unit_size, int32_t* read_len,
                               int32_t* write_len);
int32_t zrstr_ascii_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                 int32_t str_len, int32_t unit_size, int32_t* read_len,
                                 int32_t* write_len);
/* One column per byte: str_len < disp_size keeps the whole text (cut 0),
 * otherwise disp_size bytes with cut 1 (also when they are equal). */
void zrstr_ascii_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                             int32_t disp_size, int32_t* byte_pos,
                                             int32_t* disp_len, uint8_t* cut);
/* Only bytes below 0x80 change; mode 3 counts digits as part of words. */
int32_t zrstr_ascii_convert_case(int32_t mode, uint8_t* str, int32_t len);
/* Only the byte 0x20 counts as a blank; -1 for len <= 0. */
int32_t zrstr_ascii_get_first_trailing_space(const uint8_t* str, int32_t len);
/* Byte below 0x80 that is a space, tab, LF, VT, FF or CR. */
bool zrstr_ascii_isspace(const uint8_t* str, int32_t byte_offset);

#ifdef __cplusplus
}
#endif
