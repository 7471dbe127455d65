/*
 * The decode and encode steps and the byte classes of the Shift-JIS rows:
 * SJIS (Shift_JIS-2004: JIS X 0201, JIS X 0208, JIS X 0213) and JA16SJIS
 * (code page 932: ASCII, JIS X 0208 and the NEC and IBM extensions, its
 * empty cells filled from JIS X 0213), each with a tilde variant that decodes
 * 0x8160 (and in SJIS 0x8161, 0x817C) to the fullwidth forms.
 *
 * A pair is a lead with a trail 0x40-0x7E or 0x80-0xFC (trail index 0-187).
 * Lead b and trail index t stand for JIS row pair k = 2 * (b - 0x81, or
 * b - 0xC1 from 0xE0) + (t >= 94), cell t mod 94: rows k < 94 are JIS X 0208
 * and JIS X 0213 plane 1, leads 0xF0-0xFC carry JIS X 0213 plane 2. The
 * user-defined leads 0xF0-0xF9 are the Private Use Area U+E000-E757
 * (188 code points a lead) whenever their trail is valid, so plane-2
 * characters on those leads encode but do not decode back.
 *
 * The string operations count a pair only after the leads of the counting
 * set, which is narrower than the leads the decoders accept; any other byte
 * of 0x80 or more is one character of its own.
 */
#pragma once

#include <cstdint>

#include "zrstr_japanese_steps.h"

namespace zrstr_internal {

constexpr int32_t kSjisTrailsPerLead = 188;
constexpr uint32_t kSjisReplacement = 0x8148;  // FULLWIDTH QUESTION MARK

// Trail index 0-187 of a trail byte, or -1.
constexpr int32_t sjis_trail_index(uint8_t t) {
    if (t >= 0x40 && t <= 0x7E)
        return t - 0x40;
    if (t >= 0x80 && t <= 0xFC)
        return t - 0x41;
    return -1;
}

// Linear pair number of lead b (0x81-0x9F, 0xE0-0xFC) and trail index t:
// JIS row pair k times 94 plus the cell index.
constexpr int32_t sjis_linear(uint8_t b, int32_t t) {
    return (b - (b < 0xE0 ? 0x81 : 0xC1)) * kSjisTrailsPerLead + t;
}

constexpr bool is_sjis_decode_lead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool is_sjis_user_lead(uint8_t b) {
    return b >= 0xF0 && b <= 0xF9;
}

constexpr decoded_char sjis_user_defined(uint8_t b, int32_t t) {
    return decoded_one(kJapanesePuaFirst + (b - 0xF0) * kSjisTrailsPerLead + t, 2);
}

// JIS X 0213 in Shift_JIS-2004 bytes; the step every other pair falls to.
inline decoded_char sjis_jisx0213(const uint8_t* p, int32_t avail) {
    if (!is_sjis_decode_lead(p[0]))
        return decoded_replacement(1);
    if (avail < 2)
        return decoded_cut();
    const int32_t t = sjis_trail_index(p[1]);
    if (t < 0)
        return decoded_replacement(1);
    const int32_t k = sjis_linear(p[0], t) / kJisCellsPerRow;
    // Plane 2 rows 1, 8, 3, 4, 5 sit on pair rows 94-98; the table holds 1, 3, 4, 5, 8.
    const int32_t table_row = k == 95 ? 98 : (k >= 96 && k <= 98) ? k - 1 : k;
    return jisx0213_char(table_row, t % kJisCellsPerRow, 2);
}

// The Shift_JIS pair of a JIS X 0208 value or JIS X 0213 encode value
// (without the base flag): a pair of rows shares a lead, the odd row taking
// the trails 0x40-0x9E and the even row 0x9F-0xFC.
constexpr uint32_t sjis_code_of_jis(uint32_t value) {
    const uint32_t row_byte = value >> 8;
    const uint32_t cell = value & 0x7F;
    if (row_byte <= 0x7E) {
        // Without branches: kana rows alternate odd and even.
        const uint32_t odd = row_byte & 1;
        const uint32_t lead = ((row_byte - 0x21) >> 1) + 0x81 + (static_cast<uint32_t>(row_byte >= 0x5F) << 6);
        const uint32_t trail = cell + 0x7E - odd * (0x5F - static_cast<uint32_t>(cell >= 0x60));
        return lead << 8 | trail;
    }
    // Plane 2 onto pair rows 94-119.
    const uint32_t row = row_byte - 0xA0;
    const uint32_t k = row >= 78 ? row + 25 : row >= 12 ? row + 87 : row == 1 ? 94 : row == 8 ? 95 : row + 93;
    const uint32_t t = cell - 0x21 + (k & 1) * 94;
    return ((k >> 1) + 0xC1) << 8 | (t < 63 ? t + 0x40 : t + 0x41);
}

// The pair of a user-defined code point U+E000-E757.
constexpr uint32_t sjis_user_defined_code(uint32_t cp) {
    const uint32_t n = cp - kJapanesePuaFirst;
    const uint32_t t = n % kSjisTrailsPerLead;
    return (0xF0 + n / kSjisTrailsPerLead) << 8 | (t < 63 ? t + 0x40 : t + 0x41);
}

// JIS X 0213 with composition, the last step of both encoders.
inline encoded_char sjis_jisx0213_or_replacement(uint32_t cp, uint32_t next) {
    int32_t units = 1;
    const int32_t jis = jisx0213_code_composing(cp, next, &units);
    if (jis < 0)
        return {kSjisReplacement, 2, 1, true};
    return {sjis_code_of_jis(static_cast<uint32_t>(jis)), 2, units, false};
}

constexpr bool is_sjis_jisx0208_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA); }

