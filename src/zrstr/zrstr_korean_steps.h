/*
 * The per-character steps of the Korean rows (EUCKR, MSWIN949, ISO2022-KR)
 * over the one copy of their generated tables (tables/zrstr_korean_tables.h).
 *
 * KS X 1001 is as code page 949 maps it: 8,226 cells, 0xA2E8 unmapped and
 * U+327E not encodable; its bytes here are the 7-bit row and cell (0x21-0x7E).
 * The code page 949 extension holds the 8,822 Hangul syllables KS X 1001
 * lacks: extension 1 at leads 0x81-0xA0 (178 columns a lead), extension 2 at
 * leads 0xA1-0xC6 (84 columns a lead, second bytes below 0xA1); their bytes
 * are the real ones. The user-defined rows (leads 0xC9 and 0xFE, second
 * bytes 0xA1-0xFE) map to U+E000-E0BB by arithmetic.
 *
 * Decoders return the code point or ERROR_INVALID_STR_SEQ; encoders the two
 * bytes (first << 8 | second) or ERROR_INVALID_UNICODE. Neither is ever
 * raised: the conversion loops turn them into "?".
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_err_codes.h"
#include "tables/zrstr_korean_tables.h"
#include "zrstr_bitmap_index.h"
#include "zrstr_page_table.h"

namespace zrstr_internal {

constexpr int32_t kKsxCellsPerRow = 94;
constexpr uint32_t kUnmappedCell = 0xFFFD;
constexpr uint8_t kUserDefinedLead1 = 0xC9;  // U+E000-E05D
constexpr uint8_t kUserDefinedLead2 = 0xFE;  // U+E05E-E0BB
constexpr uint32_t kUserDefinedFirst1 = 0xE000;
constexpr uint32_t kUserDefinedFirst2 = 0xE05E;
constexpr uint32_t kUserDefinedEnd = 0xE0BC;
constexpr uint8_t kUserDefinedSecondFirst = 0xA1;

// Row and cell bytes of a KS X 1001 character (0x21-0x7E), bit 7 clear.
inline int32_t zrstr_euckr_char_to_ucs2(uint8_t row, uint8_t cell) {
    // Rows 0x2D-0x2F and 0x49 hold no characters; 0x7E is outside the set.
    const bool row_ok = (row >= 0x21 && row <= 0x2C) || (row >= 0x30 && row <= 0x48) ||
                        (row >= 0x4A && row <= 0x7D);
    if (!row_ok || cell < 0x21 || cell > 0x7E) return ERROR_INVALID_STR_SEQ;
    const int32_t n = (row - 0x21) * kKsxCellsPerRow + (cell - 0x21);
    uint32_t cp;
    if (n < 1410) {
        if (n >= 1115) return ERROR_INVALID_STR_SEQ;
        cp = zrstr_ksx1001_symbols[n];
    } else if (n >= 3854) {
        if (n >= 8742) return ERROR_INVALID_STR_SEQ;
        cp = zrstr_ksx1001_hanja[n - 3854];
    } else {
        if (n >= 3760) return ERROR_INVALID_STR_SEQ;
        cp = zrstr_ksx1001_hangul[n - 1410];
    }
    if (cp == kUnmappedCell) return ERROR_INVALID_STR_SEQ;
    return static_cast<int32_t>(cp);
}

// The 7-bit row and cell (row << 8 | cell) of a code point up to U+FFFF.
inline int32_t zrstr_euckr_ucs2_to_char(uint32_t cp) {
    const uint32_t code = page_table_value(zrstr_ksx1001_encode_pages, zrstr_ksx1001_encode_codes, cp);
    if (code == 0) return ERROR_INVALID_UNICODE;
    return static_cast<int32_t>(code);
}

// Column of an extension second byte: A-Z 0-25, a-z 26-51, 0x81 and up 52-;
// -1 for any other byte.
constexpr int32_t cp949_ext_column(uint8_t second) {
    if (second >= 0x41 && second <= 0x5A) return second - 0x41;
    if (second >= 0x61 && second <= 0x7A) return second - 0x47;
    if (second >= 0x81 && second <= 0xFE) return second - 0x4D;
    return -1;
}

inline int32_t zrstr_mswin949_ext1_to_ucs2(uint8_t lead, uint8_t second) {
    const int32_t c = cp949_ext_column(second);
    if (lead < 0x81 || lead > 0xA0 || c < 0) return ERROR_INVALID_STR_SEQ;
    const int32_t half = (lead - 0x81) * 2 + (c >= 89 ? 1 : 0);
    return static_cast<uint16_t>(zrstr_cp949_ext1_decode_base[half] +
                                 zrstr_cp949_ext1_decode_delta[(lead - 0x81) * 178 + c]);
}

inline int32_t zrstr_mswin949_ext2_to_ucs2(uint8_t lead, uint8_t second) {
    const int32_t c = cp949_ext_column(second);
    if (lead < 0xA1 || lead > 0xC6 || c < 0 || c >= 84) return ERROR_INVALID_STR_SEQ;
    const int32_t cell = (lead - 0xA1) * 84 + c;
    if (cell >= 3126) return ERROR_INVALID_STR_SEQ;  // lead 0xC6 ends at 0xC652
    const int32_t half = (lead - 0xA1) * 2 + (c >= 42 ? 1 : 0);
    return static_cast<uint16_t>(zrstr_cp949_ext2_decode_base[half] +
                                 zrstr_cp949_ext2_decode_delta[cell]);
}

inline constexpr uint16_t kExt1Range[3] = {0xAC00 >> 4, 459, 0};
inline constexpr uint16_t kExt2Range[3] = {0xC800 >> 4, 251, 0};
inline constexpr bitmap_index kExt1EncodeIndex = {kExt1Range, 1, zrstr_cp949_ext1_encode_entries};
inline constexpr bitmap_index kExt2EncodeIndex = {kExt2Range, 1, zrstr_cp949_ext2_encode_entries};

inline int32_t zrstr_mswin949_ucs2_to_ext1(uint32_t cp) {
    const int32_t i = bitmap_index_rank_in(kExt1EncodeIndex, 0, cp);
    if (i < 0) return ERROR_INVALID_UNICODE;
    return zrstr_cp949_ext1_encode_high[i >> 7] + zrstr_cp949_ext1_encode_low[i];
}

inline int32_t zrstr_mswin949_ucs2_to_ext2(uint32_t cp) {
    const int32_t i = bitmap_index_rank_in(kExt2EncodeIndex, 0, cp);
    if (i < 0) return ERROR_INVALID_UNICODE;
    return zrstr_cp949_ext2_encode_high[i >> 6] + zrstr_cp949_ext2_encode_low[i];
}

// A whole code page 949 pair (lead 0x81-0xFE): KS X 1001, either extension
// or a user-defined cell.
inline int32_t zrstr_mswin949_char_to_ucs2(uint8_t lead, uint8_t second) {
    if (lead < 0xA1) return zrstr_mswin949_ext1_to_ucs2(lead, second);
    if (second < 0xA1) return zrstr_mswin949_ext2_to_ucs2(lead, second);
    if (second == 0xFF) return ERROR_INVALID_STR_SEQ;
    const int32_t cp = zrstr_euckr_char_to_ucs2(lead - 0x80, second - 0x80);
    if (cp >= 0) return cp;
    if (lead == kUserDefinedLead1) return kUserDefinedFirst1 + (second - kUserDefinedSecondFirst);
    if (lead == kUserDefinedLead2) return kUserDefinedFirst2 + (second - kUserDefinedSecondFirst);
    return ERROR_INVALID_STR_SEQ;
}

// The code page 949 bytes of a code point that KS X 1001 lacks: a Hangul
// syllable of the extension or a user-defined cell.
[[gnu::noinline]] inline int32_t zrstr_mswin949_ucs2_to_ext_char(uint32_t cp) {
    if (cp >= 0xAC00 && cp <= 0xD7A3)
        return cp < 0xC8A5 ? zrstr_mswin949_ucs2_to_ext1(cp) : zrstr_mswin949_ucs2_to_ext2(cp);
    if (cp >= kUserDefinedFirst1 && cp < kUserDefinedFirst2)
        return kUserDefinedLead1 << 8 | (kUserDefinedSecondFirst + (cp - kUserDefinedFirst1));
    if (cp >= kUserDefinedFirst2 && cp < kUserDefinedEnd)
        return kUserDefinedLead2 << 8 | (kUserDefinedSecondFirst + (cp - kUserDefinedFirst2));
    return ERROR_INVALID_UNICODE;
}

// The code page 949 bytes of a code point from 0x80 to 0xFFFF: KS X 1001,
// where the text's characters nearly all are, inline; else the extension
// or a user-defined cell.
[[gnu::always_inline]] inline int32_t zrstr_mswin949_ucs2_to_char(uint32_t cp) {
    const int32_t ksx = zrstr_euckr_ucs2_to_char(cp);
    if (ksx >= 0) return ksx | 0x8080;
    return zrstr_mswin949_ucs2_to_ext_char(cp);
}

// Whether lead and second (both 0x80 or more) form a KS X 1001 character.
inline bool is_ksx1001_pair(uint8_t lead, uint8_t second) {
    return second >= 0xA1 && second <= 0xFE && zrstr_euckr_char_to_ucs2(lead - 0x80, second - 0x80) >= 0;
}

}  // namespace zrstr_internal
