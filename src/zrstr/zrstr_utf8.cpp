/*
 * The UTF-8 row: conversions and string operations (case conversion is in
 * zrstr_utf8_case.cpp).
 *
 * The decoders are strict: a well-formed sequence is one character, any other
 * byte one "?" with ZRSTR_CONV_REPLACED, after which decoding resumes at the
 * next byte, so an ill-formed byte never swallows the text behind it. A
 * character that the text ends inside stays unread (ZRSTR_CONV_PARTIAL), so a
 * caller that feeds text in pieces loses nothing at a piece boundary. Through
 * UCS-2 a four-byte character becomes one "?" unit: one character, one unit.
 * The cell into UTF16 decodes straight into big-endian UTF-16, a four-byte
 * character into its surrogate pair, with the results of the generic
 * conversion through UCS-4 but without its pass buffer; UTF16 text comes
 * back through from_ucs2, which joins the pairs.
 *
 * The encoders write only well-formed UTF-8: a surrogate pair of UCS-2 input
 * becomes its four-byte character, and lone surrogates and UCS-4 values past
 * U+10FFFF become "?" with ZRSTR_CONV_REPLACED.
 *
 * The string operations step by the length the lead byte announces without
 * looking at the bytes behind it, and never step past the lengths they get.
 * The conversion loops are templates over the unit size and byte order so the
 * hot path has no per-character branching on either, and hand each run of
 * ASCII characters to the block loops of zrstr_utf8_ascii.h.
 */
#include "zrstr/zrstr_utf8.h"

#include <utility>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr_byte_cell.h"
#include "zrstr_units.h"
#include "zrstr_utf8_ascii.h"
#include "zrstr_utf8_decode.h"
#include "zrstr_width.h"

using namespace zrstr_internal;

namespace {

// Decodes into units of UnitBytes. A four-byte character is one "?" unit
// through UCS-2 and a surrogate pair into UTF-16 (Pairs), which needs room
// for both units.
template <int UnitBytes, bool BigEndian, bool Pairs = false>
int32_t decode_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                int32_t* read_len, int32_t* write_len) {
    static_assert(!Pairs || UnitBytes == 2);
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (read < str_len && out_len - written >= UnitBytes) {
        if (str[read] < 0x80) {
            const int32_t n = widen_ascii<UnitBytes, BigEndian>(
                str + read, str_len - read, out + written, (out_len - written) / UnitBytes);
            read += n;
            written += n * UnitBytes;
            continue;
        }
        const utf8_char c = utf8_decode(str + read, str_len - read);
        if (c.status == utf8_status::incomplete) break;
        uint32_t unit = c.cp;
        if (c.status == utf8_status::ill_formed || (UnitBytes == 2 && !Pairs && c.len == 4)) {
            unit = kReplacement;
            flags |= ZRSTR_CONV_REPLACED;
        } else if (Pairs && c.len == 4) {
            if (out_len - written < 4) break;
            store16(out + written, kHighSurrogateFirst + ((c.cp - 0x10000) >> 10), BigEndian);
            unit = kLowSurrogateFirst + (c.cp & 0x3FF);
            written += 2;
        }
        store_unit<UnitBytes>(out + written, unit, BigEndian);
        read += c.len;
        written += UnitBytes;
    }
    return finish(flags, read, str_len, written, read_len, write_len);
}

template <int UnitBytes>
int32_t decode_any_order_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                          int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(out != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? decode_<UnitBytes, true>(str, str_len, out, out_len, read_len, write_len)
               : decode_<UnitBytes, false>(str, str_len, out, out_len, read_len, write_len);
}

// Writes cp unless its bytes do not fit; returns the bytes written (0: full).
inline int32_t put_(uint8_t* str, int32_t room, uint32_t cp) {
    const int32_t len = utf8_encoded_len(cp);
    if (len > room) return 0;
    utf8_encode(str, cp, len);
    return len;
}

