/*
 * The GBK row (id 11, Windows code page 936) over the double-byte pattern
 * (zrstr_double_byte.h) and its steps (zrstr_gbk_steps.h).
 *
 * Every byte 0x81-0xFE takes the next byte with it; 0x80 is the euro sign,
 * a character of one byte, and 0xFF a stray byte. Trails include 0x40-0x7E,
 * so whether a byte starts a character is found by walking from the start
 * of the text (a byte below 0x40 or 0x7F always does).
 */
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_chinese.h"
#include "zrstr_double_byte.h"
#include "zrstr_gbk_steps.h"

using namespace zrstr_internal;

namespace {

using gbk = double_byte<gbk_traits>;

}  // namespace

// The text has to be taken by character, as a trail from 0x40 to 0x7E looks like ASCII: 0x81 0x41
// is one character and holds no letter A.
extern "C" int32_t zrstr_mswin936_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return gbk::to_ascii(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// The character set ids are handed on unchanged. Unlike the JA16SJIS row, which splits the work
// between two templates, string operations and conversions here all come from the one gbk type, so
// a change to its traits can reach both.
extern "C" int32_t zrstr_mswin936_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return gbk::to_utf16(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// The euro sign sets the worst growth among valid characters: the single byte 0x80 is U+20AC,
// three bytes in UTF-8 (0xE2 0x82 0xAC), while a pair for a character up to U+FFFF grows from two
// bytes to at most three.
extern "C" int32_t zrstr_mswin936_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                          int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                          int32_t* read_len, int32_t* write_len) {
    return gbk::to_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_mswin936_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                            int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return gbk::from_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// 0x80 counts as a character by itself although its high bit is set: 0x80 0x81 0x40 0x41 is the
// euro sign, a pair and a letter, so four bytes give 3.
extern "C" int32_t zrstr_mswin936_count_char(const uint8_t* str, int32_t byte_cnt) {
    return gbk::count_char(str, byte_cnt);
}

// For 0x80 0x81 0x40 0x41, two characters are 3 bytes. There is no length argument to stop at, so
// char_cnt must not exceed the characters str really holds.
extern "C" int32_t zrstr_mswin936_count_byte(const uint8_t* str, int32_t char_cnt) {
    return gbk::count_byte(str, char_cnt);
}

// A byte from 0x81 to 0xFE can be lead or trail, and only its place in the walk from str decides:
// in 0x81 0x81 0x81 the middle byte trails and the last one leads. An str pointing into the middle
// of a pair shifts every answer up to the next byte that settles the boundary.
extern "C" bool zrstr_mswin936_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return gbk::forward_scan_leading(str, byte_offset);
}

// Stepping back one byte is enough because no character is longer than two. In 0x81 0x41 offset 1
// gives 0, but in 0x80 0x41 it gives 1, since the euro sign takes no second byte.
extern "C" int32_t zrstr_mswin936_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return gbk::forward_scan_leading(str, byte_offset) ? byte_offset : byte_offset - 1;
}

// True for a one-byte character as well as for a trail, so it cannot be replaced by negating the
// leading-byte test: for a letter at the start of the text both hold.
extern "C" bool zrstr_mswin936_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    return gbk::is_char_ending_byte(str, byte_offset);
}

extern "C" int32_t zrstr_mswin936_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                       uint8_t backward) {
    return gbk::get_char_ending_byte(str, byte_offset, backward);
}

extern "C" void zrstr_mswin936_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                           int32_t* start_pos, int32_t* end_pos,
                                           int32_t* char_cnt) {
    gbk::locate_char(str, str_len, char_pos, start_pos, end_pos, char_cnt);
}

// One unit is two bytes, so even the one-byte euro sign doubles in size: 0x80 becomes 0x20 0xAC
// with big_endian set and 0xAC 0x20 without.
extern "C" int32_t zrstr_mswin936_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                          int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    return gbk::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin936_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len, int32_t* write_len,
                                            uint8_t big_endian) {
    return gbk::from_ucs2(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

// Each unit takes four bytes, so ASCII text and the euro sign grow fourfold: 0x80 becomes 0x00
// 0x00 0x20 0xAC in big-endian order.
extern "C" int32_t zrstr_mswin936_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                          int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    return gbk::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin936_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len, int32_t* write_len,
                                            uint8_t big_endian) {
    return gbk::from_ucs4(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

// The unit width is an argument here instead of part of the name, and the byte order is not
// selectable; callers that need a given order use the UCS-2 or UCS-4 entry.
extern "C" int32_t zrstr_mswin936_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                             int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                             int32_t* write_len) {
    return gbk::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_mswin936_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                               int32_t str_len, int32_t unit_size,
                                               int32_t* read_len, int32_t* write_len) {
    return gbk::from_unicode(buf, buf_len, str, str_len, unit_size, read_len, write_len);
}

extern "C" void zrstr_mswin936_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                           int32_t disp_size, int32_t* byte_pos,
                                                           int32_t* disp_len, uint8_t* cut) {
    gbk::get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

// Overwrites str. Letters have to be told from trails of the same value: changing 0x41 to 0x61 in
// the pair 0x81 0x41 would give a different character, not a lowercase one.
extern "C" int32_t zrstr_mswin936_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    return gbk::convert_case(mode, str, len);
}

// The order matters for meaning, not only for speed: the ASCII test looks at a byte by its value,
// so the scan must first establish that a character starts there.
extern "C" bool zrstr_mswin936_isspace(const uint8_t* str, int32_t byte_offset) {
    return gbk::forward_scan_leading(str, byte_offset) && zrstr_ascii_isspace(str, byte_offset);
}
