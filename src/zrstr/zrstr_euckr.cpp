/*
 * The EUCKR row (id 1): KS X 1001 in EUC form, bytes 0xA1-0xFE in pairs,
 * over the double-byte pattern (zrstr_double_byte.h).
 *
 * Every byte of the lead set 0xA1-0xFE takes the next byte with it for the
 * string operations; a pair decodes when both bytes are 0xA1-0xFE and KS X
 * 1001 maps it (the user-defined rows 0xC9 and 0xFE belong to code page 949
 * only). Its second bytes all lie in the lead set, so a byte's run of lead
 * bytes tells whether it starts a character.
 */
#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_double_byte.h"
#include "zrstr_iso2022kr_stream.h"
#include "zrstr_korean_steps.h"

using namespace zrstr_internal;

namespace {

// Supplies the byte rules that double_byte turns into the string and conversion functions below.
// is_lead decides how bytes group into characters, while decode and encode decide which pairs have
// a mapping, so a pair can count as one character and still fail to convert.
struct euckr_traits {
    static bool is_lead(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }
    // Tests only the second byte, so the caller must have passed lead through is_lead first; a
    // smaller lead would give a row outside the table's 0x21-0x7E range.
    static int32_t decode(uint8_t lead, uint8_t second) {
        if (second < 0xA1 || second > 0xFE) return ERROR_INVALID_STR_SEQ;
        // The lookup takes KS X 1001 codes in seven-bit form, so bit 7 comes off both bytes: 0xB0
        // 0xA1 is looked up as 0x30 0x21.
        return zrstr_euckr_char_to_ucs2(lead - 0x80, second - 0x80);
    }
    static int32_t encode(uint32_t cp) {
        const int32_t pair = zrstr_euckr_ucs2_to_char(cp);
        // A negative result is an error code and must leave unchanged, since setting bits in it
        // would turn it into a different code. A found pair gets bit 7 set in both bytes, the
        // reverse of decode: 0x3021 becomes 0xB0A1.
        return pair < 0 ? pair : pair | 0x8080;
    }
};

using euckr = double_byte<euckr_traits>;

}  // namespace

// This and the following conversions between encodings share one parameter list and hand both
// character set ids on untouched; the choice of source rules is already fixed by the euckr type.
extern "C" int32_t zrstr_euckr_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                        int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                        int32_t* read_len, int32_t* write_len) {
    return euckr::to_ascii(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_euckr_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                        int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                        int32_t* read_len, int32_t* write_len) {
    return euckr::to_utf16(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_euckr_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                       int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                       int32_t* read_len, int32_t* write_len) {
    return euckr::to_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Runs in the encoding direction, so a code point without a KS X 1001 pair shows up as a negative
// value from euckr_traits::encode.
extern "C" int32_t zrstr_euckr_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                         int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                         int32_t* read_len, int32_t* write_len) {
    return euckr::from_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Code page 949 extends EUC-KR and keeps its pairs at the same byte values, so the text goes
// through copy_checked instead of being mapped to Unicode and back.
extern "C" int32_t zrstr_euckr_to_mswin949(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return euckr::copy_checked(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_euckr_count_char(const uint8_t* str, int32_t byte_cnt) {
    return euckr::count_char(str, byte_cnt);
}

// No byte length is passed, so str must really hold char_cnt characters. For 0x41 0xB0 0xA1 and a
// char_cnt of 2 the answer is 3 bytes.
extern "C" int32_t zrstr_euckr_count_byte(const uint8_t* str, int32_t char_cnt) {
    return euckr::count_byte(str, char_cnt);
}

// Lead and second bytes share one range, so the byte alone cannot answer this; the lead bytes
// before it must be paired up. In 0xB0 0xA1 0xB0 0xA1, offset 3 has three of them in front, an odd
// number, and is therefore a second byte.
extern "C" bool zrstr_euckr_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return euckr::backward_run_leading(str, byte_offset);
}

extern "C" int32_t zrstr_euckr_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    // Characters have at most two bytes, so an offset that does not start one is the second byte
    // and the start lies exactly one back. Offset 0 must test as leading, or this would return -1.
    return euckr::backward_run_leading(str, byte_offset) ? byte_offset : byte_offset - 1;
}

// As no text length is given, a lead byte cut off at the end of the text cannot be told here from
// the first byte of a whole pair.
extern "C" bool zrstr_euckr_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    return euckr::is_char_ending_byte(str, byte_offset);
}

extern "C" int32_t zrstr_euckr_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                    uint8_t backward) {
    return euckr::get_char_ending_byte(str, byte_offset, backward);
}

extern "C" void zrstr_euckr_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                        int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt) {
    euckr::locate_char(str, str_len, char_pos, start_pos, end_pos, char_cnt);
}

// The UCS-2 side is a plain byte buffer, so big_endian has to say in which order each unit's bytes
// are stored; the UCS-4 functions take the same flag.
extern "C" int32_t zrstr_euckr_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                       int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    return euckr::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_euckr_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    return euckr::from_ucs2(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_euckr_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                       int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    return euckr::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_euckr_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    return euckr::from_ucs4(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

// Takes the unit width as an argument and, unlike to_ucs2 and to_ucs4, has no byte order flag.
extern "C" int32_t zrstr_euckr_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                          int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                          int32_t* write_len) {
    return euckr::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_euckr_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                            int32_t str_len, int32_t unit_size,
                                            int32_t* read_len, int32_t* write_len) {
    return euckr::from_unicode(buf, buf_len, str, str_len, unit_size, read_len, write_len);
}

extern "C" void zrstr_euckr_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                        int32_t disp_size, int32_t* byte_pos,
                                                        int32_t* disp_len, uint8_t* cut) {
    euckr::get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

// Changes the caller's buffer in place; there is no separate output, so the result has to fit in
// the bytes already there.
extern "C" int32_t zrstr_euckr_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    return euckr::convert_case(mode, str, len);
}

extern "C" bool zrstr_euckr_isspace(const uint8_t* str, int32_t byte_offset) {
    // The leading test comes first because a lead byte takes any next byte with it: in 0xB0 0x20
    // the 0x20 is a second byte and does not count as a space.
    return euckr::backward_run_leading(str, byte_offset) && zrstr_ascii_isspace(str, byte_offset);
}

// Has the shared conversion signature, but leaves the character set ids unnamed because it never
// uses them.
extern "C" int32_t zrstr_euckr_to_iso2022kr(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                                            uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                            int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    // ISO-2022-KR switches between ASCII and KS X 1001 with shift codes, so the output depends on
    // the current shift state. That is why this uses a stream writer with euckr_source rather than
    // a loop of euckr.
    return write_iso2022kr<euckr_source>(str, str_len, buf, buf_len, read_len, write_len);
}