template <bool BigEndian>
int32_t encode_ucs2_(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str, int32_t str_len,
                     int32_t* read_len, int32_t* write_len) {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (ucs2_len - read >= 2) {
        uint32_t cp = load16(ucs2 + read, BigEndian);
        if (cp < 0x80 && written < str_len) {
            const int32_t n = narrow_ascii<2, BigEndian>(ucs2 + read, (ucs2_len - read) / 2,
                                                         str + written, str_len - written);
            read += 2 * n;
            written += n;
            continue;
        }
        int32_t units = 2;
        bool replaced = false;
        if (is_surrogate(cp)) {
            // A high surrogate at the end waits: its partner may come with the next input.
            if (is_high_surrogate(cp) && ucs2_len - read < 4) break;
            const uint32_t pair = surrogate_pair_at(ucs2 + read, ucs2_len - read, BigEndian);
            if (pair != 0) {
                cp = pair;
                units = 4;
            } else {
                replaced = true;
            }
        }
        const int32_t n = put_(str + written, str_len - written, replaced ? kReplacement : cp);
        if (n == 0) break;
        if (replaced) flags |= ZRSTR_CONV_REPLACED;
        read += units;
        written += n;
    }
    return finish(flags, read, ucs2_len, written, read_len, write_len);
}

template <bool BigEndian>
int32_t encode_ucs4_(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str, int32_t str_len,
                     int32_t* read_len, int32_t* write_len) {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (ucs4_len - read >= 4) {
        uint32_t cp = load32(ucs4 + read, BigEndian);
        if (cp < 0x80 && written < str_len) {
            const int32_t n = narrow_ascii<4, BigEndian>(ucs4 + read, (ucs4_len - read) / 4,
                                                         str + written, str_len - written);
            read += 4 * n;
            written += n;
            continue;
        }
        const bool replaced = is_surrogate(cp) || cp > kLastCodePoint;
        const int32_t n = put_(str + written, str_len - written, replaced ? kReplacement : cp);
        if (n == 0) break;
        if (replaced) flags |= ZRSTR_CONV_REPLACED;
        read += 4;
        written += n;
    }
    return finish(flags, read, ucs4_len, written, read_len, write_len);
}

// Bytes of the character at offset as the string operations count them: the
// announced length, cut at the end of the text.
inline int32_t char_extent_(const uint8_t* str, int32_t str_len, int32_t offset) {
    const int32_t len = utf8_seq_len(str[offset]);
    return len <= str_len - offset ? len : str_len - offset;
}

}  // namespace

extern "C" int32_t zrstr_utf8_to_ascii(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                                       uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                       int32_t* write_len) {
    const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
        if (str[at.read] < 0x80) {
            const int32_t n = widen_ascii<1, false>(str + at.read, str_len - at.read,
                                                    buf + at.written, buf_len - at.written);
            at.read += n;
            at.written += n;
            return true;
        }
        const utf8_char c = utf8_decode(str + at.read, str_len - at.read);
        if (c.status == utf8_status::incomplete) return false;
        at.replace(buf, c.len);
        return true;
    };
    return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
}

extern "C" int32_t zrstr_utf8_to_utf16(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                       int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                       int32_t* read_len, int32_t* write_len) {
    return big_endian_ucs2_cell<zrstr_utf8_to_ucs2>(src_cs, str, str_len, dst_cs, buf, buf_len,
                                                   read_len, write_len);
}

extern "C" int32_t zrstr_utf8_to_utf16_cell(int32_t, const uint8_t* str, int32_t str_len,
                                            int32_t, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    return decode_<2, true, true>(str, str_len, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_utf8_count_char(const uint8_t* str, int32_t byte_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_cnt >= 0);
    int32_t count = 0;
    for (int32_t i = 0; i < byte_cnt; i += utf8_seq_len(str[i])) ++count;
    return count;
}

extern "C" int32_t zrstr_utf8_count_byte(const uint8_t* str, int32_t char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(char_cnt >= 0);
    int32_t bytes = 0;
    for (int32_t k = 0; k < char_cnt; ++k) bytes += utf8_seq_len(str[bytes]);
    return bytes;
}

extern "C" bool zrstr_utf8_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return is_utf8_lead(str[byte_offset]);
}

