/*
 * The decode and encode steps and the byte classes of the EUC-JP rows
 * (JA16EUC, and JA16EUCTILDE, which decodes 0xA1C1 to U+FF5E).
 *
 * ASCII is one byte; JIS X 0208 two bytes 0xA1-0xFE; halfwidth katakana
 * 0x8E then 0xA1-0xDF; JIS X 0212 three bytes 0x8F, then two of 0xA1-0xFE.
 * Cells those sets leave empty decode from JIS X 0213 (plane 1 in two bytes,
 * plane 2 after 0x8F). First (or, after 0x8F, second) bytes 0xF5-0xFE are
 * the user-defined rows, U+E000-E3AB in two bytes and U+E3AC-E757 in three,
 * whatever JIS X 0213 puts there.
 *
 * Encoding tries JIS X 0208, katakana, JIS X 0212, the yen sign and overline
 * (as 0x5C and 0x7E), the user-defined rows and last JIS X 0213, so a kana
 * that JIS X 0208 holds never composes with a following mark.
 */
#pragma once

#include <cstdint>

#include "zrstr_japanese_steps.h"

namespace zrstr_internal {

constexpr uint8_t kEucSs2 = 0x8E;
constexpr uint8_t kEucSs3 = 0x8F;
constexpr uint8_t kEucUserFirst = 0xF5;
constexpr uint32_t kEucUserThreeByteFirst = 0xE3AC;
constexpr uint32_t kEucReplacement = 0xA1A9;  // FULLWIDTH QUESTION MARK
constexpr int32_t kEucCellsPerRow = 94;

constexpr bool is_euc_byte(uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}

// JIS X 0213 for a sequence whose JIS X 0208 or JIS X 0212 reading failed:
// table_row names the row (-1: JIS X 0213 has none there), last is the last
// byte.
inline decoded_char eucjp_jisx0213(int32_t table_row, uint8_t last, int32_t len) {
    if (!is_euc_byte(last) || table_row < 0)
        return decoded_replacement(1);
    return jisx0213_char(table_row, last - 0xA1, len);
}

template <bool Tilde>
struct eucjp_codec {
    // The common case inline: a JIS X 0208 pair.
    [[gnu::always_inline]] static decoded_char decode(const uint8_t* p, int32_t avail) {
        const uint8_t b = p[0];
        if (b >= 0xA1 && b < kEucUserFirst && avail >= 2 && is_euc_byte(p[1]) && !(Tilde && b == 0xA1)) {
            const int32_t cp = jisx0208_char(static_cast<uint32_t>((b - 0xA1) * kEucCellsPerRow + (p[1] - 0xA1)));
            if (cp >= 0) return decoded_one(static_cast<uint32_t>(cp), 2);
        }
        return decode_all_(p, avail);
    }

    [[gnu::noinline]] static decoded_char decode_all_(const uint8_t* p, int32_t avail) {
        const uint8_t b = p[0];
        if (b < 0x80)
            return decoded_one(b, 1);
        if (is_euc_byte(b)) {
            if (avail < 2)
                return decoded_cut();
            const uint8_t t = p[1];
            if constexpr (Tilde) {
                if (b == 0xA1 && t == 0xC1)
                    return decoded_one(0xFF5E, 2);
            }
            if (is_euc_byte(t)) {
                if (b >= kEucUserFirst)
                    return decoded_one(
                        kJapanesePuaFirst + (b - kEucUserFirst) * kEucCellsPerRow + (t - 0xA1), 2);
                const int32_t cp =
                    jisx0208_char(static_cast<uint32_t>((b - 0xA1) * kEucCellsPerRow + (t - 0xA1)));
                if (cp >= 0)
                    return decoded_one(static_cast<uint32_t>(cp), 2);
            }
            return eucjp_jisx0213(b - 0xA1, t, 2);
        }
        if (b == kEucSs2) {
            if (avail < 2)
                return decoded_cut();
            if (p[1] >= 0xA1 && p[1] <= 0xDF)
                return decoded_one(p[1] + kHalfwidthKatakanaOffset, 2);
            return decoded_replacement(1);
        }
        if (b == kEucSs3) {
            if (avail < 2)
                return decoded_cut();
            const uint8_t row = p[1];
            if (!is_euc_byte(row))
                return decoded_replacement(1);
            if (avail < 3)
                return decoded_cut();
            const uint8_t t = p[2];
            if (is_euc_byte(t)) {
                if (row >= kEucUserFirst)
                    return decoded_one(kEucUserThreeByteFirst +
                                           (row - kEucUserFirst) * kEucCellsPerRow + (t - 0xA1),
                                       3);
                const int32_t cp = jisx0212_char(
                    static_cast<uint32_t>((row - 0xA1) * kEucCellsPerRow + (t - 0xA1)));
                if (cp >= 0)
                    return decoded_one(static_cast<uint32_t>(cp), 3);
            }
            return eucjp_jisx0213(jisx0213_plane2_table_row(row - 0xA0), t, 3);
        }
        return decoded_replacement(1);
    }

