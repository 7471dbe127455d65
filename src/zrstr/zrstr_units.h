/*
 * Helpers shared by the rows of zrstr: reading and writing 16- and 32-bit
 * units in either byte order, surrogate pairs, ASCII classification
 * independent of the locale, and the shapes of slots that only forward to
 * another operation (to_unicode/from_unicode by unit size, conversion cells
 * over a UCS-2 operation).
 *
 * The classification is ASCII's own (the C locale's isspace and isalnum on
 * bytes below 0x80), so a process locale never changes what a row does.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "zrstr/zrstr_charset.h"

namespace zrstr_internal {

// Unaligned access through memcpy and a byte swap where the order differs
// from the host's (x86-64: little-endian); the compiler makes each one a
// single load or store.
static_assert(std::endian::native == std::endian::little);

inline uint32_t load16(const uint8_t* p, bool big_endian) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return big_endian ? __builtin_bswap16(v) : v;
}

inline void store16(uint8_t* p, uint32_t unit, bool big_endian) {
    const auto v = static_cast<uint16_t>(unit);
    const uint16_t stored = big_endian ? __builtin_bswap16(v) : v;
    std::memcpy(p, &stored, sizeof stored);
}

inline uint32_t load32(const uint8_t* p, bool big_endian) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return big_endian ? __builtin_bswap32(v) : v;
}

inline void store32(uint8_t* p, uint32_t unit, bool big_endian) {
    const uint32_t stored = big_endian ? __builtin_bswap32(unit) : unit;
    std::memcpy(p, &stored, sizeof stored);
}

// A unit of UnitBytes (2: UCS-2, 4: UCS-4).
template <int UnitBytes>
inline uint32_t load_unit(const uint8_t* p, bool big_endian) {
    static_assert(UnitBytes == 2 || UnitBytes == 4);
    if constexpr (UnitBytes == 2)
        return load16(p, big_endian);
    else
        return load32(p, big_endian);
}

template <int UnitBytes>
inline void store_unit(uint8_t* p, uint32_t unit, bool big_endian) {
    static_assert(UnitBytes == 2 || UnitBytes == 4);
    if constexpr (UnitBytes == 2)
        store16(p, unit, big_endian);
    else
        store32(p, unit, big_endian);
}

constexpr uint32_t kReplacement = '?';
constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kSurrogateEnd = 0xE000;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

constexpr bool is_surrogate(uint32_t v) { return v >= kHighSurrogateFirst && v < kSurrogateEnd; }
constexpr bool is_high_surrogate(uint32_t v) {
    return v >= kHighSurrogateFirst && v < kLowSurrogateFirst;
}
constexpr bool is_low_surrogate(uint32_t v) { return v >= kLowSurrogateFirst && v < kSurrogateEnd; }
constexpr uint32_t join_surrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - kHighSurrogateFirst) << 10) + (low - kLowSurrogateFirst);
}

// The code point of the surrogate pair that starts at p, whose text has
// `avail` bytes from p on; 0 when no whole pair starts there.
inline uint32_t surrogate_pair_at(const uint8_t* p, int32_t avail, bool big_endian) {
    if (avail < 4) return 0;
    const uint32_t high = load16(p, big_endian);
    const uint32_t low = load16(p + 2, big_endian);
    return is_high_surrogate(high) && is_low_surrogate(low) ? join_surrogates(high, low) : 0;
}

constexpr bool is_ascii_space(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_ascii_upper(uint32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(uint32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alnum(uint32_t c) {
    return is_ascii_upper(c) || is_ascii_lower(c) || (c >= '0' && c <= '9');
}
constexpr uint32_t ascii_to_upper(uint32_t c) { return is_ascii_lower(c) ? c - 32 : c; }
constexpr uint32_t ascii_to_lower(uint32_t c) { return is_ascii_upper(c) ? c + 32 : c; }

// Stores the lengths of a conversion and returns its flags with
// ZRSTR_CONV_PARTIAL added when the input was not wholly read.
inline int32_t finish(int32_t flags, int32_t read, int32_t in_len, int32_t written,
                      int32_t* read_len, int32_t* write_len) {
    if (read_len != nullptr) *read_len = read;
    *write_len = written;
    return read < in_len ? flags | ZRSTR_CONV_PARTIAL : flags;
}

// Slots 43 and 44: unit size 2 selects the UCS-2 operation, any other the
// UCS-4 one, always little-endian.
inline int32_t by_unit_size(zrstr_unicode_fn ucs2, zrstr_unicode_fn ucs4, const uint8_t* in,
                            int32_t in_len, uint8_t* out, int32_t out_len, int32_t unit_size,
                            int32_t* read_len, int32_t* write_len) {
    return (unit_size == 2 ? ucs2 : ucs4)(in, in_len, out, out_len, read_len, write_len, 0);
}

// A conversion cell that is the UCS-2 operation Ucs2 with big-endian units:
// UTF-16 text is big-endian UCS-2 already, so the cells between it and a
// set with a UCS-2 encoder or decoder need no pass through a buffer.
template <zrstr_unicode_fn Ucs2>
int32_t big_endian_ucs2_cell(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                             uint8_t* buf, int32_t buf_len, int32_t* read_len,
                             int32_t* write_len) {
    return Ucs2(str, str_len, buf, buf_len, read_len, write_len, 1);
}

}  // namespace zrstr_internal
