/*
 * The JA16SJIS row (id 6, Windows code page 932) over the double-byte pattern
 * (zrstr_double_byte.h) for its string operations and the Japanese
 * conversion loops (zrstr_japanese_loops.h) with the steps of
 * zrstr_shift_jis_steps.h.
 *
 * Second bytes include ASCII, so whether a byte starts a character is found
 * by walking from the start of the text, with shortcuts for bytes that never
 * follow a lead. Whether a byte ends one is told by the parity of the run of
 * bytes from 0x80 up before it, which takes a halfwidth katakana before a
 * pair (0xB1 0x82 0xA0) for a pair's lead. JIS X 0208 cells decode as the
 * standard maps them (0x8160 U+301C), not as code page 932 does (U+FF5E),
 * and JIS X 0213 fills the cells code page 932 leaves empty.
 */
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_japanese.h"
#include "zrstr_double_byte.h"
#include "zrstr_japanese_loops.h"
#include "zrstr_shift_jis_steps.h"

using namespace zrstr_internal;

namespace {

using text = double_byte<mswin932_text>;
using conv = japanese_conversions<mswin932_codec<false>>;

}  // namespace

// The one conversion taken from text instead of conv. A trail can have the value of an ASCII
// letter, so the bytes have to be split into characters first: 0x83 0x41 is one katakana, not a
// stray byte followed by the letter A.
extern "C" int32_t zrstr_mswin932_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return text::to_ascii(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// The JA16SJISTILDE row uses this entry too, so src_cs can be 6 or 7 and has to be handed on as it
// came: conv itself is fixed to the codec without the tilde mapping.
extern "C" int32_t zrstr_mswin932_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return conv::to_utf16(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Output can be three times as long as the input: the halfwidth katakana 0xB1 is U+FF71 (0xB1 +
// 0xFEC0), which takes the three bytes 0xEF 0xBD 0xB1.
extern "C" int32_t zrstr_mswin932_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                          int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                          int32_t* read_len, int32_t* write_len) {
    return conv::to_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Encoding is shared with the tilde row, so U+FF5E (0xEF 0xBD 0x9E) becomes 0x81 0x60. This row
// decodes that pair as U+301C, so the character does not survive a round trip here, while under id
// 7 it does.
extern "C" int32_t zrstr_mswin932_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                            int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return conv::from_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_mswin932_checked_copy(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                               int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                               int32_t* read_len, int32_t* write_len) {
    return conv::copy_checked(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Counts characters, not bytes from 0x80 up: 0xB1 0x82 0xA0 is a halfwidth katakana and a pair, so
// three bytes give 2.
extern "C" int32_t zrstr_mswin932_count_char(const uint8_t* str, int32_t byte_cnt) {
    return text::count_char(str, byte_cnt);
}

// The inverse of count_char: for 0xB1 0x82 0xA0, one character is 1 byte and two are 3. No text
// length is passed, so the caller has to know that str holds char_cnt characters.
extern "C" int32_t zrstr_mswin932_count_byte(const uint8_t* str, int32_t char_cnt) {
    return text::count_byte(str, char_cnt);
}

// The walk starts at str, so str must be the start of the text or of a character. In 0x82 0x82
// 0x82 the bytes at offsets 0 and 2 lead and the one at 1 trails; starting one byte later swaps
// the roles.
extern "C" bool zrstr_mswin932_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return text::forward_scan_leading(str, byte_offset);
}

// Characters have at most two bytes, so a byte that does not start one is a trail and its lead is
// the byte just before: in 0x83 0x41, offset 1 gives 0. A byte that starts a character gives its
// own offset.
extern "C" int32_t zrstr_mswin932_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return text::forward_scan_leading(str, byte_offset) ? byte_offset : byte_offset - 1;
}

// Not the negation of the leading-byte test: a one-byte character both starts and ends at its
// byte. The two also work differently, one walking forward from str and this one looking back, so
// neither can stand in for the other.
extern "C" bool zrstr_mswin932_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    return text::is_char_ending_byte(str, byte_offset);
}

extern "C" int32_t zrstr_mswin932_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                       uint8_t backward) {
    return text::get_char_ending_byte(str, byte_offset, backward);
}

extern "C" void zrstr_mswin932_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                           int32_t* start_pos, int32_t* end_pos,
                                           int32_t* char_cnt) {
    text::locate_char(str, str_len, char_pos, start_pos, end_pos, char_cnt);
}

// This entry, to_ucs4 and to_unicode serve id 6 alone, as the tilde row has its own three. A
// composed JIS X 0213 pair yields two units from one two-byte character, so units written can
// outnumber characters read.
extern "C" int32_t zrstr_mswin932_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                          int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    return conv::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

// A base and its mark are encoded together when both are at hand: U+304B followed by U+309A
// becomes one two-byte character. Input cut between them encodes each alone, so a caller working
// in pieces should keep them together.
extern "C" int32_t zrstr_mswin932_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len, int32_t* write_len,
                                            uint8_t big_endian) {
    return conv::from_ucs2(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

// Wider units do not widen the repertoire: the JIS X 0213 step turns a character above U+FFFF into
// U+FF1F whatever the unit size.
extern "C" int32_t zrstr_mswin932_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                          int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    return conv::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin932_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len, int32_t* write_len,
                                            uint8_t big_endian) {
    return conv::from_ucs4(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

// Takes unit_size where the UCS-2 and UCS-4 entries have it in their names, and has no big_endian
// argument, so the caller cannot choose the byte order here.
extern "C" int32_t zrstr_mswin932_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                             int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                             int32_t* write_len) {
    return conv::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_mswin932_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                               int32_t str_len, int32_t unit_size,
                                               int32_t* read_len, int32_t* write_len) {
    return conv::from_unicode(buf, buf_len, str, str_len, unit_size, read_len, write_len);
}

extern "C" void zrstr_mswin932_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                           int32_t disp_size, int32_t* byte_pos,
                                                           int32_t* disp_len, uint8_t* cut) {
    text::get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

// Works in place. Case cannot be changed byte by byte: adding 0x20 to the trail of 0x83 0x41
// (U+30A2) would make it 0x83 0x61 (U+30C2), another katakana.
extern "C" int32_t zrstr_mswin932_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    return text::convert_case(mode, str, len);
}

// The scan runs first, so a trail gives false whatever its value and the ASCII test sees only
// bytes that start a character.
extern "C" bool zrstr_mswin932_isspace(const uint8_t* str, int32_t byte_offset) {
    return text::forward_scan_leading(str, byte_offset) && zrstr_ascii_isspace(str, byte_offset);
}
