/*
 * The Japanese rows: SJIS (id 5, Shift_JIS-2004), JA16SJIS (id 6, Windows
 * code page 932), their tilde rows JA16SJISTILDE (id 7) and SJISTILDE
 * (id 27), JA16EUC (id 8, EUC-JP with JIS X 0212 and JIS X 0213) and its
 * tilde row JA16EUCTILDE (id 9).
 *
 * Slot contracts are those of zrstr_charset.h, with these replacements: a
 * decoder writes U+FF1F (FULLWIDTH QUESTION MARK) for bytes without a
 * character; an encoder writes 0x81 0x48 (Shift-JIS rows) or 0xA1 0xA9
 * (EUC-JP rows), also for values above U+FFFF given to from_ucs4. A JIS X
 * 0213 composed character decodes into two units (base, combining mark) and
 * needs room for both; the encoders write a base followed by its mark as the
 * composed code where the row's order of tables reaches JIS X 0213 for it.
 * The user-defined areas (Shift-JIS leads 0xF0-0xF9, EUC-JP rows 0xF5-0xFE)
 * are U+E000-E757 both ways.
 *
 * A tilde row is its base row with to_ucs2, to_ucs4 and to_unicode replaced:
 * 0x8160 (EUC-JP 0xA1C1) decodes to U+FF5E, and in SJISTILDE 0x8161 and
 * 0x817C to U+2225 and U+FF0D; everything else, cell 4 included, is the base
 * row's.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SJIS: one-byte JIS X 0201 (0x5C yen sign, 0x7E overline, 0xA1-0xDF
 * katakana); pairs after 0x81-0x9F, 0xE0-0xEA, 0xF0-0xF9 for the string
 * operations. */
int32_t zrstr_sjis_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                            uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len);
int32_t zrstr_sjis_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                            uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len);
int32_t zrstr_sjis_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                           int32_t* read_len, int32_t* write_len);
int32_t zrstr_sjis_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                             int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                             int32_t* read_len, int32_t* write_len);
/* The cell between SJIS and SJISTILDE, both ways: each character copied as it is,
 * bytes without a character replaced as through UCS-2. */
int32_t zrstr_sjis_checked_copy(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
int32_t zrstr_sjis_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_sjis_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_sjis_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_sjis_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_sjis_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_sjis_get_char_ending_byte(const uint8_t* str, int32_t byte_offset, uint8_t backward);
void zrstr_sjis_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                            int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_sjis_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_sjis_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str, int32_t str_len,
                             int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_sjis_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_sjis_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str, int32_t str_len,
                             int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_sjis_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t unit_size, int32_t* read_len, int32_t* write_len);
int32_t zrstr_sjis_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str, int32_t str_len,
                                int32_t unit_size, int32_t* read_len, int32_t* write_len);
void zrstr_sjis_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len, int32_t disp_size,
                                            int32_t* byte_pos, int32_t* disp_len, uint8_t* cut);
int32_t zrstr_sjis_convert_case(int32_t mode, uint8_t* str, int32_t len);
bool zrstr_sjis_isspace(const uint8_t* str, int32_t byte_offset);

/* SJISTILDE's decoders. */
int32_t zrstr_sjis_tld_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_sjis_tld_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_sjis_tld_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                  int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                  int32_t* write_len);

/* JA16SJIS: ASCII, 0xA1-0xDF katakana; pairs after 0x81-0x9F, 0xE0-0xEA,
 * 0xED-0xEE, 0xF0-0xFF for the string operations. */
int32_t zrstr_mswin932_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                                uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
int32_t zrstr_mswin932_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                                uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
int32_t zrstr_mswin932_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                               int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                               int32_t* read_len, int32_t* write_len);
int32_t zrstr_mswin932_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
/* The cell between JA16SJIS and JA16SJISTILDE, both ways: each character copied as it is,
 * bytes without a character replaced as through UCS-2. */
int32_t zrstr_mswin932_checked_copy(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                    int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                    int32_t* write_len);
int32_t zrstr_mswin932_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_mswin932_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_mswin932_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_mswin932_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_mswin932_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_mswin932_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                            uint8_t backward);
void zrstr_mswin932_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_mswin932_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_mswin932_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
int32_t zrstr_mswin932_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_mswin932_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
int32_t zrstr_mswin932_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                  int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                  int32_t* write_len);
int32_t zrstr_mswin932_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                    int32_t str_len, int32_t unit_size, int32_t* read_len,
                                    int32_t* write_len);
void zrstr_mswin932_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                int32_t disp_size, int32_t* byte_pos,
                                                int32_t* disp_len, uint8_t* cut);
int32_t zrstr_mswin932_convert_case(int32_t mode, uint8_t* str, int32_t len);
bool zrstr_mswin932_isspace(const uint8_t* str, int32_t byte_offset);

/* JA16SJISTILDE's decoders. */
int32_t zrstr_mswin932_tld_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                   int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                   uint8_t big_endian);
int32_t zrstr_mswin932_tld_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                   int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                   uint8_t big_endian);
int32_t zrstr_mswin932_tld_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                      int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                      int32_t* write_len);

/* JA16EUC: ASCII; two bytes after 0xA1-0xFE and 0x8E (katakana), three after
 * 0x8F; 0x80-0x8D, 0x90-0xA0, 0xFF are stray bytes. The boundary tests
 * (slots 34-37) step back to a byte below 0x80, 0x8E, 0x8F or the start of
 * the text and walk forward from there. */
int32_t zrstr_eucjp_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                             uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len);
int32_t zrstr_eucjp_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                             uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len);
int32_t zrstr_eucjp_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                            int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                            int32_t* read_len, int32_t* write_len);
int32_t zrstr_eucjp_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                              int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                              int32_t* read_len, int32_t* write_len);
/* The cell between JA16EUC and JA16EUCTILDE, both ways: each character copied as it is,
 * bytes without a character replaced as through UCS-2. */
int32_t zrstr_eucjp_checked_copy(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                 int32_t* write_len);
int32_t zrstr_eucjp_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_eucjp_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_eucjp_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_eucjp_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_eucjp_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_eucjp_get_char_ending_byte(const uint8_t* str, int32_t byte_offset, uint8_t backward);
void zrstr_eucjp_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                             int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_eucjp_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_eucjp_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str, int32_t str_len,
                              int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_eucjp_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_eucjp_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str, int32_t str_len,
                              int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_eucjp_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                               int32_t unit_size, int32_t* read_len, int32_t* write_len);
int32_t zrstr_eucjp_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str, int32_t str_len,
                                 int32_t unit_size, int32_t* read_len, int32_t* write_len);
void zrstr_eucjp_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len, int32_t disp_size,
                                             int32_t* byte_pos, int32_t* disp_len, uint8_t* cut);
int32_t zrstr_eucjp_convert_case(int32_t mode, uint8_t* str, int32_t len);
bool zrstr_eucjp_isspace(const uint8_t* str, int32_t byte_offset);

/* JA16EUCTILDE's decoders. */
int32_t zrstr_eucjp_tld_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                uint8_t big_endian);
int32_t zrstr_eucjp_tld_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                uint8_t big_endian);
int32_t zrstr_eucjp_tld_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                   int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                   int32_t* write_len);

#ifdef __cplusplus
}
#endif
