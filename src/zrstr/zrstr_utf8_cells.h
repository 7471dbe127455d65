/*
 * The direct cells between UTF8 and a multi-byte row: the UTF-8 side and the
 * row's per-character steps in one loop, without the buffer of UCS-2 units
 * that the generic conversion passes the text through (zrstr_convert.cpp).
 * They write exactly what the generic conversion through UCS-2 writes, with
 * the same flags and lengths:
 *   - UTF8 into the row: a well-formed character of up to three bytes is its
 *     code point; a four-byte character (which UCS-2 cannot hold) and each
 *     ill-formed byte are "?" with ZRSTR_CONV_REPLACED. The row's encode
 *     step gets the combining mark after the character as well, where one
 *     follows (JIS X 0213 composes a base with the mark after it).
 *   - the row into UTF8: each unit the row's decode step gives, in UTF-8.
 *     The rows that use these cells decode into no surrogate, so each unit
 *     is a character of its own.
 * A character is taken whole or not at all: one the text ends inside, or
 * whose bytes do not fit the output, ends the loop with ZRSTR_CONV_PARTIAL,
 * so read_len and write_len always describe the same whole characters.
 *
 * A row's steps come in the shape of zrstr_japanese_loops.h (decode, encode,
 * is_ascii_unit) with is_ascii_unit constexpr. ASCII is the same byte on
 * both sides, so where every byte below 0x80 is a character of its own, a
 * run of them is copied 8 bytes a step (zrstr_utf8_ascii.h).
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "zrstr/zrstr_charset.h"
#include "zrstr_byte_cell.h"
#include "zrstr_char_steps.h"
#include "zrstr_generic_convert.h"
#include "zrstr_units.h"
#include "zrstr_utf8_ascii.h"
#include "zrstr_utf8_decode.h"

namespace zrstr_internal {

constexpr uint32_t kNoNextUnit = 0xFFFFFFFF;

// Whether every byte below 0x80 is itself, one character, in the row.
template <class Steps>
constexpr bool every_ascii_byte_a_unit() {
    for (uint32_t c = 0; c < 0x80; ++c)
        if (!Steps::is_ascii_unit(c)) return false;
    return true;
}

// The bytes below 0x80 that are not characters of their own in the row,
// lowest first: none in most rows, two in SJIS (0x5C and 0x7E).
template <class Steps>
constexpr int32_t non_unit_ascii_count() {
    int32_t count = 0;
    for (uint32_t c = 0; c < 0x80; ++c)
        if (!Steps::is_ascii_unit(c)) ++count;
    return count;
}
template <class Steps>
constexpr uint8_t non_unit_ascii(int32_t k) {
    for (uint32_t c = 0; c < 0x80; ++c)
        if (!Steps::is_ascii_unit(c) && k-- == 0) return static_cast<uint8_t>(c);
    return 0;
}

// Copies the ASCII characters at the start of in (its first byte is one) as
// far as the output has room; returns the bytes copied.
template <class Steps>
inline int32_t copy_ascii_run(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_len) {
    if constexpr (every_ascii_byte_a_unit<Steps>()) {
        return widen_ascii<1, false>(in, in_len, out, out_len);
    } else {
        static_assert(non_unit_ascii_count<Steps>() == 2);
        return copy_ascii_except(in, in_len, out, out_len, non_unit_ascii<Steps>(0),
                                 non_unit_ascii<Steps>(1));
    }
}

// The code point of the UTF-8 character at p (avail > 0 bytes) when it is a
// mark that may compose with the character before it (U+02E5-02E9,
// U+0300-036F, U+3099-309A: leads CB, CC, CD and E3 82), else kNoNextUnit.
// The encode steps look at the next unit only to compose a base with such a
// mark, so any other unit acts as the end of the text does: as at the end of
// a pass of the generic conversion, where no mark follows.
// Kana (E3 81-83), kanji (E4-E9) and ASCII follow each other in any order,
// so U+3099-309A (E3 82 99-9A) are told by one comparison of three bytes,
// not by branches on each.
[[gnu::always_inline]] inline uint32_t utf8_mark_at(const uint8_t* p, int32_t avail) {
    const uint8_t lead = p[0];
    if (avail >= 3) {
        const uint32_t bytes = lead | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        if (((bytes - 0x9982E3) & ~0x10000u) == 0) return 0x3099 + (p[2] - 0x99u);
    }
    if (lead < 0xCB || lead > 0xCD) return kNoNextUnit;
    const utf8_char c = utf8_decode(p, avail);
    return c.status == utf8_status::ok && may_compose_with_previous(c.cp) ? c.cp : kNoNextUnit;
}

// The e.len bytes of an encoded character, most significant first.
inline void put_encoded(uint8_t* out, const encoded_char& e) {
    int32_t n = 0;
    if (e.len == 3) out[n++] = static_cast<uint8_t>(e.code >> 16);
    if (e.len >= 2) out[n++] = static_cast<uint8_t>(e.code >> 8);
    out[n] = static_cast<uint8_t>(e.code);
}

// Copies the run of the row's ASCII characters at the read position, when
// one starts there; false when another character does.
template <class Steps>
[[gnu::always_inline]] inline bool took_ascii_run(const uint8_t* str, int32_t str_len,
                                                  uint8_t* buf, int32_t buf_len, cell_position& at) {
    const uint8_t b = str[at.read];
    if (b >= 0x80 || !Steps::is_ascii_unit(b)) return false;
    const int32_t n = copy_ascii_run<Steps>(str + at.read, str_len - at.read, buf + at.written,
                                            buf_len - at.written);
    at.read += n;
    at.written += n;
    return true;
}

// Whether the row's encode step looks at the unit after the character (to
// compose a base with the mark after it); a row whose steps do not say so
// is taken to.
template <class Steps>
constexpr bool encode_reads_next() {
    if constexpr (requires { Steps::kEncodeReadsNext; })
        return Steps::kEncodeReadsNext;
    else
        return true;
}

// Whether the 8 bytes at p are all below 0x80.
inline bool eight_ascii_bytes(const uint8_t* p) {
    uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return (bytes & 0x8080808080808080u) == 0;
}

// Converts the text at the read position in a loop of its own as long as it
// holds only well-formed characters of three bytes (the ideographs, kana,
// Hangul and full-width forms that most text of a multi-byte row is made
// of) and the short pieces of ASCII between them (blanks, signs, words of a
// few letters): these need none of the general step's cases but the mark
// after a character, which a text without marks never meets. It stops,
// leaving the character to the general step, at any other character, a
// mark that follows, a code the output has no room for, and a run of 8
// ASCII bytes or more, which took_ascii_run copies by blocks.
template <class Steps>
[[gnu::always_inline]] inline void take_three_byte_run(const uint8_t* str, int32_t str_len,
                                                       uint8_t* buf, int32_t buf_len,
                                                       cell_position& at) {
    while (at.read < str_len && at.written < buf_len) {
        const uint8_t* p = str + at.read;
        const int32_t left = str_len - at.read;
        if (p[0] < 0x80) {
            if (!Steps::is_ascii_unit(p[0]) || (left >= 8 && eight_ascii_bytes(p))) return;
            buf[at.written++] = p[0];
            ++at.read;
            continue;
        }
        if (left < 3 || (p[0] & 0xF0) != 0xE0 || !is_continuation(p[1]) || !is_continuation(p[2]))
            return;
        const uint32_t cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) return;
        if constexpr (encode_reads_next<Steps>()) {
            if (left > 3 && utf8_mark_at(p + 3, left - 3) != kNoNextUnit) return;
        }
        const encoded_char e = Steps::encode(cp, kNoNextUnit);
        if (e.len > buf_len - at.written) return;
        put_encoded(buf + at.written, e);
        at.written += e.len;
        at.read += 3;
        if (e.replaced) at.flags |= ZRSTR_CONV_REPLACED;
    }
}

// A conversion cell from UTF8 into the row of Steps.
template <class Steps>
int32_t utf8_into_row(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                      int32_t buf_len, int32_t* read_len, int32_t* write_len) {
    const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
        if (took_ascii_run<Steps>(str, str_len, buf, buf_len, at)) return true;
        const int32_t run_start = at.read;
        take_three_byte_run<Steps>(str, str_len, buf, buf_len, at);
        if (at.read != run_start) return true;
        const uint8_t b = str[at.read];
        uint32_t cp = b;
        int32_t len = 1;
        if (b >= 0x80) {
            const utf8_char c = utf8_decode(str + at.read, str_len - at.read);
            if (c.status == utf8_status::incomplete) return false;
            if (c.status == utf8_status::ill_formed || c.len == 4) {  // "?", one byte in every row
                at.replace(buf, c.len);
                return true;
            }
            len = c.len;
            cp = c.cp;
        }
        const int32_t after = at.read + len;
        const uint32_t next =
            after < str_len ? utf8_mark_at(str + after, str_len - after) : kNoNextUnit;
        const encoded_char e = Steps::encode(cp, next);
        if (e.len > buf_len - at.written) return false;
        put_encoded(buf + at.written, e);
        at.written += e.len;
        if (e.replaced) at.flags |= ZRSTR_CONV_REPLACED;
        at.read = after;
        if (e.units == 2) at.read += utf8_decode(str + at.read, str_len - at.read).len;
        return true;
    };
    return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
}

// A conversion cell from the row of Steps into UTF8.
template <class Steps>
int32_t row_into_utf8(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                      int32_t buf_len, int32_t* read_len, int32_t* write_len) {
    const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
        if (took_ascii_run<Steps>(str, str_len, buf, buf_len, at)) return true;
        const decoded_char d = Steps::decode(str + at.read, str_len - at.read);
        if (d.len == 0) return false;
        const int32_t first = utf8_encoded_len(d.unit[0]);
        const int32_t second = d.units == 2 ? utf8_encoded_len(d.unit[1]) : 0;
        if (first + second > buf_len - at.written) return false;
        utf8_encode(buf + at.written, d.unit[0], first);
        if (second != 0) utf8_encode(buf + at.written + first, d.unit[1], second);
        at.written += first + second;
        at.read += d.len;
        if (d.replaced) at.flags |= ZRSTR_CONV_REPLACED;
        return true;
    };
    return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
}

}  // namespace zrstr_internal
