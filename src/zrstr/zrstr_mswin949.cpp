/*
 * The MSWIN949 row (id 2, Windows code page 949, the gateway's default set)
 * over the double-byte pattern (zrstr_double_byte.h), and its direct cell
 * into EUCKR.
 *
 * Every byte 0x81-0xFE takes the next byte with it for the string
 * operations. A pair decodes when it is a KS X 1001 character, a Hangul
 * syllable of either extension area or a user-defined cell (leads 0xC9 and
 * 0xFE). Second bytes include ASCII letters, so whether a byte starts a
 * character is found by walking from the start of the text.
 */
#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_double_byte.h"
#include "zrstr_iso2022kr_stream.h"
#include "zrstr_korean_steps.h"

using namespace zrstr_internal;

namespace {

// Supplies what is particular to code page 949; double_byte is instantiated with it once, as
// mswin949, and most entry points below forward there. The members are static, so there is no
// object and no state between calls. zrstr_mswin949_to_euckr also uses is_lead directly, which
// keeps its idea of a lead byte the same as the pattern's.
struct mswin949_traits {
    // 0x80 and 0xFF fall outside the range, so neither takes a second byte with it.
    static bool is_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
    // The result is a UCS-2 value, or negative when the two bytes are no character; zero and above
    // count as decoded.
    static int32_t decode(uint8_t lead, uint8_t second) {
        return zrstr_mswin949_char_to_ucs2(lead, second);
    }
    static int32_t encode(uint32_t cp) { return zrstr_mswin949_ucs2_to_char(cp); }
    // Second bytes are 0x41-0x5A, 0x61-0x7A and 0x81-0xFE.
    static bool can_follow_lead(uint8_t b) {
        // Works by exclusion: 0x41 and 0x61 pass, while 0x20, 0x5B and 0x7B fail.
        return b > 0x40 && !(b >= 0x5B && b <= 0x60) && !(b >= 0x7B && b <= 0x7F);
    }
};

using mswin949 = double_byte<mswin949_traits>;

}  // namespace

extern "C" int32_t zrstr_mswin949_to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return mswin949::to_ascii(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// Decodes as the row does, so a character of code page 949 that EUC-KR lacks
// is one "?" whatever its second byte, exactly as through UCS-2.
extern "C" int32_t zrstr_mswin949_to_euckr(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                                           uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                           int32_t* write_len) {
    // Handles one character and returns false to stop. The captures are copies, so progress lives
    // in the cell_position alone, and both false returns come before it is changed: the character
    // that did not fit stays unread. The step itself checks neither for a first input byte nor for
    // a first output byte, so it must be called with at least one of each.
    const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
        const uint8_t b = str[at.read];
        if (b < 0x80) {
            buf[at.written++] = b;
            ++at.read;
            return true;
        }
        // Stays 1 for 0x80, 0xFF and a lead whose pair does not decode. In the last case the
        // second byte is then read again as a character of its own: 0x81 0x20 gives "?" followed
        // by the space.
        int32_t len = 1;
        if (mswin949_traits::is_lead(b)) {
            // A lead at the end of the input is left unread instead of being replaced, since its
            // second byte is not there to judge it by.
            if (str_len - at.read < 2) return false;
            const uint8_t second = str[at.read + 1];
            // Both sets give a KS X 1001 character the same two bytes, so 0xB0 0xA1 is copied
            // without going through UCS-2. This test has to precede the decoding below, which
            // would send the pair to the replacement.
            if (is_ksx1001_pair(b, second)) {
                // With buf_len 3 and 2 bytes written, 1 is left and the pair is held back whole,
                // so the output never ends in half a character.
                if (buf_len - at.written < 2) return false;
                buf[at.written] = b;
                buf[at.written + 1] = second;
                at.written += 2;
                at.read += 2;
                return true;
            }
            // 0x81 0x41 is a Hangul syllable outside KS X 1001: both bytes are consumed for one
            // "?". With a length of 1, the 0x41 would come out as a stray "A".
            if (zrstr_mswin949_char_to_ucs2(b, second) >= 0) len = 2;
        }
        at.replace(buf, len);
        return true;
    };
    return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
}