extern "C" int32_t zrstr_utf8_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    for (int32_t i = byte_offset; i >= 0; --i) {
        if (is_utf8_lead(str[i])) return i;
    }
    return 0;
}

extern "C" bool zrstr_utf8_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    const int32_t lead = zrstr_utf8_get_char_leading_byte(str, byte_offset);
    return lead + utf8_seq_len(str[lead]) - 1 == byte_offset;
}

extern "C" int32_t zrstr_utf8_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                   uint8_t backward) {
    const int32_t lead = zrstr_utf8_get_char_leading_byte(str, byte_offset);
    const int32_t end = lead + utf8_seq_len(str[lead]) - 1;
    if (backward == 0 || end == byte_offset) return end;
    return lead - 1;
}

extern "C" void zrstr_utf8_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                       int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(start_pos != NULL);
    ZR_ASSERT(end_pos != NULL);
    int32_t start = -1;
    int32_t end = -1;
    int32_t count = 0;
    for (int32_t offset = 0; offset < str_len && count < char_pos; offset = end + 1) {
        start = offset;
        end = offset + char_extent_(str, str_len, offset) - 1;
        ++count;
    }
    *start_pos = start;
    *end_pos = end;
    if (char_cnt != nullptr) *char_cnt = count;
}

extern "C" int32_t zrstr_utf8_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                      int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                      uint8_t big_endian) {
    return decode_any_order_<2>(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_utf8_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                      int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                      uint8_t big_endian) {
    return decode_any_order_<4>(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_utf8_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                        int32_t str_len, int32_t* read_len, int32_t* write_len,
                                        uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? encode_ucs2_<true>(ucs2, ucs2_len, str, str_len, read_len, write_len)
               : encode_ucs2_<false>(ucs2, ucs2_len, str, str_len, read_len, write_len);
}

extern "C" int32_t zrstr_utf8_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                        int32_t str_len, int32_t* read_len, int32_t* write_len,
                                        uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? encode_ucs4_<true>(ucs4, ucs4_len, str, str_len, read_len, write_len)
               : encode_ucs4_<false>(ucs4, ucs4_len, str, str_len, read_len, write_len);
}

extern "C" int32_t zrstr_utf8_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                         int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                         int32_t* write_len) {
    return by_unit_size(zrstr_utf8_to_ucs2, zrstr_utf8_to_ucs4, str, str_len, buf, buf_len,
                        unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_utf8_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                           int32_t str_len, int32_t unit_size, int32_t* read_len,
                                           int32_t* write_len) {
    return by_unit_size(zrstr_utf8_from_ucs2, zrstr_utf8_from_ucs4, buf, buf_len, str, str_len,
                        unit_size, read_len, write_len);
}

extern "C" void zrstr_utf8_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                       int32_t disp_size, int32_t* byte_pos,
                                                       int32_t* disp_len, uint8_t* cut) {
    display_cut(
        str_len, disp_size,
        [&](int32_t offset) {
            const uint8_t lead = str[offset];
            const int32_t len = utf8_seq_len(lead);
            int32_t width = 1;
            // Only three-byte characters (lead E1-EF) can be wide.
            if (len == 3 && lead >= 0xE1 && str_len - offset >= 3) {
                const uint32_t cp = ((lead & 0x0Fu) << 12) | ((str[offset + 1] & 0x3Fu) << 6) |
                                    (str[offset + 2] & 0x3Fu);
                width = display_width(cp);
            }
            return std::pair<int32_t, int32_t>{len, width};
        },
        byte_pos, disp_len, cut);
}

extern "C" bool zrstr_utf8_isspace(const uint8_t* str, int32_t byte_offset) {
    return zrstr_utf8_is_char_leading_byte(str, byte_offset) &&
           zrstr_ascii_isspace(str, byte_offset);
}
