/*
 * The UCS-2 encoder loop of the single-byte character sets, over a generated
 * two-level table (tools/gen_zrstr_sbcs.py): units below 0x80 are their own
 * byte, any other unit is looked up by its high byte (page) and low byte; a
 * missing page or a 0 entry means the set has no byte for it and "?" is
 * written with ZRSTR_CONV_REPLACED.
 */
#pragma once

#include <cstdint>

#include "common/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_units.h"

namespace zrstr_internal {

struct single_byte_encoder {
    const uint8_t* pages[256];  // by the unit's high byte; nullptr: no byte on that page
};

// 0 when the set has no byte for the unit (units below 0x80 excepted).
inline uint8_t single_byte_encode(const single_byte_encoder& encoder, uint32_t unit) {
    if (unit < 0x80) return static_cast<uint8_t>(unit);
    const uint8_t* page = encoder.pages[unit >> 8];
    return page == nullptr ? 0 : page[unit & 0xFF];
}

// For each whole unit while the output has room: its byte or "?".
inline int32_t single_byte_from_ucs2(const single_byte_encoder& encoder,
                                     const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                     int32_t str_len, int32_t* read_len, int32_t* write_len,
                                     uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (ucs2_len - read >= 2 && written < str_len) {
        const uint32_t unit = load16(ucs2 + read, big_endian != 0);
        const uint8_t byte = single_byte_encode(encoder, unit);
        if (byte == 0 && unit != 0) {
            str[written] = kReplacement;
            flags |= ZRSTR_CONV_REPLACED;
        } else {
            str[written] = byte;
        }
        read += 2;
        ++written;
    }
    return finish(flags, read, ucs2_len, written, read_len, write_len);
}

}  // namespace zrstr_internal
