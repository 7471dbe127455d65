/*
 * Display width of a code point: the East Asian wide ranges that the UTF-8,
 * UTF-16 and UCS-2 display cuts count as two columns; every other character
 * is one column.
 */
#pragma once

#include <cstdint>

namespace zrstr_internal {

constexpr bool is_wide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || cp == 0x2329 || cp == 0x232A ||
           (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE10 && cp <= 0xFE19) ||
           (cp >= 0xFE30 && cp <= 0xFE6F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6);
}

constexpr int32_t display_width(uint32_t cp) { return is_wide(cp) ? 2 : 1; }

}  // namespace zrstr_internal

namespace zrstr_internal {

// The display cut shared by the rows: next_char(offset) gives the byte length
// and the column width of the character at offset (offset < len). The walk
// stops before a character that does not end inside the text (cut 0), behind
// one that reaches disp_size exactly (cut 1), or before one that would pass it
// (cut 1); at the end of the text cut is 0.
template <typename NextChar>
void display_cut(int32_t len, int32_t disp_size, NextChar next_char, int32_t* byte_pos,
                 int32_t* disp_len, uint8_t* cut) {
    int32_t offset = 0;
    int32_t width = 0;
    *cut = 0;
    while (offset < len) {
        const auto [char_len, char_width] = next_char(offset);
        if (char_len > len - offset) break;
        if (width + char_width == disp_size) {
            *byte_pos = offset + char_len;
            *disp_len = disp_size;
            *cut = 1;
            return;
        }
        if (width + char_width > disp_size) {
            *byte_pos = offset;
            *disp_len = width;
            *cut = 1;
            return;
        }
        width += char_width;
        offset += char_len;
    }
    *byte_pos = offset;
    *disp_len = width;
}

}  // namespace zrstr_internal
