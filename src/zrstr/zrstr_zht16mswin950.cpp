/*
 * The ZHT16MSWIN950 row (id 29): Windows code page 950, that is ZHT16BIG5
 * with the cells 0xF9D6-0xF9FE (seven hanzi and box drawing), which are
 * also the ones its encoder gives for the eight box-drawing characters that
 * rows 0xA2 hold as well. Everything else is ZHT16BIG5's.
 */
#include "zrstr/zrstr_chinese.h"
#include "zrstr_big5_steps.h"
#include "zrstr_double_byte.h"

using namespace zrstr_internal;

namespace {

using mswin950 = double_byte<big5_traits<big5_variant::mswin950>>;

}  // namespace

// The table variant is fixed at compile time by the mswin950 alias, so neither src_cs nor dst_cs
// selects it here; both ids go on to the template unchanged.
extern "C" int32_t zrstr_zht16mswin950_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                                int32_t* read_len, int32_t* write_len) {
    return mswin950::to_ascii(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_zht16mswin950_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                                int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                                int32_t* read_len, int32_t* write_len) {
    return mswin950::to_utf16(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_zht16mswin950_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                               int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                               int32_t* read_len, int32_t* write_len) {
    return mswin950::to_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Encoding is not a byte-exact inverse of decoding. Eight box-drawing characters have cells both
// in row 0xA2 and in 0xF9D6-0xF9FE, and the encoder gives the latter, so text that holds the 0xA2
// forms can come back from a trip through UTF-8 with different bytes.
extern "C" int32_t zrstr_zht16mswin950_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                                 int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                                 int32_t* read_len, int32_t* write_len) {
    return mswin950::from_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Bytes and characters part ways at the first double-byte character: 41 A4 40 is three bytes but
// two characters, so byte_cnt cannot stand in for the result.
extern "C" int32_t zrstr_zht16mswin950_count_char(const uint8_t* str, int32_t byte_cnt) {
    return mswin950::count_char(str, byte_cnt);
}

// The text's length is not passed, so the caller has to guarantee that str really holds char_cnt
// characters; nothing at this level can bound the walk.
extern "C" int32_t zrstr_zht16mswin950_count_byte(const uint8_t* str, int32_t char_cnt) {
    return mswin950::count_byte(str, char_cnt);
}

// The byte's value alone cannot settle this, because Big5 second bytes overlap ASCII: 0x40 is
// either "@" or the end of A4 40. The answer depends on the bytes before it, so str must point at
// a character boundary, not into the middle of a character.
extern "C" bool zrstr_zht16mswin950_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return mswin950::forward_scan_leading(str, byte_offset);
}

extern "C" int32_t zrstr_zht16mswin950_get_char_leading_byte(const uint8_t* str,
                                                             int32_t byte_offset) {
    // A byte that does not lead is the second of a two-byte character, as no character is longer,
    // so its lead sits exactly one byte before. In 41 A4 40, offset 2 is no lead and gives 1,
    // while offsets 0 and 1 give themselves.
    return mswin950::forward_scan_leading(str, byte_offset) ? byte_offset : byte_offset - 1;
}

extern "C" bool zrstr_zht16mswin950_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    return mswin950::is_char_ending_byte(str, byte_offset);
}

extern "C" int32_t zrstr_zht16mswin950_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                            uint8_t backward) {
    return mswin950::get_char_ending_byte(str, byte_offset, backward);
}

extern "C" void zrstr_zht16mswin950_locate_char(const uint8_t* str, int32_t str_len,
                                                int32_t char_pos, int32_t* start_pos,
                                                int32_t* end_pos, int32_t* char_cnt) {
    mswin950::locate_char(str, str_len, char_pos, start_pos, end_pos, char_cnt);
}

// The flag decides how each unit is laid out: U+4E00 is 4E 00 in big-endian order and 00 4E
// otherwise. A buffer written here must be given to from_ucs2 with the same flag.
extern "C" int32_t zrstr_zht16mswin950_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                               int32_t ucs2_len, int32_t* read_len,
                                               int32_t* write_len, uint8_t big_endian) {
    return mswin950::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_zht16mswin950_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len,
                                                 uint8_t* str, int32_t str_len, int32_t* read_len,
                                                 int32_t* write_len, uint8_t big_endian) {
    return mswin950::from_ucs2(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_zht16mswin950_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                               int32_t ucs4_len, int32_t* read_len,
                                               int32_t* write_len, uint8_t big_endian) {
    return mswin950::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_zht16mswin950_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len,
                                                 uint8_t* str, int32_t str_len, int32_t* read_len,
                                                 int32_t* write_len, uint8_t big_endian) {
    return mswin950::from_ucs4(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_zht16mswin950_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                                  int32_t buf_len, int32_t unit_size,
                                                  int32_t* read_len, int32_t* write_len) {
    return mswin950::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}

// There is no byte order argument, unlike the UCS-2 and UCS-4 entries; unit_size is what describes
// the buffer, so it must be the value the text was written with.
extern "C" int32_t zrstr_zht16mswin950_from_unicode(const uint8_t* buf, int32_t buf_len,
                                                    uint8_t* str, int32_t str_len,
                                                    int32_t unit_size, int32_t* read_len,
                                                    int32_t* write_len) {
    return mswin950::from_unicode(buf, buf_len, str, str_len, unit_size, read_len, write_len);
}

// The limit is in columns and the position in bytes. A hanzi takes two columns, so an odd limit
// can fall in its middle; the width reached therefore has an output of its own, disp_len.
extern "C" void zrstr_zht16mswin950_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                                int32_t disp_size,
                                                                int32_t* byte_pos,
                                                                int32_t* disp_len, uint8_t* cut) {
    mswin950::get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

// The case change is made in place, as str is the only buffer. It has to go character by
// character: in A4 61 the second byte equals ASCII "a" but is half of a hanzi, and changing it
// would give another character.
extern "C" int32_t zrstr_zht16mswin950_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    return mswin950::convert_case(mode, str, len);
}
