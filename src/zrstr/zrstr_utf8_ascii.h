/*
 * ASCII runs of the UTF-8 conversions (and of the single-byte encoders), 8
 * characters a step: most text that passes the gateway is mostly ASCII, and
 * an ASCII character is the same number in UTF-8, UCS-2 and UCS-4, so a run
 * of them only changes its unit size. A step loads 8 characters (SSE2, which
 * every x86-64 CPU has), checks them all at once and widens or narrows them
 * with one store.
 *
 * Each function converts the ASCII characters at the start of its input,
 * whole blocks first and then one at a time up to the first other character
 * (narrow_ascii_blocks stops after the blocks), as far as the output has
 * room, and returns the characters converted. Every load stays inside the
 * input and every store inside the output, so the callers' bounds hold:
 * nothing past in_len is read, nothing past the characters converted is
 * written.
 */
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "zrstr_units.h"

namespace zrstr_internal {

constexpr int32_t kAsciiBlock = 8;

// Widens ASCII bytes (UTF-8) into units of UnitBytes (1: a copy, 2: UCS-2,
// 4: UCS-4) in the given byte order; out_units is the room in units.
template <int UnitBytes, bool BigEndian>
inline int32_t widen_ascii(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_units) {
    static_assert(UnitBytes == 1 || UnitBytes == 2 || UnitBytes == 4);
    const int32_t limit = in_len < out_units ? in_len : out_units;
    const __m128i zero = _mm_setzero_si128();
    int32_t n = 0;
    for (; limit - n >= kAsciiBlock; n += kAsciiBlock) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + n));
        if (_mm_movemask_epi8(bytes) != 0) break;
        uint8_t* dst = out + n * UnitBytes;
        if constexpr (UnitBytes == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), bytes);
        } else {
            // Big-endian units put the zero bytes first.
            const __m128i units = BigEndian ? _mm_unpacklo_epi8(zero, bytes)
                                            : _mm_unpacklo_epi8(bytes, zero);
            if constexpr (UnitBytes == 2) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), units);
            } else {
                const __m128i lo = BigEndian ? _mm_unpacklo_epi16(zero, units)
                                             : _mm_unpacklo_epi16(units, zero);
                const __m128i hi = BigEndian ? _mm_unpackhi_epi16(zero, units)
                                             : _mm_unpackhi_epi16(units, zero);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), hi);
            }
        }
    }
    for (; n < limit && in[n] < 0x80; ++n) {
        if constexpr (UnitBytes == 1)
            out[n] = in[n];
        else
            store_unit<UnitBytes>(out + n * UnitBytes, in[n], BigEndian);
    }
    return n;
}

// Copies the ASCII bytes at the start of in up to the first other byte or
// the first byte equal to a or b: the ASCII runs of a row in which those two
// bytes are not characters of their own (0x5C and 0x7E in SJIS).
inline int32_t copy_ascii_except(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_len,
                                 uint8_t a, uint8_t b) {
    const int32_t limit = in_len < out_len ? in_len : out_len;
    const __m128i stop_a = _mm_set1_epi8(static_cast<char>(a));
    const __m128i stop_b = _mm_set1_epi8(static_cast<char>(b));
    int32_t n = 0;
    for (; limit - n >= kAsciiBlock; n += kAsciiBlock) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + n));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, stop_a), _mm_cmpeq_epi8(bytes, stop_b));
        if (_mm_movemask_epi8(_mm_or_si128(bytes, stops)) != 0) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), bytes);
    }
    for (; n < limit && in[n] < 0x80 && in[n] != a && in[n] != b; ++n) out[n] = in[n];
    return n;
}

// Narrows whole blocks of units of UnitBytes (2: UCS-2, 4: UCS-4) below
// 0x80 into ASCII bytes, up to the first block holding another unit; in_units
// is the input in whole units, out_len the room in bytes.
template <int UnitBytes, bool BigEndian>
inline int32_t narrow_ascii_blocks(const uint8_t* in, int32_t in_units, uint8_t* out,
                                   int32_t out_len) {
    static_assert(UnitBytes == 2 || UnitBytes == 4);
    const int32_t limit = in_units < out_len ? in_units : out_len;
    // Bits that must be clear in a unit below 0x80, as the unit's bytes lie
    // in memory and a little-endian lane reads them.
    const __m128i not_ascii =
        UnitBytes == 2 ? _mm_set1_epi16(static_cast<int16_t>(BigEndian ? 0x80FF : 0xFF80))
                       : _mm_set1_epi32(BigEndian ? static_cast<int32_t>(0x80FFFFFF)
                                                  : static_cast<int32_t>(0xFFFFFF80));
    const __m128i zero = _mm_setzero_si128();
    int32_t n = 0;
    for (; limit - n >= kAsciiBlock; n += kAsciiBlock) {
        const auto* src = reinterpret_cast<const __m128i*>(in + n * UnitBytes);
        __m128i a = _mm_loadu_si128(src);
        __m128i b = UnitBytes == 4 ? _mm_loadu_si128(src + 1) : zero;
        const __m128i wrong = _mm_and_si128(_mm_or_si128(a, b), not_ascii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(wrong, zero)) != 0xFFFF) break;
        // Move each character to the low byte of its lane, then pack the lanes.
        if constexpr (UnitBytes == 4) {
            if (BigEndian) {
                a = _mm_srli_epi32(a, 24);
                b = _mm_srli_epi32(b, 24);
            }
            a = _mm_packs_epi32(a, b);
        } else if (BigEndian) {
            a = _mm_srli_epi16(a, 8);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_packus_epi16(a, zero));
    }
    return n;
}

// Narrows the units below 0x80 at the start of the input: whole blocks,
// then one at a time up to the first other unit.
template <int UnitBytes, bool BigEndian>
inline int32_t narrow_ascii(const uint8_t* in, int32_t in_units, uint8_t* out, int32_t out_len) {
    const int32_t limit = in_units < out_len ? in_units : out_len;
    int32_t n = narrow_ascii_blocks<UnitBytes, BigEndian>(in, limit, out, limit);
    for (; n < limit; ++n) {
        const uint32_t unit = load_unit<UnitBytes>(in + n * UnitBytes, BigEndian);
        if (unit >= 0x80) break;
        out[n] = static_cast<uint8_t>(unit);
    }
    return n;
}

}  // namespace zrstr_internal
