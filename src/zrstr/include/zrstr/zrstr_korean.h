/*
 * The Korean rows: EUCKR (id 1, KS X 1001 in EUC form), MSWIN949 (id 2,
 * Windows code page 949: EUC-KR plus the 8,822 further Hangul syllables and
 * the user-defined rows 0xC9 and 0xFE) and ISO2022-KR (id 30, the 7-bit
 * form with shift codes of RFC 1557).
 *
 * EUCKR and MSWIN949 are double-byte rows (zrstr_double_byte.h): slot
 * contracts are those of zrstr_charset.h; values above U+FFFF given to
 * from_ucs4 become "?" with ZRSTR_CONV_REPLACED. A pair of code page 949
 * that KS X 1001 lacks is one character to every MSWIN949 operation: it
 * becomes one "?" in EUCKR, ASCII and ISO-2022-KR output.
 *
 * ISO2022-KR keeps its shift and designation state within one call only:
 * every call starts in ASCII without designation, and a writer always ends
 * its output in ASCII (it keeps room for the closing SI). Its string
 * operations other than locate_char raise ERROR_NOT_IMPLEMENTED.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* EUCKR: lead set 0xA1-0xFE; bytes 0x80-0xA0 and 0xFF are stray bytes. */
int32_t zrstr_euckr_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                             int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                             int32_t* write_len);
int32_t zrstr_euckr_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                             int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                             int32_t* write_len);
int32_t zrstr_euckr_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                            int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                            int32_t* read_len, int32_t* write_len);
int32_t zrstr_euckr_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                              int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                              int32_t* read_len, int32_t* write_len);
/* Cell 2 of EUCKR: KS X 1001 pairs copied (code page 949 holds them at the
 * same bytes); any other byte of 0x80 or more one "?" (one byte consumed). */
int32_t zrstr_euckr_to_mswin949(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                int32_t* read_len, int32_t* write_len);
/* Cell 30 of EUCKR: KS X 1001 pairs become shifted 7-bit pairs; any other
 * byte of 0x80 or more one "?" (one byte consumed). */
int32_t zrstr_euckr_to_iso2022kr(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
int32_t zrstr_euckr_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_euckr_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_euckr_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_euckr_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_euckr_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_euckr_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                         uint8_t backward);
void zrstr_euckr_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                             int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_euckr_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_euckr_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);
int32_t zrstr_euckr_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                            int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_euckr_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);
int32_t zrstr_euckr_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                               int32_t buf_len, int32_t unit_size, int32_t* read_len,
                               int32_t* write_len);
int32_t zrstr_euckr_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                 int32_t str_len, int32_t unit_size, int32_t* read_len,
                                 int32_t* write_len);
void zrstr_euckr_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                             int32_t disp_size, int32_t* byte_pos,
                                             int32_t* disp_len, uint8_t* cut);
int32_t zrstr_euckr_convert_case(int32_t mode, uint8_t* str, int32_t len);
bool zrstr_euckr_isspace(const uint8_t* str, int32_t byte_offset);

/* MSWIN949: lead set 0x81-0xFE; 0x80 and 0xFF are stray bytes. */
int32_t zrstr_mswin949_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                int32_t* read_len, int32_t* write_len);
/* Cell 1: KS X 1001 pairs copied; any other pair of code page 949 one "?"
 * (both bytes consumed); a byte that starts no character one "?". */
int32_t zrstr_mswin949_to_euckr(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                int32_t* read_len, int32_t* write_len);
int32_t zrstr_mswin949_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                int32_t* read_len, int32_t* write_len);
int32_t zrstr_mswin949_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                               int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                               int32_t* read_len, int32_t* write_len);
int32_t zrstr_mswin949_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
/* Cell 30 of MSWIN949: as zrstr_euckr_to_iso2022kr, but a pair of code page
 * 949 that KS X 1001 lacks is one "?" with both bytes consumed. */
int32_t zrstr_mswin949_to_iso2022kr(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                    int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                    int32_t* read_len, int32_t* write_len);
int32_t zrstr_mswin949_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_mswin949_count_byte(const uint8_t* str, int32_t char_cnt);
/* Forward scan: false exactly when a two-byte character starts at
 * byte_offset - 1, except that a byte that is never a second byte (0x40 and
 * below, 0x5B-0x60, 0x7B-0x7F) is always a leading byte. */