// Decoding yields UCS-2 values, so no character needs a surrogate pair.
extern "C" int32_t zrstr_mswin949_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                           int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                           int32_t* read_len, int32_t* write_len) {
    return mswin949::to_utf16(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

// The output can outgrow the input: 0xB0 0xA1 is U+AC00, which takes the three bytes 0xEA 0xB0
// 0x80.
extern "C" int32_t zrstr_mswin949_to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                          int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                          int32_t* read_len, int32_t* write_len) {
    return mswin949::to_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_mswin949_from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                            int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return mswin949::from_utf8(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_mswin949_count_char(const uint8_t* str, int32_t byte_cnt) {
    return mswin949::count_char(str, byte_cnt);
}

// Takes no byte length, so the caller must know that the text holds char_cnt characters. For 0xB0
// 0xA1 0x41, two characters are three bytes.
extern "C" int32_t zrstr_mswin949_count_byte(const uint8_t* str, int32_t char_cnt) {
    return mswin949::count_byte(str, char_cnt);
}

// The byte alone cannot answer this: 0xA1 is in the lead range and is also the second byte of 0xB0
// 0xA1. The scan therefore needs str to be the start of the text, or at least of a character, and
// its cost grows with byte_offset.
extern "C" bool zrstr_mswin949_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return mswin949::forward_scan_leading(str, byte_offset);
}

// A character has at most two bytes, so an offset that does not start one is its second byte and
// the start is one before. In 0xB0 0xA1 0x41, offset 1 gives 0 and offset 2 gives 2.
extern "C" int32_t zrstr_mswin949_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return mswin949::forward_scan_leading(str, byte_offset) ? byte_offset : byte_offset - 1;
}

extern "C" bool zrstr_mswin949_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    return mswin949::is_char_ending_byte(str, byte_offset);
}

extern "C" int32_t zrstr_mswin949_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                       uint8_t backward) {
    return mswin949::get_char_ending_byte(str, byte_offset, backward);
}

extern "C" void zrstr_mswin949_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                           int32_t* start_pos, int32_t* end_pos,
                                           int32_t* char_cnt) {
    mswin949::locate_char(str, str_len, char_pos, start_pos, end_pos, char_cnt);
}

extern "C" int32_t zrstr_mswin949_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                          int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    return mswin949::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin949_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len,
                                            int32_t* write_len, uint8_t big_endian) {
    return mswin949::from_ucs2(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin949_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                          int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    return mswin949::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin949_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len,
                                            int32_t* write_len, uint8_t big_endian) {
    return mswin949::from_ucs4(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin949_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                             int32_t buf_len, int32_t unit_size,
                                             int32_t* read_len, int32_t* write_len) {
    return mswin949::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_mswin949_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                               int32_t str_len, int32_t unit_size,
                                               int32_t* read_len, int32_t* write_len) {
    return mswin949::from_unicode(buf, buf_len, str, str_len, unit_size, read_len, write_len);
}

extern "C" void zrstr_mswin949_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                           int32_t disp_size, int32_t* byte_pos,
                                                           int32_t* disp_len, uint8_t* cut) {
    mswin949::get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

// Changes the text in place. It has to go by characters, because a second byte may be an ASCII
// letter: uppercasing the 0x61 of 0x81 0x61 would make it 0x81 0x41, another character.
extern "C" int32_t zrstr_mswin949_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    return mswin949::convert_case(mode, str, len);
}

// The scan comes first so that a 0x20 taken as the second byte of a pair is not reported as a
// space; the ASCII test sees only the single byte.
extern "C" bool zrstr_mswin949_isspace(const uint8_t* str, int32_t byte_offset) {
    return mswin949::forward_scan_leading(str, byte_offset) &&
           zrstr_ascii_isspace(str, byte_offset);
}

// ISO-2022-KR switches between ASCII and KS X 1001 with shift codes, so the bytes of a character
// depend on what was written before it. That is why this goes through the stream writer and not
// the double_byte pattern.
extern "C" int32_t zrstr_mswin949_to_iso2022kr(int32_t, const uint8_t* str, int32_t str_len,
                                               int32_t, uint8_t* buf, int32_t buf_len,
                                               int32_t* read_len, int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    return write_iso2022kr<mswin949_source>(str, str_len, buf, buf_len, read_len, write_len);
}
