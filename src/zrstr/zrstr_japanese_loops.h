/*
 * The conversion loops of the Japanese rows, under slots 39-44 and cell 4
 * (zrstr_unicode_slots.h): a row's decode and encode steps
 * (zrstr_japanese_steps.h) over text, for characters of
 * one to three bytes that may decode into two units (a composed pair) and
 * encode from two (a base followed by its combining mark).
 *
 * A codec describes itself by a class:
 *   static decoded_char decode(const uint8_t* p, int32_t avail)
 *       the character at p, avail > 0 bytes of text from p on;
 *   static encoded_char encode(uint32_t cp, uint32_t next)
 *       the bytes of cp (0x80-0xFFFF, or below 0x80 where is_ascii_unit
 *       refuses it); next is the unit after it, kNoNextUnit at the end;
 *   static uint32_t pair(uint32_t cp)
 *       the two bytes (first << 8 | second) that encode gives cp (U+0800-
 *       FFFF) when no mark follows it, found in one table; 0 leaves cp to
 *       encode;
 *   static constexpr bool is_ascii_unit(uint32_t c)
 *                                              below 0x80: one byte, itself,
 *                                              both ways;
 *   static constexpr encoded_char kReplacement the bytes of a unit with no code.
 *
 * A character is taken whole or not at all: a character cut by the end of
 * the input, or whose units or bytes do not fit the output, ends the loop
 * with ZRSTR_CONV_PARTIAL, so read_len and write_len always describe the same
 * whole characters. A UCS-4 value above U+FFFF has no code in these sets and
 * is written as the replacement.
 */
#pragma once

#include <cstdint>

#include "zrstr/zrstr_charset.h"
#include "zrstr_byte_cell.h"
#include "zrstr_japanese_steps.h"
#include "zrstr_unicode_slots.h"
#include "zrstr_units.h"
#include "zrstr_utf8_cells.h"

namespace zrstr_internal {

template <class Codec>
struct japanese_conversions : unicode_slots<japanese_conversions<Codec>> {
    template <int UnitBytes, bool BigEndian>
    static int32_t decode_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                           int32_t* read_len, int32_t* write_len) {
        int32_t read = 0;
        int32_t written = 0;
        int32_t flags = 0;
        while (read < str_len && out_len - written >= UnitBytes) {
            const uint8_t b = str[read];
            if (b < 0x80 && Codec::is_ascii_unit(b)) {
                store_unit<UnitBytes>(out + written, b, BigEndian);
                ++read;
                written += UnitBytes;
                continue;
            }
            const decoded_char d = Codec::decode(str + read, str_len - read);
            if (d.len == 0 || d.units * UnitBytes > out_len - written)
                break;
            store_unit<UnitBytes>(out + written, d.unit[0], BigEndian);
            if (d.units == 2)
                store_unit<UnitBytes>(out + written + UnitBytes, d.unit[1], BigEndian);
            if (d.replaced)
                flags |= ZRSTR_CONV_REPLACED;
            read += d.len;
            written += d.units * UnitBytes;
        }
        return finish(flags, read, str_len, written, read_len, write_len);
    }

    // A cell between a row and its tilde row, whose texts share their bytes
    // (only some code points differ): each character the codec decodes is
    // copied as it is, and bytes it replaces become the replacement's code,
    // as a conversion through UCS-2 writes them.
    static int32_t copy_checked(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                                int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
            if (took_ascii_run<Codec>(str, str_len, buf, buf_len, at)) return true;
            const decoded_char d = Codec::decode(str + at.read, str_len - at.read);
            if (d.len == 0) return false;
            const int32_t len = d.replaced ? Codec::kReplacement.len : d.len;
            if (len > buf_len - at.written) return false;
            if (d.replaced) {
                put_encoded(buf + at.written, Codec::kReplacement);
                at.flags |= ZRSTR_CONV_REPLACED;
            } else {
                for (int32_t i = 0; i < len; ++i) buf[at.written + i] = str[at.read + i];
            }
            at.read += d.len;
            at.written += len;
            return true;
        };
        return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
    }

    template <int UnitBytes, bool BigEndian>
    static int32_t encode_(const uint8_t* in, int32_t in_len, uint8_t* str, int32_t str_len,
                           int32_t* read_len, int32_t* write_len) {
        int32_t read = 0;
        int32_t written = 0;
        int32_t flags = 0;
        while (in_len - read >= UnitBytes && written < str_len) {
            const uint32_t cp = load_unit<UnitBytes>(in + read, BigEndian);
            if (cp < 0x80 && Codec::is_ascii_unit(cp)) {
                str[written++] = static_cast<uint8_t>(cp);
                read += UnitBytes;
                continue;
            }
            const uint32_t next = in_len - read >= 2 * UnitBytes
                                      ? load_unit<UnitBytes>(in + read + UnitBytes, BigEndian)
                                      : kNoNextUnit;
            const encoded_char e = cp <= 0xFFFF ? Codec::encode(cp, next) : Codec::kReplacement;
            if (e.len > str_len - written)
                break;
            put_encoded(str + written, e);
            written += e.len;
            if (e.replaced)
                flags |= ZRSTR_CONV_REPLACED;
            read += e.units * UnitBytes;
        }
        return finish(flags, read, in_len, written, read_len, write_len);
    }

    // The cells between UTF8 and the row, without the pass through UCS-2.
    static int32_t from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                             uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        return utf8_into_row<Codec>(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
    }
    static int32_t to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                           uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        return row_into_utf8<Codec>(src_cs, str, str_len, dst_cs, buf, buf_len, read_len, write_len);
    }
};

}  // namespace zrstr_internal
