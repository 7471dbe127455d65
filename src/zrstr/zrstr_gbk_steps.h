/*
 * The per-character steps of the GBK row (code page 936) over its generated
 * tables (tables/zrstr_chinese_tables.h).
 *
 * GB 2312 fills the pairs 0xA1A1-0xF7FE (bytes 0xA1-0xFE: row and cell with
 * bit 7 set); the GBK extension rows lie around it (leads 0x81-0xA0 with
 * every trail 0x40-0x7E and 0x80-0xFE, leads 0xA8-0xFE with trails up to
 * 0xA0, ending at 0xFE4F). Code page 936 adds to the GB 2312 area 23
 * vertical forms and letters in rows 0xA6 and 0xA8 and the small Roman
 * numerals 0xA2A1-0xA2AA, decodes 0xA1A4 and 0xA1AA as U+00B7 and U+2014
 * (GB 2312 itself has U+30FB and U+2015 there), and has the euro sign as
 * the one byte 0x80. Three user-defined areas map onto U+E000-E585 by
 * arithmetic.
 *
 * Decoders return the code point or ERROR_INVALID_STR_SEQ, encoders the
 * bytes (lead << 8 | trail, or the one byte 0x80) or ERROR_INVALID_UNICODE;
 * the conversion loops turn both into "?".
 */
#pragma once

#include <cstdint>
#include <iterator>

#include "common/sys/zr_err_codes.h"
#include "tables/zrstr_chinese_tables.h"
#include "zrstr_page_table.h"

