/*
 * The UTF-16 row: big-endian UTF-16 text, handled in 2-byte units.
 *
 * to_ucs2 and from_ucs2 copy whole units (swapping bytes for little-endian)
 * and never replace anything. to_ucs4 joins surrogate pairs and replaces a
 * lone surrogate with "?"; a high surrogate that ends the input stays unread
 * (ZRSTR_CONV_PARTIAL) so that a caller feeding text in pieces keeps the pair
 * whole. from_ucs4 splits values above U+FFFF into pairs and replaces
 * surrogates and values past U+10FFFF with "?". Both take runs of units
 * that are their own code points in blocks of 8 (below).
 *
 * String operations count units; a surrogate pair is two characters to them.
 * The display cut is the UCS-2 one (zrstr_search.cpp), which keeps pairs whole.
 */
#include "zrstr/zrstr_utf16.h"

#include <emmintrin.h>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_search.h"
#include "zrstr_case.h"
#include "zrstr_units.h"

using namespace zrstr_internal;

namespace {

constexpr int32_t kUnit = 2;

// Runs of units outside the surrogates are the common case of UTF-16 text
// (every unit its own code point): to_ucs4 and from_ucs4 take them 8 units a
// step with SSE2, which every x86-64 CPU has, and leave the rest of a run,
// and surrogates, to their loops. Loads stay inside the input and stores
// inside the output.
constexpr int32_t kBlock = 8;

inline __m128i swap16_(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

inline __m128i swap32_(__m128i v) {
    const __m128i mid = _mm_set1_epi32(0xFF00);
    return _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(v, 24), _mm_srli_epi32(v, 24)),
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, mid), 8),
                     _mm_and_si128(_mm_srli_epi32(v, 8), mid)));
}

// Widens whole blocks of big-endian units with no surrogate among them into
// UCS-4; returns the units converted.
template <bool BigEndian>
int32_t widen_blocks_(const uint8_t* in, int32_t in_units, uint8_t* out, int32_t out_units) {
    const int32_t limit = in_units < out_units ? in_units : out_units;
    const __m128i zero = _mm_setzero_si128();
    // A lane holds a unit's high byte in its low half (big-endian text).
    const __m128i top_bits = _mm_set1_epi16(0x00F8);
    const __m128i surrogate = _mm_set1_epi16(0x00D8);
    int32_t n = 0;
    for (; limit - n >= kBlock; n += kBlock) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + kUnit * n));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, top_bits), surrogate)) != 0)
            break;
        const __m128i v = BigEndian ? units : swap16_(units);
        auto* dst = reinterpret_cast<__m128i*>(out + 4 * n);
        _mm_storeu_si128(dst, BigEndian ? _mm_unpacklo_epi16(zero, v) : _mm_unpacklo_epi16(v, zero));
        _mm_storeu_si128(dst + 1, BigEndian ? _mm_unpackhi_epi16(zero, v) : _mm_unpackhi_epi16(v, zero));
    }
    return n;
}

// Narrows whole blocks of UCS-4 values below U+D800 into big-endian units;
// returns the values converted.
template <bool BigEndian>
int32_t narrow_blocks_(const uint8_t* in, int32_t in_values, uint8_t* out, int32_t out_units) {
    const int32_t limit = in_values < out_units ? in_values : out_units;
    // Unsigned v < 0xD800 as a signed compare of both sides with the top bit flipped.
    const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000));
    const __m128i bound = _mm_xor_si128(_mm_set1_epi32(0xD800), flip);
    // Values biased into int16's range survive the signed pack.
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    int32_t n = 0;
    for (; limit - n >= kBlock; n += kBlock) {
        const auto* src = reinterpret_cast<const __m128i*>(in + 4 * n);
        __m128i a = _mm_loadu_si128(src);
        __m128i b = _mm_loadu_si128(src + 1);
        if (BigEndian) {
            a = swap32_(a);
            b = swap32_(b);
        }
        const __m128i below = _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(a, flip), bound),
                                            _mm_cmplt_epi32(_mm_xor_si128(b, flip), bound));
        if (_mm_movemask_epi8(below) != 0xFFFF) break;
        const __m128i units = _mm_add_epi16(
            _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32)), bias16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kUnit * n), swap16_(units));
    }
    return n;
}

// to_ucs2 and from_ucs2: a copy of whole units, swapped when little-endian.
int32_t copy_units_(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_len,
                    int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
    int32_t n = in_len < out_len ? in_len : out_len;
    if (n < 0) n = 0;
    n &= ~1;
    if (big_endian != 0) {
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
    } else {
        for (int32_t i = 0; i < n; i += kUnit) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
    }
    return finish(0, n, in_len, n, read_len, write_len);
}

template <bool BigEndian>
int32_t to_ucs4_(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                 int32_t* read_len, int32_t* write_len) {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (str_len - read >= kUnit && ucs4_len - written >= 4) {
        uint32_t cp = load16(str + read, true);
        if (!is_surrogate(cp)) {
            const int32_t n = widen_blocks_<BigEndian>(str + read, (str_len - read) / kUnit,
                                                       ucs4 + written, (ucs4_len - written) / 4);
            read += kUnit * n;
            written += 4 * n;
            if (n > 0) continue;
        }
        int32_t consumed = kUnit;
        if (is_surrogate(cp)) {
            if (is_high_surrogate(cp) && str_len - read < 2 * kUnit) break;
            const uint32_t pair = surrogate_pair_at(str + read, str_len - read, true);
            if (pair != 0) {
                cp = pair;
                consumed = 2 * kUnit;
            } else {
                cp = kReplacement;
                flags |= ZRSTR_CONV_REPLACED;
            }
        }
        store32(ucs4 + written, cp, BigEndian);
        read += consumed;
        written += 4;
    }
    return finish(flags, read, str_len, written, read_len, write_len);
}