    static constexpr encoded_char kReplacement = {kEucReplacement, 2, 1, true};

    static constexpr bool is_ascii_unit(uint32_t) { return true; }

    [[gnu::always_inline]] static uint32_t pair(uint32_t cp) {
        const int32_t jis0208 = jisx0208_code(cp);
        return jis0208 < 0 ? 0 : static_cast<uint32_t>(jis0208) | 0x8080;
    }

    [[gnu::always_inline]] static encoded_char encode(uint32_t cp, uint32_t next) {
        const int32_t jis0208 = jisx0208_code(cp);
        if (jis0208 >= 0) return encoded_one(static_cast<uint32_t>(jis0208) | 0x8080, 2);
        return encode_rest_(cp, next);
    }

    // Everything JIS X 0208 does not hold.
    [[gnu::noinline]] static encoded_char encode_rest_(uint32_t cp, uint32_t next) {
        if (is_halfwidth_katakana(cp))
            return encoded_one(kEucSs2 << 8 | (cp - kHalfwidthKatakanaOffset), 2);
        const int32_t jis0212 = jisx0212_code(cp);
        if (jis0212 >= 0)
            return encoded_one(kEucSs3 << 16 | static_cast<uint32_t>(jis0212) | 0x8080, 3);
        if (cp == 0x00A5)
            return encoded_one(0x5C, 1);
        if (cp == 0x203E)
            return encoded_one(0x7E, 1);
        if (cp >= kJapanesePuaFirst && cp < kJapanesePuaEnd) {
            if (cp < kEucUserThreeByteFirst) {
                const uint32_t n = cp - kJapanesePuaFirst;
                return encoded_one(
                    (kEucUserFirst + n / kEucCellsPerRow) << 8 | (0xA1 + n % kEucCellsPerRow), 2);
            }
            const uint32_t n = cp - kEucUserThreeByteFirst;
            return encoded_one(kEucSs3 << 16 | (kEucUserFirst + n / kEucCellsPerRow) << 8 |
                                   (0xA1 + n % kEucCellsPerRow),
                               3);
        }
        int32_t units = 1;
        const int32_t jis = jisx0213_code_composing(cp, next, &units);
        if (jis < 0)
            return kReplacement;
        const uint32_t code = static_cast<uint32_t>(jis) | 0x8080;
        if (jis >> 8 > 0xA0)
            return {kEucSs3 << 16 | code, 3, units, false};  // plane 2
        return {code, 2, units, false};
    }
};

// Byte classes of the string operations (zrstr_double_byte.h): characters of
// one, two and three bytes.
struct eucjp_text {
    static int32_t char_len(uint8_t b) {
        if (b < 0x80)
            return 1;
        if (b == kEucSs3)
            return 3;
        return b == kEucSs2 || is_euc_byte(b) ? 2 : 1;
    }
};

}  // namespace zrstr_internal
