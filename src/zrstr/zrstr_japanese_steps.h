/*
 * The per-character steps of the Japanese rows (SJIS, JA16SJIS, the two
 * Shift-JIS tilde rows, JA16EUC and JA16EUCTILDE) over the one copy of their
 * generated tables (tables/zrstr_japanese_tables.h); what a row's decode and
 * encode steps return is in zrstr_char_steps.h.
 *
 * JIS X 0208 and JIS X 0212 cells are named by their 7-bit row and cell
 * bytes (0x21-0x7E); JIS X 0213 cells by a table row (plane 1 rows 1-94 are
 * table rows 0-93, the 26 rows of plane 2 that JIS X 0212 leaves free follow)
 * and a cell index 0-93. A JIS X 0213 encode value is row byte << 8 | cell
 * byte, the row byte 0xA0 + row in plane 2 and bit 7 of the cell byte set on
 * the bases of the 25 composed pairs.
 *
 * Lookups return the code point or value, or ERROR_INVALID_STR_SEQ /
 * ERROR_INVALID_UNICODE; the rows turn those into their replacements and
 * never raise them.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_err_codes.h"
#include "tables/zrstr_japanese_tables.h"
#include "zrstr_bitmap_index.h"
#include "zrstr_char_steps.h"
#include "zrstr_page_table.h"

namespace zrstr_internal {

constexpr uint32_t kJisNoCell = 0xFFFD;
constexpr int32_t kJisCellsPerRow = 94;

// The replacement of the Japanese decoders: U+FF1F FULLWIDTH QUESTION MARK.
constexpr uint32_t kJapaneseReplacementUnit = 0xFF1F;
constexpr decoded_char decoded_replacement(int32_t len) {
    return {len, 1, {kJapaneseReplacementUnit, 0}, true};
}

// The value of a JIS X 0208 cell, or ERROR_INVALID_STR_SEQ.
[[gnu::always_inline]] inline int32_t jisx0208_char(uint32_t cell_number) {
    if (cell_number >= sizeof zrstr_jisx0208_decode / sizeof zrstr_jisx0208_decode[0])
        return ERROR_INVALID_STR_SEQ;
    const uint32_t cp = zrstr_jisx0208_decode[cell_number];
    if (cp == kJisNoCell) return ERROR_INVALID_STR_SEQ;
    return static_cast<int32_t>(cp);
}

// The Shift-JIS pair of the JIS X 0208 cell of cp (up to U+FFFF), 0 when it
// has none: two loads from a page table, where a bitmap index and the
// arithmetic from JIS row and cell cost the Shift-JIS encoders most of their
// time.
[[gnu::always_inline]] inline uint32_t sjis_jisx0208_pair(uint32_t cp) {
    return page_table_value(zrstr_jisx0208_sjis_pages, zrstr_jisx0208_sjis_pairs, cp);
}

// The 7-bit row << 8 | cell of a code point up to U+FFFF, or
// ERROR_INVALID_UNICODE: its Shift-JIS pair taken back to row and cell. A
// lead holds two rows, the odd one at trails 0x40-0x9E (0x7F skipped), the
// even one at 0x9F-0xFC; leads 0x81-0x9F hold rows 0x21-0x5E, 0xE0 and up
// the rows from 0x5F.
[[gnu::always_inline]] inline int32_t jisx0208_code(uint32_t cp) {
    const uint32_t pair = sjis_jisx0208_pair(cp);
    if (pair == 0) return ERROR_INVALID_UNICODE;
    const uint32_t lead = pair >> 8;
    const uint32_t trail = pair & 0xFF;
    const uint32_t odd_row = 0x21 + 2 * (lead - (lead >= 0xE0 ? 0xC1 : 0x81));
    if (trail >= 0x9F) return static_cast<int32_t>((odd_row + 1) << 8 | (trail - 0x7E));
    return static_cast<int32_t>(odd_row << 8 | (trail - (trail >= 0x80 ? 0x20 : 0x1F)));
}

inline int32_t jisx0212_char(uint32_t cell_number) {
    if (cell_number >= sizeof zrstr_jisx0212_decode / sizeof zrstr_jisx0212_decode[0])
        return ERROR_INVALID_STR_SEQ;
    const uint32_t cp = zrstr_jisx0212_decode[cell_number];
    if (cp == kJisNoCell) return ERROR_INVALID_STR_SEQ;
    return static_cast<int32_t>(cp);
}

inline constexpr bitmap_index kJisx0212EncodeIndex = {zrstr_jisx0212_encode_ranges, 4,
                                                      zrstr_jisx0212_encode_entries};

inline int32_t jisx0212_code(uint32_t cp) {
    const int32_t rank = bitmap_index_rank(kJisx0212EncodeIndex, cp);
    if (rank < 0) return ERROR_INVALID_UNICODE;
    return zrstr_jisx0212_encode_values[rank];
}

constexpr uint16_t kJisx0213Composed = 25;       // entries 1-25 name a composed pair
constexpr uint16_t kJisx0213BeyondBmp = 0xFFFF;  // a character above U+FFFF
constexpr uint32_t kJisx0213BaseFlag = 0x80;     // in the cell byte of an encode value

// The table row of plane-2 row 1-94, or -1 when JIS X 0213 puts none there.
constexpr int32_t jisx0213_plane2_table_row(int32_t row) {
    if (row >= 78 && row <= 94)
        return row + 25;
    if (row >= 12 && row <= 15)
        return row + 87;
    switch (row) {
        case 1:
            return 94;
        case 3:
            return 95;
        case 4:
            return 96;
        case 5:
            return 97;
        case 8:
            return 98;
        default:
            return -1;
    }
}

// The character of a JIS X 0213 cell whose bytes are len bytes long: one
// unit, a composed pair, or the replacement (one byte consumed for a cell
// without a character, the whole sequence for one beyond U+FFFF, which UCS-2
// cannot hold).
inline decoded_char jisx0213_char(int32_t table_row, int32_t cell_index, int32_t len) {
    const uint16_t entry = zrstr_jisx0213_decode[table_row * kJisCellsPerRow + cell_index];
    if (entry == 0 || entry == kJisNoCell)
        return decoded_replacement(1);
    if (entry == kJisx0213BeyondBmp)
        return decoded_replacement(len);
    if (entry <= kJisx0213Composed) {
        const uint16_t* pair = zrstr_jisx0213_composed + 2 * (entry - 1);
        return {len, 2, {pair[0], pair[1]}, false};
    }
    return decoded_one(entry, len);
}

// The encode value of a code point up to U+FFFF, or ERROR_INVALID_UNICODE.
inline int32_t jisx0213_code(uint32_t cp) {
    const int16_t block = zrstr_jisx0213_encode_blocks[cp >> 6];
    if (block < 0)
        return ERROR_INVALID_UNICODE;
    const int32_t rank =
        bitmap_entry_rank(zrstr_jisx0213_encode_entries + 2 * (4 * block + ((cp >> 4) & 3)), cp);
    if (rank < 0)
        return ERROR_INVALID_UNICODE;
    return zrstr_jisx0213_encode_values[rank];
}

// The cell of the pair that the base (its encode value without the flag)
// forms with mark, or ERROR_INVALID_UNICODE when they form none.
inline int32_t jisx0213_composed_code(uint32_t base, uint32_t mark) {
    for (int32_t m = 0; m < 5; ++m) {
        if (zrstr_jisx0213_compose_marks[m] != mark)
            continue;
        for (int32_t i = zrstr_jisx0213_compose_first[m]; i < zrstr_jisx0213_compose_first[m + 1];
             ++i)
            if (zrstr_jisx0213_compose_pairs[2 * i] == base)
                return zrstr_jisx0213_compose_pairs[2 * i + 1];
        break;
    }
    return ERROR_INVALID_UNICODE;
}

// The JIS X 0213 code of cp, taking the following unit with it when cp is a
// base that forms a composed pair with it (*units = 2), else the code of cp
// alone (*units = 1); the base flag is cleared.
inline int32_t jisx0213_code_composing(uint32_t cp, uint32_t next, int32_t* units) {
    *units = 1;
    const int32_t code = jisx0213_code(cp);
    if (code < 0 || (code & kJisx0213BaseFlag) == 0)
        return code;
    const int32_t base = code & ~static_cast<int32_t>(kJisx0213BaseFlag);
    const int32_t pair = jisx0213_composed_code(static_cast<uint32_t>(base), next);
    if (pair < 0)
        return base;
    *units = 2;
    return pair;
}

[[gnu::noinline]] inline bool composes_with_mark_(uint32_t cp, uint32_t mark) {
    int32_t units = 0;
    return jisx0213_code_composing(cp, mark, &units) >= 0 && units == 2;
}

// U+02E5, U+02E9, U+0300, U+0301 and U+309A; kana and kanji fail the first
// two comparisons.
constexpr bool is_composing_mark(uint32_t c) {
    if (c - 0x02E5 <= 0x0301 - 0x02E5) return c == 0x02E5 || c == 0x02E9 || c >= 0x0300;
    return c == 0x309A;
}

// Whether cp is a base of a composed pair and next a mark it composes with:
// then the JIS X 0213 step decides even where JIS X 0208 holds cp.
[[gnu::always_inline]] inline bool composes_with(uint32_t cp, uint32_t next) {
    return is_composing_mark(next) && composes_with_mark_(cp, next);
}

// Code page 932 extensions (NEC row 13, NEC-selected and IBM extensions), by
// x = (lead - 0x81, or 0xC1 from 0xE0) * 188 + trail index.
inline int32_t cp932_ext_char(uint32_t x) {
    uint32_t cp = kJisNoCell;
    if (x >= 1128 && x < 1220)
        cp = zrstr_cp932_ext_decode1[x - 1128];
    else if (x >= 8272 && x < 8648)
        cp = zrstr_cp932_ext_decode2[x - 8272];
    else if (x >= 10716 && x < 11104)
        cp = zrstr_cp932_ext_decode3[x - 10716];
    if (cp == kJisNoCell) return ERROR_INVALID_STR_SEQ;
    return static_cast<int32_t>(cp);
}

inline constexpr bitmap_index kCp932ExtEncodeIndex = {zrstr_cp932_ext_encode_ranges, 14,
                                                      zrstr_cp932_ext_encode_entries};

// The two bytes (lead << 8 | trail) of a code point, or ERROR_INVALID_UNICODE.
inline int32_t cp932_ext_code(uint32_t cp) {
    const int32_t rank = bitmap_index_rank(kCp932ExtEncodeIndex, cp);
    if (rank < 0) return ERROR_INVALID_UNICODE;
    return zrstr_cp932_ext_encode_values[rank];
}

// The user-defined areas map onto the Private Use Area U+E000-E757.
constexpr uint32_t kJapanesePuaFirst = 0xE000;
constexpr uint32_t kJapanesePuaEnd = 0xE758;

constexpr bool is_halfwidth_katakana(uint32_t cp) {
    return cp >= 0xFF61 && cp <= 0xFF9F;
}
constexpr uint32_t kHalfwidthKatakanaOffset = 0xFEC0;  // byte 0xA1-0xDF + offset

}  // namespace zrstr_internal
