/*
 * Reading UTF-8: the length a lead byte announces (what the string operations
 * step by) and the strict decoding of one character by the well-formed byte
 * sequences of the Unicode Standard (what the conversions use).
 *
 * Well-formed: 00-7F; C2-DF 80-BF; E0 A0-BF 80-BF; E1-EC 80-BF 80-BF;
 * ED 80-9F 80-BF; EE-EF 80-BF 80-BF; F0 90-BF 80-BF 80-BF;
 * F1-F3 80-BF 80-BF 80-BF; F4 80-8F 80-BF 80-BF. A lead whose bytes so far are
 * well-formed but that the text ends inside is incomplete; anything else is
 * ill-formed, and only its first byte is to be skipped.
 */
#pragma once

#include <cstdint>

namespace zrstr_internal {

// 1 for 00-7F and for bytes that lead no sequence (80-C1, F5-FF).
constexpr int32_t utf8_seq_len(uint8_t lead) {
    if (lead < 0xC2) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 1;
}

constexpr bool is_utf8_lead(uint8_t byte) { return byte < 0x80 || (byte >= 0xC2 && byte <= 0xF4); }

enum class utf8_status : uint8_t { ok, ill_formed, incomplete };

struct utf8_char {
    utf8_status status;
    int32_t len;  // bytes of the character (ok), else 1
    uint32_t cp;  // its code point (ok)
};

constexpr bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Slow path of utf8_decode: the text ends inside the announced length, or a
// byte is wrong. Tells an incomplete well-formed prefix from an ill-formed
// sequence by the byte ranges of the Unicode Standard.
[[gnu::noinline, gnu::cold]] inline utf8_char utf8_decode_checked(const uint8_t* p, int32_t avail, int32_t len) {
    const uint8_t lead = p[0];
    uint8_t low = 0x80;  // range of the second byte; the others are 80-BF
    uint8_t high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    else if (lead == 0xED) high = 0x9F;
    else if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
    uint32_t cp = lead & (0x7F >> len);
    for (int32_t i = 1; i < len; ++i) {
        if (i >= avail) return {utf8_status::incomplete, 1, 0};
        if (p[i] < low || p[i] > high) return {utf8_status::ill_formed, 1, 0};
        cp = (cp << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {utf8_status::ok, len, cp};
}

// Decodes the character at p, of which avail >= 1 bytes are in the text.
// The common case (all announced bytes present) checks the continuation bytes
// and the code point's range at once: too small (overlong), a surrogate or past
// U+10FFFF is ill-formed.
[[gnu::always_inline]] inline utf8_char utf8_decode(const uint8_t* p, int32_t avail) {
    const uint8_t lead = p[0];
    if (lead < 0x80) return {utf8_status::ok, 1, lead};
    const int32_t len = utf8_seq_len(lead);
    if (len == 1) return {utf8_status::ill_formed, 1, 0};
    if (len > avail) return utf8_decode_checked(p, avail, len);
    if (len == 2) {
        if (!is_continuation(p[1])) return {utf8_status::ill_formed, 1, 0};
        return {utf8_status::ok, 2, ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu)};
    }
    if (len == 3) {
        const uint32_t cp = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (!is_continuation(p[1]) || !is_continuation(p[2]) || cp < 0x800 ||
            (cp >= 0xD800 && cp < 0xE000))
            return {utf8_status::ill_formed, 1, 0};
        return {utf8_status::ok, 3, cp};
    }
    const uint32_t cp = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                        (p[3] & 0x3Fu);
    if (!is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]) ||
        cp < 0x10000 || cp > 0x10FFFF)
        return {utf8_status::ill_formed, 1, 0};
    return {utf8_status::ok, 4, cp};
}

// Bytes of the UTF-8 form of a code point.
constexpr int32_t utf8_encoded_len(uint32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of cp (its length from utf8_encoded_len).
inline void utf8_encode(uint8_t* p, uint32_t cp, int32_t len) {
    switch (len) {
    case 1:
        p[0] = static_cast<uint8_t>(cp);
        return;
    case 2:
        p[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        p[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return;
    case 3:
        p[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        p[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return;
    default:
        p[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
        p[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        p[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        p[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return;
    }
}

}  // namespace zrstr_internal