template <bool BigEndian>
int32_t from_ucs4_(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str, int32_t str_len,
                   int32_t* read_len, int32_t* write_len) {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (ucs4_len - read >= 4 && str_len - written >= kUnit) {
        const uint32_t v = load32(ucs4 + read, BigEndian);
        if (v < kHighSurrogateFirst) {
            const int32_t n = narrow_blocks_<BigEndian>(ucs4 + read, (ucs4_len - read) / 4,
                                                        str + written, (str_len - written) / kUnit);
            read += 4 * n;
            written += kUnit * n;
            if (n > 0) continue;
        }
        if (is_surrogate(v) || v > kLastCodePoint) {
            store16(str + written, kReplacement, true);
            flags |= ZRSTR_CONV_REPLACED;
            written += kUnit;
        } else if (v >= 0x10000) {
            if (str_len - written < 2 * kUnit) break;
            store16(str + written, kHighSurrogateFirst + ((v - 0x10000) >> 10), true);
            store16(str + written + kUnit, kLowSurrogateFirst + (v & 0x3FF), true);
            written += 2 * kUnit;
        } else {
            store16(str + written, v, true);
            written += kUnit;
        }
        read += 4;
    }
    return finish(flags, read, ucs4_len, written, read_len, write_len);
}

}  // namespace

extern "C" int32_t zrstr_utf16_count_char(const uint8_t* str, int32_t byte_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_cnt >= 0);
    return byte_cnt / kUnit;
}

extern "C" int32_t zrstr_utf16_count_byte(const uint8_t* str, int32_t char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(char_cnt >= 0);
    return char_cnt * kUnit;
}

extern "C" bool zrstr_utf16_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return byte_offset % kUnit == 0;
}

extern "C" int32_t zrstr_utf16_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return byte_offset & ~1;
}

extern "C" bool zrstr_utf16_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return byte_offset % kUnit == 1;
}

extern "C" int32_t zrstr_utf16_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                    uint8_t backward) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    if (byte_offset % kUnit == 1) return byte_offset;
    return backward != 0 ? byte_offset - 1 : byte_offset + 1;
}

extern "C" void zrstr_utf16_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                        int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(start_pos != NULL);
    ZR_ASSERT(end_pos != NULL);
    int32_t n = str_len / kUnit < char_pos ? str_len / kUnit : char_pos;
    if (n <= 0) {
        *start_pos = *end_pos = -1;
        n = 0;
    } else {
        *start_pos = kUnit * n - 2;
        *end_pos = kUnit * n - 1;
    }
    if (char_cnt != nullptr) *char_cnt = n;
}

extern "C" int32_t zrstr_utf16_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                       int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return copy_units_(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_utf16_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return copy_units_(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_utf16_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                       int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0 ? to_ucs4_<true>(str, str_len, ucs4, ucs4_len, read_len, write_len)
                           : to_ucs4_<false>(str, str_len, ucs4, ucs4_len, read_len, write_len);
}

extern "C" int32_t zrstr_utf16_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? from_ucs4_<true>(ucs4, ucs4_len, str, str_len, read_len, write_len)
               : from_ucs4_<false>(ucs4, ucs4_len, str, str_len, read_len, write_len);
}

extern "C" int32_t zrstr_utf16_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                          int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                          int32_t* write_len) {
    return by_unit_size(zrstr_utf16_to_ucs2, zrstr_utf16_to_ucs4, str, str_len, buf, buf_len,
                        unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_utf16_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                            int32_t str_len, int32_t unit_size,
                                            int32_t* read_len, int32_t* write_len) {
    return by_unit_size(zrstr_utf16_from_ucs2, zrstr_utf16_from_ucs4, buf, buf_len, str, str_len,
                        unit_size, read_len, write_len);
}

extern "C" void zrstr_utf16_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                                        int32_t disp_size, int32_t* byte_pos,
                                                        int32_t* disp_len, uint8_t* cut) {
    zrstr_ucs2_get_byte_pos_with_disp_size(str, str_len, disp_size, byte_pos, disp_len, cut);
}

extern "C" int32_t zrstr_utf16_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    ascii_case_mapper mapper(mode);
    const int32_t units = len / kUnit;
    int32_t out = 0;  // mode 4 writes here, never ahead of the read position
    for (int32_t k = 0; k < units; ++k) {
        const uint8_t* unit = str + kUnit * k;
        uint8_t low = unit[1];
        if (unit[0] == 0 && low < 0x80) {
            const int32_t c = mapper.map(low);
            if (c == ascii_case_mapper::kDropped) continue;
            low = static_cast<uint8_t>(c);
        } else {
            mapper.other_char(false);  // only ASCII units change; others part words
        }
        str[out] = unit[0];
        str[out + 1] = low;
        out += kUnit;
    }
    if (!mapper.compacts()) return 0;
    str[out] = 0;
    return out;
}

extern "C" int32_t zrstr_utf16_get_first_trailing_space(const uint8_t* str, int32_t str_len) {
    // A caller's length may be odd: the dangling byte is no unit, and the
    // answer is that for the whole units before it.
    str_len -= str_len % kUnit;
    auto is_blank = [&](int32_t offset) { return str[offset] == 0 && str[offset + 1] == ' '; };
    if (str_len < kUnit || !is_blank(str_len - kUnit)) return -1;
    int32_t first = str_len - kUnit;
    while (first > 0 && is_blank(first - kUnit)) first -= kUnit;
    return first;
}

extern "C" bool zrstr_utf16_isspace(const uint8_t* str, int32_t byte_offset) {
    return byte_offset % kUnit == 0 && str[byte_offset] == 0 &&
           zrstr_ascii_isspace(str, byte_offset + 1);
}
