/*
 * The conversion loops of the single-byte rows, over a codec:
 *
 *   static uint32_t decode(uint8_t byte)   the byte's UCS-2 unit, or kNoUnit;
 *   static int32_t encode(uint32_t unit)   the byte of a unit up to 0xFFFF, or kNoByte;
 *   static constexpr uint8_t kReplacementByte   written for a unit without a byte;
 *   static constexpr bool kAsciiKept   every unit below 0x80 encodes to the byte of its value.
 *
 * One byte is one character, so each loop works out first how many
 * characters fit (whole units only) and then converts exactly those: the
 * counts it reports are exact and nothing is written past the output. The
 * encoder of a codec that keeps ASCII narrows blocks of 8 ASCII units at a
 * time (zrstr_utf8_ascii.h): most text into these sets is mostly ASCII.
 * Included only by the rows' source files, which instantiate
 * single_byte_slots for their codecs.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrstr_single_byte.h"
#include "zrstr_units.h"
#include "zrstr_utf8_ascii.h"

namespace zrstr_internal {

constexpr uint32_t kNoUnit = 0xFFFD;  // also the decode tables' mark of a byte without a character
constexpr int32_t kNoByte = -1;

// A code page of the generator: bytes through the decode table, units
// through the encode pages, without a branch on the kind of text.
template <const code_page_tables& Tables>
struct code_page_codec {
    static constexpr uint8_t kReplacementByte = '?';
    // Every code page of the generator is ASCII-based.
    static constexpr bool kAsciiKept = true;

    static uint32_t decode(uint8_t byte) { return Tables.decode[byte]; }

    static int32_t encode(uint32_t unit) {
        const uint8_t byte = Tables.pages[(Tables.page_index[unit >> 8] << 8) | (unit & 0xFF)];
        return byte != 0 || unit == 0 ? byte : kNoByte;
    }
};

// The characters that fit: min(in_count, out_count), never negative.
inline int32_t fitting_(int32_t in_count, int32_t out_count) {
    const int32_t n = in_count < out_count ? in_count : out_count;
    return n < 0 ? 0 : n;
}

template <class Codec, int UnitBytes, bool BigEndian>
int32_t decode_loop_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                     int32_t* read_len, int32_t* write_len) {
    const int32_t n = fitting_(str_len, out_len / UnitBytes);
    int32_t flags = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t unit = Codec::decode(str[i]);
        if (unit == kNoUnit) {
            unit = kReplacement;
            flags |= ZRSTR_CONV_REPLACED;
        }
        store_unit<UnitBytes>(out + i * UnitBytes, unit, BigEndian);
    }
    return finish(flags, n, str_len, n * UnitBytes, read_len, write_len);
}

// The byte of the unit at in, or the replacement byte with ZRSTR_CONV_REPLACED.
template <class Codec, int UnitBytes, bool BigEndian>
inline uint8_t encode_unit_(const uint8_t* in, int32_t* flags) {
    const uint32_t unit = load_unit<UnitBytes>(in, BigEndian);
    // A value beyond UCS-2 has no byte, whatever its low 16 bits.
    const int32_t byte = UnitBytes == 2 || unit <= 0xFFFF ? Codec::encode(unit) : kNoByte;
    if (byte != kNoByte) return static_cast<uint8_t>(byte);
    *flags |= ZRSTR_CONV_REPLACED;
    return Codec::kReplacementByte;
}

template <class Codec, int UnitBytes, bool BigEndian>
int32_t encode_loop_(const uint8_t* in, int32_t in_len, uint8_t* str, int32_t str_len,
                     int32_t* read_len, int32_t* write_len) {
    const int32_t n = fitting_(in_len / UnitBytes, str_len);
    int32_t flags = 0;
    int32_t i = 0;
    while (i < n) {
        // A codec that keeps ASCII takes blocks of ASCII units whole; a block
        // holding another unit goes through the codec unit by unit, so text
        // with few ASCII runs pays one block check per block, not a branch
        // per blank between its words.
        int32_t end = n;
        if constexpr (Codec::kAsciiKept) {
            i += narrow_ascii_blocks<UnitBytes, BigEndian>(in + i * UnitBytes, n - i, str + i,
                                                           n - i);
            if (n - i > kAsciiBlock) end = i + kAsciiBlock;
        }
        for (; i < end; ++i)
            str[i] = encode_unit_<Codec, UnitBytes, BigEndian>(in + i * UnitBytes, &flags);
    }
    return finish(flags, n * UnitBytes, in_len, n, read_len, write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::to_ascii(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                                           uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                           int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    const int32_t n = fitting_(str_len, buf_len);
    int32_t flags = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t unit = Codec::decode(str[i]);
        if (unit < 0x80) {
            buf[i] = static_cast<uint8_t>(unit);
        } else {
            buf[i] = kReplacement;
            flags |= ZRSTR_CONV_REPLACED;
        }
    }
    return finish(flags, n, str_len, n, read_len, write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                          int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? decode_loop_<Codec, 2, true>(str, str_len, ucs2, ucs2_len, read_len, write_len)
               : decode_loop_<Codec, 2, false>(str, str_len, ucs2, ucs2_len, read_len, write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len, int32_t* write_len,
                                            uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? encode_loop_<Codec, 2, true>(ucs2, ucs2_len, str, str_len, read_len, write_len)
               : encode_loop_<Codec, 2, false>(ucs2, ucs2_len, str, str_len, read_len, write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                          int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                          uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? decode_loop_<Codec, 4, true>(str, str_len, ucs4, ucs4_len, read_len, write_len)
               : decode_loop_<Codec, 4, false>(str, str_len, ucs4, ucs4_len, read_len, write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                            int32_t str_len, int32_t* read_len, int32_t* write_len,
                                            uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? encode_loop_<Codec, 4, true>(ucs4, ucs4_len, str, str_len, read_len, write_len)
               : encode_loop_<Codec, 4, false>(ucs4, ucs4_len, str, str_len, read_len, write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                             int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                             int32_t* write_len) {
    return by_unit_size(to_ucs2, to_ucs4, str, str_len, buf, buf_len, unit_size, read_len,
                        write_len);
}

template <class Codec>
int32_t single_byte_slots<Codec>::from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                               int32_t str_len, int32_t unit_size,
                                               int32_t* read_len, int32_t* write_len) {
    return by_unit_size(from_ucs2, from_ucs4, buf, buf_len, str, str_len, unit_size, read_len,
                        write_len);
}

}  // namespace zrstr_internal
