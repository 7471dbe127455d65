/*
 * The per-character steps of the Big5 family: ZHT16BIG5 (Big5 as code page
 * 950 maps it), ZHT16MSWIN950 (adds the cells 0xF9D6-0xF9FE) and ZHT16HKSCS
 * (adds those and the Hong Kong characters of lead row 0x8C, 29 of them
 * beyond U+FFFF), over the one copy of their generated tables
 * (tables/zrstr_chinese_tables.h).
 *
 * A pair is a lead 0x81-0xFE and a trail 0x40-0x7E or 0xA1-0xFE; a trail's
 * cell is trail - 0x40 or trail - 0x62, 157 cells a row. Leads 0xA1-0xF9
 * decode through the main table (code page 950; rows 0xA1-0xA2 through a
 * table of their own, as code page 950 has them, the main table keeping the
 * older Big5 mapping there that the encoder still accepts one way). The
 * cells 0xC6A1-0xC7FE hold kana and Cyrillic that neither direction accepts.
 * 37 user-defined rows (leads 0xFA-0xFE, 0x8E-0xA0, 0x81-0x8D in that order)
 * map onto U+E000-F6B0 by arithmetic, and the euro sign is 0xA3E1.
 *
 * Decoders return the code point or ERROR_INVALID_STR_SEQ, encoders the pair
 * (lead << 8 | trail) or ERROR_INVALID_UNICODE; the conversion loops turn
 * both into "?".
 */
#pragma once

#include <cstdint>
#include <iterator>

#include "common/sys/zr_err_codes.h"
#include "tables/zrstr_chinese_tables.h"
#include "zrstr_bitmap_index.h"
#include "zrstr_page_table.h"