// The JIS X 0208 code point of lead b and the byte t after it, or -1.
[[gnu::always_inline]] inline int32_t sjis_jisx0208_char(uint8_t b, uint8_t t) {
    const int32_t trail = sjis_trail_index(t);
    if (trail < 0) return -1;
    return jisx0208_char(static_cast<uint32_t>(sjis_linear(b, trail)));
}

// The last steps of both decoders: a user-defined lead with a valid trail is
// the Private Use Area; everything else is JIS X 0213 or the replacement.
inline decoded_char sjis_user_defined_or_jisx0213(const uint8_t* p, int32_t avail) {
    if (is_sjis_user_lead(p[0])) {
        if (avail < 2) return decoded_cut();
        const int32_t t = sjis_trail_index(p[1]);
        if (t >= 0) return sjis_user_defined(p[0], t);
    }
    return sjis_jisx0213(p, avail);
}

// The pair of cp by JIS X 0208, unless cp is a base followed by its mark
// (JIS X 0213 composes them); -1 when JIS X 0208 does not decide.
[[gnu::always_inline]] inline int32_t sjis_jisx0208_code(uint32_t cp, uint32_t next) {
    const uint32_t pair = sjis_jisx0208_pair(cp);
    if (pair == 0 || composes_with(cp, next)) return -1;
    return static_cast<int32_t>(pair);
}

// The one-byte characters both rows write besides ASCII: the yen sign and
// the overline as JIS X 0201 Roman, the halfwidth katakana; -1 for others.
constexpr int32_t sjis_one_byte_code(uint32_t cp) {
    if (cp == 0x00A5) return 0x5C;
    if (cp == 0x203E) return 0x7E;
    if (is_halfwidth_katakana(cp)) return static_cast<int32_t>(cp - kHalfwidthKatakanaOffset);
    return -1;
}

// The encode side both Shift_JIS codecs share: the replacement, and a JIS X
// 0208 pair inline ahead of the codec's own encode_rest_ (out of line).
// JIS X 0208 holds none of the one-byte characters encode_rest_ tries.
template <class Codec>
struct sjis_encoder {
    static constexpr encoded_char kReplacement = {kSjisReplacement, 2, 1, true};

    [[gnu::always_inline]] static uint32_t pair(uint32_t cp) { return sjis_jisx0208_pair(cp); }

    [[gnu::always_inline]] static encoded_char encode(uint32_t cp, uint32_t next) {
        const int32_t code = sjis_jisx0208_code(cp, next);
        if (code >= 0) return encoded_one(static_cast<uint32_t>(code), 2);
        return Codec::encode_rest_(cp, next);
    }
};

// The SJIS row (Shift_JIS-2004); Tilde: the SJISTILDE row's decoder. The
// common cases (a JIS X 0208 pair either way) are inline, the rest of the
// row's order out of line.
template <bool Tilde>
struct sjis_codec : sjis_encoder<sjis_codec<Tilde>> {
    [[gnu::always_inline]] static decoded_char decode(const uint8_t* p, int32_t avail) {
        if (is_sjis_jisx0208_lead(p[0]) && avail >= 2 && !(Tilde && p[0] == 0x81)) {
            const int32_t cp = sjis_jisx0208_char(p[0], p[1]);
            if (cp >= 0) return decoded_one(static_cast<uint32_t>(cp), 2);
        }
        return decode_all_(p, avail);
    }

    [[gnu::noinline]] static decoded_char decode_all_(const uint8_t* p, int32_t avail) {
        const uint8_t b = p[0];
        if (b < 0x80) return decoded_one(b == 0x5C ? 0x00A5 : b == 0x7E ? 0x203E : b, 1);
        if (b >= 0xA1 && b <= 0xDF) return decoded_one(b + kHalfwidthKatakanaOffset, 1);
        if (is_sjis_jisx0208_lead(b)) {
            if (avail < 2) return decoded_cut();
            if constexpr (Tilde) {
                if (b == 0x81 && p[1] == 0x60) return decoded_one(0xFF5E, 2);
                if (b == 0x81 && p[1] == 0x61) return decoded_one(0x2225, 2);
                if (b == 0x81 && p[1] == 0x7C) return decoded_one(0xFF0D, 2);
            }
            const int32_t cp = sjis_jisx0208_char(b, p[1]);
            if (cp >= 0) return decoded_one(static_cast<uint32_t>(cp), 2);
        }
        return sjis_user_defined_or_jisx0213(p, avail);
    }