namespace zrstr_internal {

constexpr uint32_t kGbkNoCharacter = 0xFFFD;
constexpr uint8_t kGbkEuroByte = 0x80;
constexpr uint32_t kGbkEuroSign = 0x20AC;
constexpr int32_t kGb2312RowCells = 94;
constexpr int32_t kGbkRowCells = 190;                // trails 0x40-0x7E and 0x80-0xFE
constexpr int32_t kGbkLowHalfCells = 96;             // trails 0x40-0x7E and 0x80-0xA0
constexpr int32_t kGbkLowHalfFirst = 3744;           // lead 0xA8
constexpr uint32_t kGbkUserDefined12First = 0xE000;  // areas 1 and 2, 94 cells a row
constexpr uint32_t kGbkUserDefined3First = 0xE4C6;   // area 3, 96 cells a row
constexpr uint32_t kGbkUserDefinedEnd = 0xE586;
constexpr uint32_t kSmallRomanFirst = 0x2170;  // U+2170-2179: 0xA2A1-0xA2AA

// Column of a trail in a GBK row: 0x40-0x7E 0-62, 0x80-0xFE 63-189; -1 for
// any other byte.
constexpr int32_t gbk_column(uint8_t trail) {
    if (trail >= 0x40 && trail <= 0x7E)
        return trail - 0x40;
    if (trail >= 0x80 && trail <= 0xFE)
        return trail - 0x41;
    return -1;
}

inline int32_t gbk_entry(uint32_t cp) {
    return cp == kGbkNoCharacter ? ERROR_INVALID_STR_SEQ : static_cast<int32_t>(cp);
}

// GB 2312 of a pair of bytes 0xA1-0xFE, as the standard maps it.
inline int32_t zrstr_mswin936_gb2312_char_to_ucs2(uint8_t lead, uint8_t trail) {
    const int32_t n = (lead - 0xA1) * kGb2312RowCells + (trail - 0xA1);
    constexpr int32_t kSecondFirst = 1410;  // row 16
    if (n < static_cast<int32_t>(std::size(zrstr_gb2312_decode_0)))
        return gbk_entry(zrstr_gb2312_decode_0[n]);
    if (n >= kSecondFirst &&
        n - kSecondFirst < static_cast<int32_t>(std::size(zrstr_gb2312_decode_1)))
        return gbk_entry(zrstr_gb2312_decode_1[n - kSecondFirst]);
    return ERROR_INVALID_STR_SEQ;
}

// The additions of rows 0xA6 (0xA6E0-0xA6F5) and 0xA8 (0xA8BB-0xA8C0).
inline int32_t zrstr_mswin936_gb2312x_char_to_ucs2(uint8_t lead, uint8_t trail) {
    if (lead == 0xA6 && trail >= 0xE0 &&
        trail - 0xE0 < static_cast<int32_t>(std::size(zrstr_gbk_additions_a6e0)))
        return gbk_entry(zrstr_gbk_additions_a6e0[trail - 0xE0]);
    if (lead == 0xA8 && trail >= 0xBB &&
        trail - 0xBB < static_cast<int32_t>(std::size(zrstr_gbk_additions_a8bb)))
        return gbk_entry(zrstr_gbk_additions_a8bb[trail - 0xBB]);
    return ERROR_INVALID_STR_SEQ;
}

// The GBK rows 0x81-0xA0, every trail.
inline int32_t zrstr_mswin936_gbk3_char_to_ucs2(uint8_t lead, int32_t column) {
    return gbk_entry(zrstr_gbk_rows_81_a0[(lead - 0x81) * kGbkRowCells + column]);
}

// The GBK rows 0xA8-0xFE, trails up to 0xA0 (the table ends at 0xFE4F).
inline int32_t zrstr_mswin936_gbk4_char_to_ucs2(uint8_t lead, int32_t column) {
    const int32_t n = (lead - 0x81) * kGbkLowHalfCells + column - kGbkLowHalfFirst;
    if (n >= static_cast<int32_t>(std::size(zrstr_gbk_low_half)))
        return ERROR_INVALID_STR_SEQ;
    return gbk_entry(zrstr_gbk_low_half[n]);
}

// The user-defined areas: 1 at 0xAAA1-0xAFFE, 2 at 0xF8A1-0xFEFE, 3 at
// 0xA140-0xA2A0 (its rows 0xA3-0xA7 decode to nothing).
inline int32_t gbk_user_defined_to_ucs2(uint8_t lead, uint8_t trail, int32_t column) {
    if (lead >= 0xA1 && lead <= 0xA2 && column >= 0 && trail <= 0xA0)
        return static_cast<int32_t>(kGbkUserDefined3First + (lead - 0xA1) * kGbkLowHalfCells +
                                    column);
    if (trail < 0xA1 || trail > 0xFE)
        return ERROR_INVALID_STR_SEQ;
    if (lead >= 0xAA && lead <= 0xAF)
        return static_cast<int32_t>(kGbkUserDefined12First + (lead - 0xAA) * kGb2312RowCells +
                                    (trail - 0xA1));
    if (lead >= 0xF8)
        return static_cast<int32_t>(kGbkUserDefined12First + (lead - 0xF8 + 6) * kGb2312RowCells +
                                    (trail - 0xA1));
    return ERROR_INVALID_STR_SEQ;
}

// A pair with lead 0x81-0xFE and any second byte. The hanzi of GB 2312
// (leads 0xB0-0xF7), most of any text, are looked up first.
inline int32_t zrstr_mswin936_char_to_ucs2(uint8_t lead, uint8_t trail) {
    if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
        const int32_t cp = zrstr_mswin936_gb2312_char_to_ucs2(lead, trail);
        if (cp >= 0)
            return cp;
    }
    const int32_t column = gbk_column(trail);
    if (lead >= 0xA1 && lead <= 0xF7) {
        if (lead == 0xA1 && trail == 0xA4)
            return 0x00B7;
        if (lead == 0xA1 && trail == 0xAA)
            return 0x2014;
        if (trail >= 0xA1 && trail <= 0xFE) {
            const int32_t cp = zrstr_mswin936_gb2312_char_to_ucs2(lead, trail);
            if (cp >= 0)
                return cp;
            const int32_t added = zrstr_mswin936_gb2312x_char_to_ucs2(lead, trail);
            if (added >= 0)
                return added;
        }
    }
    if (column >= 0) {
        if (lead <= 0xA0)
            return zrstr_mswin936_gbk3_char_to_ucs2(lead, column);
        if (lead >= 0xA8 && trail <= 0xA0) {
            const int32_t cp = zrstr_mswin936_gbk4_char_to_ucs2(lead, column);
            if (cp >= 0)
                return cp;
        }
    }
    if (lead == 0xA2 && trail >= 0xA1 && trail <= 0xAA)
        return static_cast<int32_t>(kSmallRomanFirst + (trail - 0xA1));
    return gbk_user_defined_to_ucs2(lead, trail, column);
}

