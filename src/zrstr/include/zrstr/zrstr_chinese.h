/*
 * The Chinese rows: GBK (id 11, Windows code page 936), ZHT16HKSCS (id 13,
 * code page 950 with the HKSCS characters of lead row 0x8C), ZHT16BIG5
 * (id 28, Big5 as code page 950 maps it) and ZHT16MSWIN950 (id 29, code
 * page 950).
 *
 * All four are double-byte rows (zrstr_double_byte.h): slot contracts are
 * those of zrstr_charset.h. A value above U+FFFF given to from_ucs4 becomes
 * "?" with ZRSTR_CONV_REPLACED, but for the 29 such characters that
 * ZHT16HKSCS holds in row 0x8C, which its to_ucs4 and from_ucs4 carry
 * whole. The Big5 rows' slot 48 is the ASCII row's zrstr_ascii_isspace.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* GBK: lead set 0x81-0xFE; 0x80 is the euro sign (one byte), 0xFF a stray
 * byte. */
int32_t zrstr_mswin936_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                                uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
/* Has the parameter list of a conversion cell, which carries no big_endian argument, so the caller
   cannot choose the byte order here. Where that choice matters, zrstr_mswin936_to_ucs2 takes it as
   a parameter. */
int32_t zrstr_mswin936_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                                uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
/* The text can grow: a two-byte GBK character can take three bytes in UTF-8, and the one-byte euro
   sign 0x80 becomes the three bytes E2 82 AC. A buffer of str_len bytes may therefore fill early;
   on ZRSTR_CONV_PARTIAL the caller goes on from read_len with a fresh buffer. */
int32_t zrstr_mswin936_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                               int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                               int32_t* read_len, int32_t* write_len);
/* Runs the other way from its neighbours: str holds UTF-8 and buf receives GBK, so src_cs is the
   UTF8 id and dst_cs the GBK id. Input that ends inside a UTF-8 sequence gives ZRSTR_CONV_PARTIAL,
   and the unread tail has to be put in front of the next piece. */
int32_t zrstr_mswin936_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                 int32_t* read_len, int32_t* write_len);
/* Counts beginnings, so a pair cut by byte_cnt still counts: for 0x41 0xB0 0xA1 with byte_cnt 2
   the result is 2, although the second character is incomplete. */
int32_t zrstr_mswin936_count_char(const uint8_t* str, int32_t byte_cnt);
/* The inverse measure of count_char: for 0x41 0xB0 0xA1 and char_cnt 2 the result is 3. No text
   length is passed, so the function cannot be told where the buffer ends. */
int32_t zrstr_mswin936_count_byte(const uint8_t* str, int32_t char_cnt);
/* Takes the text and an offset, not a single byte, because a byte's value does not settle its role
   in GBK: the second byte of a pair may itself lie in the lead set. str should therefore point at
   a character boundary. */
bool zrstr_mswin936_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
/* In 0x41 0xB0 0xA1, offsets 1 and 2 both give 1, and offset 0 gives 0. Use it to move a cut point
   back to a boundary before splitting text. */
int32_t zrstr_mswin936_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
/* In 0x41 0xB0 0xA1 this holds for offsets 0 and 2 but not for 1, so text may be cut behind an
   offset for which it is true. */
bool zrstr_mswin936_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
/* For 0x41 0xB0 0xA1 and offset 1, backward 0 gives 2 (the end of the pair) and backward 1 gives 0
   (the end of the character before). If the text began with the pair, offset 0 with backward 1
   would give -1, which callers must check before using the result as an index. */
int32_t zrstr_mswin936_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                            uint8_t backward);
/* For 0x41 0xB0 0xA1, char_pos 2 gives the range 1 to 2 and char_cnt 2. char_pos 5 gives the same
   range and count, so a caller detects a short text by comparing char_cnt with char_pos. */
void zrstr_mswin936_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
/* ucs2_len is in bytes, not units: 0x41 0xB0 0xA1 becomes two units and needs 4 bytes. A lead byte
   at the very end of str gives ZRSTR_CONV_PARTIAL and has to be joined with the next piece of
   text. */
int32_t zrstr_mswin936_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
/* An output of 3 bytes cannot hold two double-byte characters, so such a call returns
   ZRSTR_CONV_PARTIAL and the caller resumes at read_len. An odd ucs2_len also ends inside a unit
   and is partial. */