namespace zrstr_internal {

enum class big5_variant { big5, mswin950, hkscs };

constexpr int32_t kBig5RowCells = 157;
constexpr uint32_t kBig5NoCharacter = 0xFFFD;
constexpr uint32_t kBig5UserDefinedFirst = 0xE000;  // row 0: lead 0xFA
constexpr uint32_t kBig5UserDefinedLast = 0xF6B0;   // row 36: 0x8DFE
constexpr uint32_t kEuroSign = 0x20AC;

constexpr bool is_big5_trail(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}
constexpr int32_t big5_cell(uint8_t trail) {
    return trail <= 0x7E ? trail - 0x40 : trail - 0x62;
}
constexpr uint8_t big5_trail(int32_t cell) {
    return static_cast<uint8_t>(cell < 63 ? 0x40 + cell : 0x62 + cell);
}

inline constexpr bitmap_index kCp950F9EncodeIndex = {zrstr_cp950_f9_encode_ranges,
                                                     std::size(zrstr_cp950_f9_encode_ranges) / 3,
                                                     zrstr_cp950_f9_encode_entries};
inline constexpr bitmap_index kHkscs8cEncodeIndex = {zrstr_hkscs_8c_encode_ranges,
                                                     std::size(zrstr_hkscs_8c_encode_ranges) / 3,
                                                     zrstr_hkscs_8c_encode_entries};

// The main table's character of a pair whose lead is 0xA3-0xF9.
inline int32_t zrstr_zht16big5_char_to_ucs2(uint8_t lead, uint8_t trail) {
    const int32_t index = (lead - 0xA1) * kBig5RowCells + big5_cell(trail);
    constexpr int32_t kSecondFirst = 6280;  // lead 0xC9; lead 0xC8 holds nothing
    uint32_t cp = kBig5NoCharacter;
    if (index < static_cast<int32_t>(std::size(zrstr_big5_main_0)))
        cp = zrstr_big5_main_0[index];
    else if (index >= kSecondFirst &&
             index - kSecondFirst < static_cast<int32_t>(std::size(zrstr_big5_main_1)))
        cp = zrstr_big5_main_1[index - kSecondFirst];
    return cp == kBig5NoCharacter ? ERROR_INVALID_STR_SEQ : static_cast<int32_t>(cp);
}

// 0xF9D6-0xF9FE of code page 950: seven hanzi and box drawing.
inline int32_t zrstr_zht16mswin950_f9_char_to_ucs2(int32_t cell) {
    constexpr int32_t kFirstCell = 116;  // 0xF9D6
    if (cell < kFirstCell)
        return ERROR_INVALID_STR_SEQ;
    return zrstr_cp950_f9_decode[cell - kFirstCell];
}

// Row 0x8C of HKSCS: the whole code point (some beyond U+FFFF), or none for
// an empty cell or one past 0x8CDC.
inline int32_t zrstr_mswin950_8c_char_to_ucs4(int32_t cell) {
    if (cell >= static_cast<int32_t>(std::size(zrstr_hkscs_8c_cells)))
        return ERROR_INVALID_STR_SEQ;
    const uint32_t entry = zrstr_hkscs_8c_cells[cell];
    if (entry == 0xFFFF)
        return ERROR_INVALID_STR_SEQ;
    return static_cast<int32_t>(zrstr_hkscs_8c_pages[entry >> 8] | (entry & 0xFF));
}

// The same for UCS-2 output, which holds only the characters of the BMP.
inline int32_t zrstr_mswin950_8c_char_to_ucs2(int32_t cell) {
    const int32_t cp = zrstr_mswin950_8c_char_to_ucs4(cell);
    return cp > 0xFFFF ? ERROR_INVALID_STR_SEQ : cp;
}

// A pair of the row (lead 0x81-0xFE, any second byte); Ucs4 lets row 0x8C
// give characters beyond U+FFFF.
template <big5_variant V, bool Ucs4>
int32_t big5_decode(uint8_t lead, uint8_t trail) {
    if (!is_big5_trail(trail))
        return ERROR_INVALID_STR_SEQ;
    const int32_t cell = big5_cell(trail);
    if (lead <= 0xA0) {
        if (V == big5_variant::hkscs && lead == 0x8C) {
            const int32_t cp =
                Ucs4 ? zrstr_mswin950_8c_char_to_ucs4(cell) : zrstr_mswin950_8c_char_to_ucs2(cell);
            if (cp >= 0)
                return cp;
        }
        const uint32_t row = lead >= 0x8E ? lead - 0x89 : lead - 0x69;  // rows 5-23, 24-36
        return static_cast<int32_t>(kBig5UserDefinedFirst + row * kBig5RowCells + cell);
    }
    if (lead <= 0xA2)
        return zrstr_big5_rows_a1_a2[(lead - 0xA1) * kBig5RowCells + cell];
    if (lead == 0xC6 && trail >= 0xA1)
        return ERROR_INVALID_STR_SEQ;
    if (lead != 0xC7) {
        const int32_t cp = zrstr_zht16big5_char_to_ucs2(lead, trail);
        if (cp >= 0)
            return cp;
    }
    if (lead == 0xA3)
        return trail == 0xE1 ? static_cast<int32_t>(kEuroSign) : ERROR_INVALID_STR_SEQ;
    if (lead >= 0xFA)
        return static_cast<int32_t>(kBig5UserDefinedFirst + (lead - 0xFA) * kBig5RowCells + cell);
    if (V != big5_variant::big5 && lead == 0xF9)
        return zrstr_zht16mswin950_f9_char_to_ucs2(cell);
    return ERROR_INVALID_STR_SEQ;
}

// The main table's pair of a code point up to U+FFFF; the page table holds
// none of the cells 0xC6A1-0xC7FE, which the rows refuse.
inline int32_t zrstr_zht16big5_ucs2_to_char(uint32_t cp) {
    const uint32_t pair = page_table_value(zrstr_big5_encode_pages, zrstr_big5_encode_pairs, cp);
    if (pair == 0)
        return ERROR_INVALID_UNICODE;
    return static_cast<int32_t>(pair);
}

// The user-defined rows by arithmetic, then the fixed pairs (code page 950's
// rows 0xA1-0xA2 and the euro sign where the main table has none).
inline int32_t zrstr_zht16big5_ucs2_to_special_char(uint32_t cp) {
    if (cp >= kBig5UserDefinedFirst && cp <= kBig5UserDefinedLast) {
        const int32_t row = static_cast<int32_t>(cp - kBig5UserDefinedFirst) / kBig5RowCells;
        const int32_t cell = static_cast<int32_t>(cp - kBig5UserDefinedFirst) % kBig5RowCells;
        const int32_t lead = row < 5 ? 0xFA + row : row < 24 ? 0x89 + row : 0x69 + row;
        return lead << 8 | big5_trail(cell);
    }
    const uint16_t* end = std::end(zrstr_big5_fixed_code_points);
    for (const uint16_t* p = zrstr_big5_fixed_code_points; p != end && *p <= cp; ++p)
        if (*p == cp)
            return zrstr_big5_fixed_pairs[p - zrstr_big5_fixed_code_points];
    return ERROR_INVALID_UNICODE;
}

inline int32_t zrstr_zht16mswin950_ucs2_to_f9_char(uint32_t cp) {
    const int32_t rank = bitmap_index_rank(kCp950F9EncodeIndex, cp);
    if (rank < 0)
        return ERROR_INVALID_UNICODE;
    return zrstr_cp950_f9_encode_values[rank];
}

// Row 0x8C from the whole value; the UCS-2 encoder is the same index, whose
// ranges beyond U+FFFF a 16-bit unit never reaches.
inline int32_t zrstr_mswin950_ucs4_to_8c_char(uint32_t value) {
    const int32_t rank = bitmap_index_rank_bisect(kHkscs8cEncodeIndex, value);
    if (rank < 0)
        return ERROR_INVALID_UNICODE;
    return zrstr_hkscs_8c_encode_values[rank];
}
inline int32_t zrstr_mswin950_ucs2_to_8c_char(uint32_t cp) {
    return zrstr_mswin950_ucs4_to_8c_char(cp & 0xFFFF);
}

// Whether the rows with the cells 0xF9D6-0xF9FE look there before the main
// table: for box drawing, as eight box-drawing characters of theirs are in
// rows 0xA2 too (the generator checks that no other code point is in both).
template <big5_variant V>
constexpr bool big5_box_drawing_first(uint32_t cp) {
    return V != big5_variant::big5 && cp >= 0x2500 && cp <= 0x259F;
}

// What big5_encode finds outside the main table, and the box drawing it
// leaves to the cells 0xF9D6-0xF9FE first. The main table, the fixed pairs
// and row 0x8C hold no code point in common, so their order does not matter.
template <big5_variant V>
[[gnu::noinline]] int32_t big5_encode_rest_(uint32_t cp) {
    if (V != big5_variant::big5) {
        const int32_t f9 = zrstr_zht16mswin950_ucs2_to_f9_char(cp);
        if (f9 >= 0)
            return f9;
    }
    if (big5_box_drawing_first<V>(cp)) {
        const int32_t pair = zrstr_zht16big5_ucs2_to_char(cp);
        if (pair >= 0)
            return pair;
    }
    if (V == big5_variant::hkscs) {
        const int32_t hk = zrstr_mswin950_ucs2_to_8c_char(cp);
        if (hk >= 0)
            return hk;
    }
    return zrstr_zht16big5_ucs2_to_special_char(cp);
}

// The pair of a code point from 0x80 to 0xFFFF: the main table's inline,
// where nearly every character of a text is found, the rest out of line.
template <big5_variant V>
[[gnu::always_inline]] inline int32_t big5_encode(uint32_t cp) {
    if (!big5_box_drawing_first<V>(cp)) {
        const int32_t pair = zrstr_zht16big5_ucs2_to_char(cp);
        if (pair >= 0)
            return pair;
    }
    return big5_encode_rest_<V>(cp);
}

// The traits of a Big5 row for the double-byte pattern. The string
// operations' lead set leaves out 0xC7 and 0xC8, whose pairs the decoders
// take and then refuse.
template <big5_variant V>
struct big5_traits {
    static bool is_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE && b != 0xC7 && b != 0xC8; }
    static bool starts_pair(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
    static bool can_follow_lead(uint8_t b) { return b >= 0x40; }
    static int32_t decode(uint8_t lead, uint8_t trail) {
        return big5_decode<V, false>(lead, trail);
    }
    static int32_t encode(uint32_t cp) { return big5_encode<V>(cp); }
};

// ZHT16HKSCS decodes and encodes row 0x8C's characters beyond U+FFFF through
// UCS-4; any other value above U+FFFF has no character.
struct hkscs_traits : big5_traits<big5_variant::hkscs> {
    static int32_t decode_ucs4(uint8_t lead, uint8_t trail) {
        return big5_decode<big5_variant::hkscs, true>(lead, trail);
    }
    static int32_t encode_ucs4(uint32_t value) {
        if (value <= 0xFFFF)
            return encode(value);
        return zrstr_mswin950_ucs4_to_8c_char(value);
    }
};

}  // namespace zrstr_internal
