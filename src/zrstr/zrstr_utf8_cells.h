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
 * pair, is_ascii_unit) with is_ascii_unit constexpr. ASCII is the same byte on
 * both sides, so where every byte below 0x80 is a character of its own, a
 * run of them is copied 8 bytes a step (zrstr_utf8_ascii.h).
 */
#pragma once

#include <algorithm>
#include <bit>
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

// Whether the UTF-8 bytes after a character, the lowest first, may start a
// mark that composes with it: U+3099-309A (E3 82 99-9A) or a character led
// by CB-CD (U+02C0-037F, the other marks among them). Told from the bytes
// already loaded by two comparisons, not by branches on each byte, as kana
// and kanji follow each other in any order.
[[gnu::always_inline]] inline bool mark_may_start(uint64_t next) {
    const uint32_t three = static_cast<uint32_t>(next) & 0xFFFFFF;
    return (((three - 0x9982E3) & ~0x10000u) == 0) | (((three & 0xFF) - 0xCBu) < 3);
}

// The bytes below 0x80 at the start of the 8 bytes loaded, the lowest
// first.
[[gnu::always_inline]] inline int32_t leading_ascii_bytes(uint64_t bytes) {
    const uint64_t high = bytes & 0x8080808080808080u;
    return high == 0 ? 8 : std::countr_zero(high) >> 3;
}

// Writes the n (1-7) lowest bytes of bytes at out, the lowest first, with
// two stores that overlap, and nothing after them.
[[gnu::always_inline]] inline void put_short_run(uint8_t* out, uint64_t bytes, int32_t n) {
    if (n >= 4) {
        const uint32_t head = static_cast<uint32_t>(bytes);
        const uint32_t tail = static_cast<uint32_t>(bytes >> (8 * (n - 4)));
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + n - 4, &tail, sizeof tail);
    } else if (n >= 2) {
        const uint16_t head = static_cast<uint16_t>(bytes);
        const uint16_t tail = static_cast<uint16_t>(bytes >> (8 * (n - 2)));
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + n - 2, &tail, sizeof tail);
    } else {
        *out = static_cast<uint8_t>(bytes);
    }
}

// Converts the text at the read position in a loop of its own as long as it
// holds ASCII and well-formed characters of three bytes that the row writes
// as a pair (the ideographs, kana, Hangul and full-width forms that most text
// of a multi-byte row is made of, with the blanks, signs and words between
// them), so that these need none of the general step's cases. A step loads
// the 8 bytes at the read position at once (little-endian, as on x86-64,
// whose SSE2 the ASCII runs use): the ASCII bytes among them up to the first
// other byte are copied with one or two stores (one at a time in a row where
// some ASCII byte is not a character of its own); a three-byte character is
// told by one mask, decoded from the loaded bytes, looked up by the row's
// pair step and written as its two bytes with one store.
// A step writes at most the bytes it reads, so a loop that reads only while
// 8 bytes of input and of room remain never overruns the output. It stops,
// leaving the character to the general step, at any other character, a
// character that a mark may follow (in a row whose encode step reads the
// next unit), a code of one byte or the row's replacement, and where fewer
// than 8 bytes of input or room remain.
template <class Steps>
[[gnu::always_inline]] inline void take_common_run(const uint8_t* str, int32_t str_len,
                                                   uint8_t* buf, int32_t buf_len,
                                                   cell_position& at) {
    const int32_t span = std::min(str_len - at.read, buf_len - at.written);
    if (span < 8) return;
    const uint8_t* p = str + at.read;
    const uint8_t* const last = p + (span - 8);
    uint8_t* out = buf + at.written;
    while (p <= last) {
        uint64_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        if ((bytes & 0x80) == 0) {
            if constexpr (every_ascii_byte_a_unit<Steps>()) {
                const int32_t n = leading_ascii_bytes(bytes);
                if (n == 8)
                    std::memcpy(out, &bytes, sizeof bytes);
                else
                    put_short_run(out, bytes, n);
                p += n;
                out += n;
                continue;
            } else if (!Steps::is_ascii_unit(static_cast<uint32_t>(bytes & 0xFF))) {
                break;
            }
            *out++ = *p++;
            continue;
        }
        if ((bytes & 0xC0C0F0) != 0x8080E0) break;
        const uint32_t cp = static_cast<uint32_t>(((bytes & 0x0F) << 12) | ((bytes >> 2) & 0xFC0) |
                                                  ((bytes >> 16) & 0x3F));
        // Overlong (below U+0800) or a surrogate (U+D800-DFFF): blocks 0 and
        // 27 of 2,048 code points.
        if ((0x08000001u >> (cp >> 11)) & 1) break;
        if constexpr (encode_reads_next<Steps>()) {
            if (mark_may_start(bytes >> 24)) break;
        }
        const uint32_t code = Steps::pair(cp);
        if (code == 0) break;
        const uint16_t pair = static_cast<uint16_t>(code >> 8 | code << 8);  // first byte first
        std::memcpy(out, &pair, sizeof pair);
        p += 3;
        out += 2;
    }
    at.read = static_cast<int32_t>(p - str);
    at.written = static_cast<int32_t>(out - buf);
}

// A conversion cell from UTF8 into the row of Steps.
template <class Steps>
int32_t utf8_into_row(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                      int32_t buf_len, int32_t* read_len, int32_t* write_len) {
    const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
        const int32_t run_start = at.read;
        take_common_run<Steps>(str, str_len, buf, buf_len, at);
        if (at.read != run_start) return true;
        if (took_ascii_run<Steps>(str, str_len, buf, buf_len, at)) return true;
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