int32_t zrstr_mswin936_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
/* Each unit takes 4 bytes, so a text of one-byte characters grows fourfold: 10 bytes of ASCII need
   a ucs4_len of 40. */
int32_t zrstr_mswin936_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_mswin936_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
/* Any unit_size other than 2 selects the UCS-4 decoder, so a wrong value is not rejected but
   changes the output width. The units are little-endian whatever the platform. */
int32_t zrstr_mswin936_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                  int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                  int32_t* write_len);
/* Needs the same unit_size that produced buf, and little-endian units; the big-endian output of
   zrstr_mswin936_to_ucs2 must go back through zrstr_mswin936_from_ucs2 instead. */
int32_t zrstr_mswin936_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                    int32_t str_len, int32_t unit_size, int32_t* read_len,
                                    int32_t* write_len);
/* byte_pos is the length to cut the text to and disp_len the width to pad from; they are in
   different units and must not be exchanged. */
void zrstr_mswin936_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                int32_t disp_size, int32_t* byte_pos,
                                                int32_t* disp_len, uint8_t* cut);
/* A byte-wise ASCII loop is no substitute: the second byte of a pair may have the value of a
   letter, as in 0x81 0x61, and changing it would yield another character. The result is a length
   in mode 4 and 0 in modes 1 to 3, so it must not be taken as the new length there. */
int32_t zrstr_mswin936_convert_case(int32_t mode, uint8_t* str, int32_t len);
/* byte_offset should be the first byte of a character; zrstr_mswin936_get_char_leading_byte finds
   it from any offset. */
bool zrstr_mswin936_isspace(const uint8_t* str, int32_t byte_offset);

/* ZHT16BIG5: decoders take 0x81-0xFE as the first byte of a pair, the
 * string operations 0x81-0xC6 and 0xC9-0xFE (0xC7 and 0xC8 count as
 * characters of one byte). A byte below 0x40 always starts a character. */
int32_t zrstr_zht16big5_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                 int32_t* write_len);
int32_t zrstr_zht16big5_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                 int32_t* write_len);
/* A pair can become three UTF-8 bytes, so size buf for growth or loop on ZRSTR_CONV_PARTIAL. */
int32_t zrstr_zht16big5_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                int32_t* read_len, int32_t* write_len);
int32_t zrstr_zht16big5_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                  int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                  int32_t* read_len, int32_t* write_len);
/* Can disagree with the decoders: 0xC7 0x41 counts as two characters here, while
   zrstr_zht16big5_to_ucs2 takes the 0xC7 as the start of a pair. Do not size decoder output or
   check its unit count by this number. */
int32_t zrstr_zht16big5_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_zht16big5_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_zht16big5_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
/* A byte such as 0x30 gives its own offset even right after a lead byte, so a broken pair does not
   swallow a following digit or control character. */
int32_t zrstr_zht16big5_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_zht16big5_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_zht16big5_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                             uint8_t backward);
/* Shares the string operations' lead set, so after 0xC7 or 0xC8 a position found here may fall
   between two bytes that the decoders read as one pair. */
void zrstr_zht16big5_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                 int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
/* Reads a wider lead set than the string operations, so split the input by read_len, not by
   positions from locate_char, when decoding piece by piece. */
int32_t zrstr_zht16big5_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                uint8_t big_endian);
int32_t zrstr_zht16big5_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                  int32_t str_len, int32_t* read_len, int32_t* write_len,
                                  uint8_t big_endian);
int32_t zrstr_zht16big5_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                uint8_t big_endian);
int32_t zrstr_zht16big5_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                  int32_t str_len, int32_t* read_len, int32_t* write_len,
                                  uint8_t big_endian);
int32_t zrstr_zht16big5_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                   int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                   int32_t* write_len);
int32_t zrstr_zht16big5_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                     int32_t str_len, int32_t unit_size, int32_t* read_len,
                                     int32_t* write_len);
void zrstr_zht16big5_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                 int32_t disp_size, int32_t* byte_pos,
                                                 int32_t* disp_len, uint8_t* cut);
/* Second bytes in Big5 also overlap the ASCII letters, as in 0xA4 0x61, so case may change only at
   character boundaries. Mode 4 stores a NUL behind the text and needs one byte more than len. */
int32_t zrstr_zht16big5_convert_case(int32_t mode, uint8_t* str, int32_t len);