// The rows 0xA6 and 0xA8 additions by three direct tables (0 is none).
inline int32_t zrstr_mswin936_ucs2_to_gb2312x_char(uint32_t cp) {
    uint32_t pair = 0;
    if (cp >= 0x0140 && cp - 0x0140 < std::size(zrstr_gbk_additions_encode_0140))
        pair = zrstr_gbk_additions_encode_0140[cp - 0x0140];
    else if (cp >= 0x0250 && cp - 0x0250 < std::size(zrstr_gbk_additions_encode_0250))
        pair = zrstr_gbk_additions_encode_0250[cp - 0x0250];
    else if (cp >= 0xFE30 && cp - 0xFE30 < std::size(zrstr_gbk_additions_encode_fe30))
        pair = zrstr_gbk_additions_encode_fe30[cp - 0xFE30];
    return pair == 0 ? ERROR_INVALID_UNICODE : static_cast<int32_t>(pair);
}

// The user-defined areas back to their pairs.
inline int32_t gbk_ucs2_to_user_defined(uint32_t cp) {
    if (cp < kGbkUserDefined12First || cp >= kGbkUserDefinedEnd)
        return ERROR_INVALID_UNICODE;
    if (cp < kGbkUserDefined3First) {
        const int32_t n = static_cast<int32_t>(cp - kGbkUserDefined12First);
        const int32_t row = n / kGb2312RowCells;
        const int32_t lead = row < 6 ? 0xAA + row : 0xF2 + row;
        return lead << 8 | (0xA1 + n % kGb2312RowCells);
    }
    const int32_t n = static_cast<int32_t>(cp - kGbkUserDefined3First);
    const int32_t c = n % kGbkLowHalfCells;
    return (0xA1 + n / kGbkLowHalfCells) << 8 | (c < 63 ? 0x40 + c : 0x41 + c);
}

// The bytes of a code point that the page table lacks: the Roman numerals,
// the additions, the two code points code page 936 moves, the euro sign,
// the user-defined areas.
[[gnu::noinline]] inline int32_t zrstr_mswin936_ucs2_to_other_char(uint32_t cp) {
    if (cp >= kSmallRomanFirst && cp < kSmallRomanFirst + 10)
        return 0xA2A1 + static_cast<int32_t>(cp - kSmallRomanFirst);
    const int32_t added = zrstr_mswin936_ucs2_to_gb2312x_char(cp);
    if (added >= 0)
        return added;
    if (cp == 0x00B7)
        return 0xA1A4;
    if (cp == 0x2014)
        return 0xA1AA;
    if (cp == kGbkEuroSign)
        return kGbkEuroByte;
    return gbk_ucs2_to_user_defined(cp);
}

// The bytes of a code point from 0x80 to 0xFFFF: GB 2312 (but for the two
// code points code page 936 moves) and the extension rows by one page table,
// inline, as nearly every character of a text is there; the rest out of
// line.
[[gnu::always_inline]] inline int32_t zrstr_mswin936_ucs2_to_char(uint32_t cp) {
    const uint32_t pair = page_table_value(zrstr_gbk_encode_pages, zrstr_gbk_encode_pairs, cp);
    if (pair != 0)
        return static_cast<int32_t>(pair);
    return zrstr_mswin936_ucs2_to_other_char(cp);
}

struct gbk_traits {
    static bool is_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
    static bool can_follow_lead(uint8_t b) { return b >= 0x40 && b != 0x7F; }
    static int32_t decode(uint8_t lead, uint8_t trail) {
        return zrstr_mswin936_char_to_ucs2(lead, trail);
    }
    static int32_t decode_single(uint8_t b) {
        return b == kGbkEuroByte ? static_cast<int32_t>(kGbkEuroSign) : -1;
    }
    static int32_t encode(uint32_t cp) { return zrstr_mswin936_ucs2_to_char(cp); }
};

}  // namespace zrstr_internal
