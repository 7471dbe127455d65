/*
 * The JA16EUC row (id 8, EUC-JP) over the double-byte pattern
 * (zrstr_double_byte.h) for counting, locating, width and case, with
 * characters of up to three bytes, and the Japanese conversion loops
 * (zrstr_japanese_loops.h) with the steps of zrstr_eucjp_steps.h.
 *
 * The boundary tests do not walk from the start of the text: second and
 * third bytes are all 0x80 or more, so a byte below 0x80, an SS2 or SS3
 * byte (or the start of the text) at or before the offset starts a
 * character, and the walk begins at the nearest one. They are told an
 * offset inside the text; they never read past it.
 */
#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_japanese.h"
#include "zrstr_double_byte.h"
#include "zrstr_eucjp_steps.h"
#include "zrstr_japanese_loops.h"

using namespace zrstr_internal;

namespace {

using text = double_byte<eucjp_text>;
using conv = japanese_conversions<eucjp_codec<false>>;

// The nearest offset at or before byte_offset that surely starts a character.
int32_t resync_(const uint8_t* str, int32_t byte_offset) {
    int32_t s = byte_offset;
    while (s > 0 && str[s] >= 0x80 && str[s] != kEucSs2 && str[s] != kEucSs3)
        --s;
    return s;
}

// The start of the character of two or three bytes that holds byte_offset
// behind its first byte, or byte_offset itself.
int32_t leading_byte_(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    for (int32_t s = resync_(str, byte_offset); s <= byte_offset;) {
        const int32_t len = eucjp_text::char_len(str[s]);
        if (s < byte_offset && byte_offset < s + len)
            return s;
        s += len;
    }
    return byte_offset;
}

// The last byte of the character that holds byte_offset before its last
// byte (with backward: the byte before that character), or byte_offset.
int32_t ending_byte_(const uint8_t* str, int32_t byte_offset, uint8_t backward) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    for (int32_t s = resync_(str, byte_offset); s <= byte_offset;) {
        const int32_t len = eucjp_text::char_len(str[s]);
        if (byte_offset < s + len - 1)
            return backward != 0 ? s - 1 : s + len - 1;
        s += len;
    }
    return byte_offset;
}

}  // namespace

extern "C" int32_t zrstr_eucjp_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                        int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                        int32_t* read_len, int32_t* write_len) {
    return text::to_ascii(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_eucjp_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                        int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                        int32_t* read_len, int32_t* write_len) {
    return conv::to_utf16(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_eucjp_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                       int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                       int32_t* read_len, int32_t* write_len) {
    return conv::to_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_eucjp_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                         int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                         int32_t* read_len, int32_t* write_len) {
    return conv::from_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_eucjp_checked_copy(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                            int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return conv::copy_checked(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_eucjp_count_char(const uint8_t* str, int32_t byte_cnt) {
    return text::count_char(str, byte_cnt);
}

extern "C" int32_t zrstr_eucjp_count_byte(const uint8_t* str, int32_t char_cnt) {
    return text::count_byte(str, char_cnt);
}

extern "C" bool zrstr_eucjp_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return leading_byte_(str, byte_offset) == byte_offset;
}

extern "C" int32_t zrstr_eucjp_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return leading_byte_(str, byte_offset);
}

extern "C" bool zrstr_eucjp_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    return ending_byte_(str, byte_offset, 1) == byte_offset;
}

extern "C" int32_t zrstr_eucjp_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                    uint8_t backward) {
    return ending_byte_(str, byte_offset, backward);
}

extern "C" void zrstr_eucjp_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                        int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt) {
    text::locate_char(str, str_len, char_pos, start_pos, end_pos, char_cnt);
}

extern "C" int32_t zrstr_eucjp_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                       int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    return conv::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_eucjp_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    return conv::from_ucs2(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_eucjp_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                       int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    return conv::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_eucjp_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    return conv::from_ucs4(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_eucjp_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                          int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                          int32_t* write_len) {
    return conv::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_eucjp_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                            int32_t str_len, int32_t unit_size, int32_t* read_len,
                                            int32_t* write_len) {
    return conv::from_unicode(buf, buf_len, str, str_len, unit_size, read_len, write_len);
}

extern "C" void zrstr_eucjp_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                        int32_t disp_size, int32_t* byte_pos,
                                                        int32_t* disp_len, uint8_t* cut) {
    text::get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

extern "C" int32_t zrstr_eucjp_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    return text::convert_case(mode, str, len);
}

extern "C" bool zrstr_eucjp_isspace(const uint8_t* str, int32_t byte_offset) {
    return leading_byte_(str, byte_offset) == byte_offset && zrstr_ascii_isspace(str, byte_offset);
}