/* ZHT16MSWIN950: ZHT16BIG5 with the cells 0xF9D6-0xF9FE. */
int32_t zrstr_zht16mswin950_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                     int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                     int32_t* read_len, int32_t* write_len);
int32_t zrstr_zht16mswin950_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                     int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                     int32_t* read_len, int32_t* write_len);
int32_t zrstr_zht16mswin950_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                    int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                    int32_t* read_len, int32_t* write_len);
/* The extra cells make this differ from zrstr_zht16big5_from_utf8: characters of 0xF9D6-0xF9FE
   have a code here, so dst_cs and the function must name the same row. */
int32_t zrstr_zht16mswin950_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                      int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                      int32_t* read_len, int32_t* write_len);
int32_t zrstr_zht16mswin950_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_zht16mswin950_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_zht16mswin950_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_zht16mswin950_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_zht16mswin950_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_zht16mswin950_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                 uint8_t backward);
void zrstr_zht16mswin950_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                     int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
/* Adds the 41 cells 0xF9D6 to 0xF9FE (0xFE - 0xD6 + 1) to what the ZHT16BIG5 decoder maps; text
   using them does not survive a trip through that row. */
int32_t zrstr_zht16mswin950_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                    int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                    uint8_t big_endian);
int32_t zrstr_zht16mswin950_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                      int32_t str_len, int32_t* read_len, int32_t* write_len,
                                      uint8_t big_endian);
int32_t zrstr_zht16mswin950_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                    int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                    uint8_t big_endian);
int32_t zrstr_zht16mswin950_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                      int32_t str_len, int32_t* read_len, int32_t* write_len,
                                      uint8_t big_endian);
int32_t zrstr_zht16mswin950_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                       int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                       int32_t* write_len);
int32_t zrstr_zht16mswin950_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                         int32_t str_len, int32_t unit_size, int32_t* read_len,
                                         int32_t* write_len);
void zrstr_zht16mswin950_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                     int32_t disp_size, int32_t* byte_pos,
                                                     int32_t* disp_len, uint8_t* cut);
int32_t zrstr_zht16mswin950_convert_case(int32_t mode, uint8_t* str, int32_t len);

/* ZHT16HKSCS: ZHT16MSWIN950 with row 0x8C. zrstr_mswin950_from_ucs2 is
 * also the UTF16 row's cell 13 (big-endian units). */
int32_t zrstr_mswin950_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                                uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
/* The prefix zrstr_mswin950_ belongs to ZHT16HKSCS (id 13); the row named ZHT16MSWIN950 (id 29)
   uses zrstr_zht16mswin950_. The two sets have matching signatures, so a mix-up compiles and shows
   itself only in the text of row 0x8C. */
int32_t zrstr_mswin950_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                                uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                int32_t* write_len);
int32_t zrstr_mswin950_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_mswin950_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_mswin950_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_mswin950_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_mswin950_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_mswin950_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                            uint8_t backward);
void zrstr_mswin950_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
/* One 16-bit unit cannot hold the 29 characters of row 0x8C above U+FFFF; use
   zrstr_mswin950_to_ucs4 where they must be kept. */
int32_t zrstr_mswin950_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
/* Pass big_endian explicitly: UTF16 text needs 1, while units produced by
   zrstr_mswin950_to_unicode are little-endian and need 0. */
int32_t zrstr_mswin950_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
/* A row 0x8C character above U+FFFF comes out as a single 4-byte unit, not as a surrogate pair,
   and zrstr_mswin950_from_ucs4 turns that unit back into its two bytes. */
int32_t zrstr_mswin950_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                               int32_t* read_len, int32_t* write_len, uint8_t big_endian);
int32_t zrstr_mswin950_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                 int32_t str_len, int32_t* read_len, int32_t* write_len,
                                 uint8_t big_endian);
/* Here unit_size also decides what survives: 2 goes through UCS-2, and other values through UCS-4,
   which carries the 29 characters above U+FFFF whole. */
int32_t zrstr_mswin950_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                  int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                  int32_t* write_len);
int32_t zrstr_mswin950_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                    int32_t str_len, int32_t unit_size, int32_t* read_len,
                                    int32_t* write_len);
void zrstr_mswin950_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                int32_t disp_size, int32_t* byte_pos,
                                                int32_t* disp_len, uint8_t* cut);
int32_t zrstr_mswin950_convert_case(int32_t mode, uint8_t* str, int32_t len);

#ifdef __cplusplus
}
#endif
