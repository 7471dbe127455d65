/*
 * The pass loop of the generic conversion cells (zrstr_convert.cpp explains
 * it) with the source's decoder and the target's encoder given directly: the
 * cells pass their rows' to_ucs2/from_ucs2 or to_ucs4/from_ucs4, and a test
 * can pass the operations of a row that the table does not hold.
 *
 * A source whose text carries state (ISO-2022-KR's shift codes) passes a
 * decoder object instead: decode() always starts from the state at the start
 * of the current pass, however often the loop calls it, and next_pass()
 * makes the state where the last decode() stopped the next pass's start.
 */
#pragma once

#include <cstdint>

#include "common/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_units.h"

namespace zrstr_internal {

// Bytes of units a pass decodes after the target stopped short: enough for a
// surrogate pair, so an encoder that kept back a high surrogate at the end of
// a pass gets its partner, while a full output costs only a tiny decode.
constexpr int32_t kProbeBytes = 16;

template <class Decoder>
int32_t convert_in_passes(Decoder& decoder, zrstr_unicode_fn encode, const uint8_t* str,
                          int32_t str_len, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                          int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    uint8_t units[ZRSTR_UCS2_BUF_SIZE_MAX];
    const int32_t room = buf_len < 0 ? 0 : buf_len;
    int32_t pass_size = sizeof units;
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (read < str_len) {
        int32_t decoded_bytes = 0;
        int32_t unit_bytes = 0;
        int32_t decode_flags = decoder.decode(str + read, str_len - read, units, pass_size,
                                              &decoded_bytes, &unit_bytes);
        if (unit_bytes == 0) {  // the rest is an incomplete character (or only shift codes)
            read += decoded_bytes;
            break;
        }
        int32_t taken = 0;
        int32_t out = 0;
        int32_t encode_flags =
            encode(units, unit_bytes, buf + written, room - written, &taken, &out, 1);
        const bool short_pass = taken < unit_bytes;
        // Keep exactly the whole source characters whose units were encoded.
        while (taken < unit_bytes) {
            int32_t cap_units = 0;
            decode_flags =
                decoder.decode(str + read, str_len - read, units, taken, &decoded_bytes, &cap_units);
            if (cap_units == taken) break;
            int32_t retaken = 0;
            encode_flags =
                encode(units, cap_units, buf + written, room - written, &retaken, &out, 1);
            if (retaken == cap_units) break;
            taken = retaken;
        }
        flags |= (decode_flags | encode_flags) & ZRSTR_CONV_REPLACED;
        read += decoded_bytes;
        written += out;
        decoder.next_pass();
        if (short_pass && decoded_bytes == 0) break;  // nothing more fits
        pass_size = short_pass ? kProbeBytes : static_cast<int32_t>(sizeof units);
    }
    return finish(flags, read, str_len, written, read_len, write_len);
}

// The contract of zrstr_convert_via_ucs2 (zrstr_charset.h); decode and encode
// are called with big-endian units.
int32_t convert_through_units(zrstr_unicode_fn decode, zrstr_unicode_fn encode,
                              const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t* read_len, int32_t* write_len);

}  // namespace zrstr_internal
