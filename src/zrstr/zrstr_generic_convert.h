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
 * The loop copies a decoder to look ahead or to try a shorter pass without
 * moving the one it goes on with.
 *
 * An encoder takes the end of its units for the end of the text: a base
 * letter there is written alone. So when the text after a pass begins with a
 * combining mark, the pass ends before its last character instead, and that
 * character starts the next pass beside its mark. Deciding this costs a
 * decode of a few bytes per pass; only a pass that is shortened is decoded
 * again.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_units.h"

namespace zrstr_internal {

// Bytes of units a pass decodes after the target stopped short: enough for a
// surrogate pair, so an encoder that kept back a high surrogate at the end of
// a pass gets its partner, while a full output costs only a tiny decode. Also
// the bytes of source, and of units, decoded to see what follows a pass.
constexpr int32_t kProbeBytes = 16;

// A combining mark that an encoder may compose with the character before it:
// the JIS X 0213 composed pairs take U+02E5, U+02E9, U+0300, U+0301 and
// U+309A; the wider ranges only shorten a pass now and then for nothing.
constexpr bool may_compose_with_previous(uint32_t unit) {
    return (unit >= 0x0300 && unit <= 0x036F) || (unit >= 0x3099 && unit <= 0x309A) ||
           (unit >= 0x02E5 && unit <= 0x02E9);
}

// Whether the source text after a pass, rest_len > 0 bytes at rest, begins
// with such a mark: a copy of the decoder reads a few bytes from the state
// where the pass stopped.
template <int UnitBytes, class Decoder>
bool mark_follows_pass(const Decoder& decoder, const uint8_t* rest, int32_t rest_len) {
    Decoder probe = decoder;
    probe.next_pass();
    uint8_t units[kProbeBytes];
    int32_t probe_read = 0;
    int32_t probe_units = 0;
    probe.decode(rest, rest_len < kProbeBytes ? rest_len : kProbeBytes, units, kProbeBytes,
                 &probe_read, &probe_units);
    return probe_units >= UnitBytes && may_compose_with_previous(load_unit<UnitBytes>(units, true));
}

// Ends the pass (decoded_bytes of source into unit_bytes of units, with
// flags) before its last character by decoding it again with the units
// capped one unit short: the decoder stops at its own character boundary, so
// a surrogate pair or a character decoded into several units leaves whole.
// A pass of one character stays as it is. Rare (a mark follows the pass),
// hence kept out of the loop.
template <int UnitBytes, class Decoder>
[[gnu::noinline]] void end_pass_before_last_char(Decoder& decoder, const uint8_t* str,
                                                 int32_t str_len, uint8_t* units,
                                                 int32_t* decoded_bytes, int32_t* unit_bytes,
                                                 int32_t* flags) {
    Decoder shorter = decoder;
    int32_t shorter_bytes = 0;
    int32_t shorter_units = 0;
    const int32_t shorter_flags = shorter.decode(str, str_len, units, *unit_bytes - UnitBytes,
                                                 &shorter_bytes, &shorter_units);
    if (shorter_units == 0) return;  // the units written, if any, are the same as before
    decoder = shorter;
    *decoded_bytes = shorter_bytes;
    *unit_bytes = shorter_units;
    *flags = shorter_flags;
}

// Decodes with units of UnitBytes (2: UCS-2, 4: UCS-4), big-endian.
template <int UnitBytes, class Decoder>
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
        if (read + decoded_bytes < str_len &&
            mark_follows_pass<UnitBytes>(decoder, str + read + decoded_bytes,
                                         str_len - read - decoded_bytes))
            end_pass_before_last_char<UnitBytes>(decoder, str + read, str_len - read, units,
                                                 &decoded_bytes, &unit_bytes, &decode_flags);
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
// are called with big-endian units of UnitBytes (instantiated for 2 and 4).
template <int UnitBytes>
int32_t convert_through_units(zrstr_unicode_fn decode, zrstr_unicode_fn encode,
                              const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t* read_len, int32_t* write_len);

}  // namespace zrstr_internal