bool zrstr_mswin949_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_mswin949_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_mswin949_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_mswin949_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                            uint8_t backward);
void zrstr_mswin949_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_mswin949_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                               int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                               uint8_t big_endian);
int32_t zrstr_mswin949_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
int32_t zrstr_mswin949_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                               int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                               uint8_t big_endian);
int32_t zrstr_mswin949_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
int32_t zrstr_mswin949_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                  int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                  int32_t* write_len);
int32_t zrstr_mswin949_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                    int32_t str_len, int32_t unit_size, int32_t* read_len,
                                    int32_t* write_len);
void zrstr_mswin949_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                int32_t disp_size, int32_t* byte_pos,
                                                int32_t* disp_len, uint8_t* cut);
int32_t zrstr_mswin949_convert_case(int32_t mode, uint8_t* str, int32_t len);
bool zrstr_mswin949_isspace(const uint8_t* str, int32_t byte_offset);

/* Search helpers over MSWIN949 text (0x81-0xFE takes the next byte with
 * it); no slot uses them. */
/* byte_pos = the offset behind the first n characters, rest = the bytes
 * after it; fewer than n characters, or exactly len bytes taken: len and 0. */
void zrstr_mswin949_split_by_chars(const uint8_t* str, int32_t len, int32_t n, int32_t* byte_pos,
                                   int32_t* rest);
/* Byte start and length of char_cnt characters after the first char_start
 * ones (cut at len). */
void zrstr_mswin949_substr_pos(const uint8_t* str, int32_t len, int32_t char_start,
                               int32_t char_cnt, int32_t* byte_start, int32_t* byte_len);
/* Splits the pattern into characters (char_pos[k] its offset, char_len[k]
 * 1 or 2, char_pos[count] = len) and fills the Knuth-Morris-Pratt failure
 * table over them (fail[0] = -1). Each array holds len + 1 entries. */
void zrstr_mswin949_kmp_table(const uint8_t* pattern, int32_t len, int32_t* fail,
                              int32_t* char_pos, int32_t* char_len, int32_t* char_cnt);
/* Searches text from byte offset start a character at a time; true and
 * match = the offset of the first match, else false and match = text_len. */
bool zrstr_mswin949_kmp_search(const uint8_t* text, int32_t text_len, const uint8_t* pattern,
                               int32_t pattern_chars, const int32_t* char_pos,
                               const int32_t* char_len, const int32_t* fail, int32_t start,
                               int32_t* match);

/* ISO2022-KR. */
int32_t zrstr_iso2022kr_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
/* Cells 1 and 2: shifted KS X 1001 pairs with bit 7 set; a shifted pair
 * without a character is one "?" for its first byte, as through UCS-2. */
int32_t zrstr_iso2022kr_to_euckr(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
int32_t zrstr_iso2022kr_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
/* Every other cell: the generic conversion through UCS-2 whose passes keep
 * the shift and designation state, so text of any length converts whole. */
int32_t zrstr_iso2022kr_convert_via_ucs2(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                         int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                         int32_t* read_len, int32_t* write_len);
/* Characters from 1; shift codes and designators belong to no character. */
void zrstr_iso2022kr_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                 int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
int32_t zrstr_iso2022kr_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                uint8_t big_endian);
int32_t zrstr_iso2022kr_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                  int32_t str_len, int32_t* read_len, int32_t* write_len,
                                  uint8_t big_endian);
int32_t zrstr_iso2022kr_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                uint8_t big_endian);
int32_t zrstr_iso2022kr_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                  int32_t str_len, int32_t* read_len, int32_t* write_len,
                                  uint8_t big_endian);
int32_t zrstr_iso2022kr_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                   int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                   int32_t* write_len);
int32_t zrstr_iso2022kr_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                     int32_t str_len, int32_t unit_size, int32_t* read_len,
                                     int32_t* write_len);
/* Raise ERROR_NOT_IMPLEMENTED naming themselves: the stream's shift state
 * is unknown at an arbitrary offset. */
int32_t zrstr_iso2022kr_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_iso2022kr_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_iso2022kr_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_iso2022kr_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_iso2022kr_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_iso2022kr_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                             uint8_t backward);
void zrstr_iso2022kr_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                 int32_t disp_size, int32_t* byte_pos,
                                                 int32_t* disp_len, uint8_t* cut);
int32_t zrstr_iso2022kr_convert_case(int32_t mode, uint8_t* str, int32_t len);
int32_t zrstr_iso2022kr_get_first_trailing_space(const uint8_t* str, int32_t len);
bool zrstr_iso2022kr_isspace(const uint8_t* str, int32_t byte_offset);

#ifdef __cplusplus
}
#endif