    // JIS X 0201 Roman: 0x5C and 0x7E are the yen sign and the overline.
    static constexpr bool is_ascii_unit(uint32_t c) { return c != 0x5C && c != 0x7E; }

    [[gnu::noinline]] static encoded_char encode_rest_(uint32_t cp, uint32_t next) {
        const int32_t one = sjis_one_byte_code(cp);
        if (one >= 0) return encoded_one(static_cast<uint32_t>(one), 1);
        if (cp >= kJapanesePuaFirst && cp < kJapanesePuaEnd) return encoded_one(sjis_user_defined_code(cp), 2);
        switch (cp) {
        case 0x2015: return encoded_one(0x815C, 2);
        case 0xFF5E: return encoded_one(0x8160, 2);
        case 0x2225: return encoded_one(0x8161, 2);
        case 0xFF0D: return encoded_one(0x817C, 2);
        default: return sjis_jisx0213_or_replacement(cp, next);
        }
    }
};

// The JA16SJIS row (code page 932); Tilde: the JA16SJISTILDE row's decoder.
template <bool Tilde>
struct mswin932_codec : sjis_encoder<mswin932_codec<Tilde>> {
    [[gnu::always_inline]] static decoded_char decode(const uint8_t* p, int32_t avail) {
        if (is_sjis_jisx0208_lead(p[0]) && p[0] != 0x87 && avail >= 2 && !(Tilde && p[0] == 0x81)) {
            const int32_t cp = sjis_jisx0208_char(p[0], p[1]);
            if (cp >= 0) return decoded_one(static_cast<uint32_t>(cp), 2);
        }
        return decode_all_(p, avail);
    }

    [[gnu::noinline]] static decoded_char decode_all_(const uint8_t* p, int32_t avail) {
        const uint8_t b = p[0];
        if (b < 0x80) return decoded_one(b, 1);
        if (b >= 0xA1 && b <= 0xDF) return decoded_one(b + kHalfwidthKatakanaOffset, 1);
        if (is_sjis_jisx0208_lead(b) && b != 0x87) {
            if (avail < 2) return decoded_cut();
            if (Tilde && b == 0x81 && p[1] == 0x60) return decoded_one(0xFF5E, 2);
            const int32_t cp = sjis_jisx0208_char(b, p[1]);
            if (cp >= 0) return decoded_one(static_cast<uint32_t>(cp), 2);
        } else if (b == 0x87 || b == 0xED || b == 0xEE || b >= 0xFA) {
            if (avail < 2) return decoded_cut();
            const int32_t t = sjis_trail_index(p[1]);
            const int32_t cp = t < 0 ? -1 : cp932_ext_char(static_cast<uint32_t>(sjis_linear(b, t)));
            if (cp >= 0) return decoded_one(static_cast<uint32_t>(cp), 2);
        }
        return sjis_user_defined_or_jisx0213(p, avail);
    }

    static constexpr bool is_ascii_unit(uint32_t) { return true; }

    [[gnu::noinline]] static encoded_char encode_rest_(uint32_t cp, uint32_t next) {
        const int32_t one = sjis_one_byte_code(cp);
        if (one >= 0) return encoded_one(static_cast<uint32_t>(one), 1);
        const int32_t ext = cp932_ext_code(cp);
        if (ext >= 0) return encoded_one(static_cast<uint32_t>(ext), 2);
        if (cp >= kJapanesePuaFirst && cp < kJapanesePuaEnd) return encoded_one(sjis_user_defined_code(cp), 2);
        switch (cp) {
        case 0xFF5E: return encoded_one(0x8160, 2);
        case 0x2225: return encoded_one(0x8161, 2);
        case 0xFF0D: return encoded_one(0x817C, 2);
        case 0xFFE0: return encoded_one(0x8191, 2);
        case 0xFFE1: return encoded_one(0x8192, 2);
        default: return sjis_jisx0213_or_replacement(cp, next);
        }
    }
};

// Byte classes of the string operations (zrstr_double_byte.h).
struct sjis_text {
    static bool is_lead(uint8_t b) {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) || (b >= 0xF0 && b <= 0xF9);
    }
    // Bytes below 0x21 and 0x7F never follow a lead.
    static bool can_follow_lead(uint8_t b) { return b >= 0x21 && b != 0x7F; }
    // 0x5C and 0x7E are JIS X 0201 Roman, not ASCII.
    static bool is_ascii_char(uint8_t b) { return b != 0x5C && b != 0x7E; }
};

struct mswin932_text {
    static bool is_lead(uint8_t b) {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) || b == 0xED || b == 0xEE ||
               b >= 0xF0;
    }
    static bool can_follow_lead(uint8_t b) { return b >= 0x40 && b != 0x7F; }
};

}  // namespace zrstr_internal
