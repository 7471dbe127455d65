/*
 * The page tables of the double-byte encoders: a code point up to U+FFFF to
 * its code in two loads, where the encoders' text (ideographs, kana, Hangul,
 * full-width forms) spends its time.
 *
 * pages[cp >> 8] numbers the page of 256 u16 values that holds cp; page 0 is
 * all zeros, for the high bytes without a mapped code point, and 0 is the
 * value of a code point without a code. The generator (tools/
 * gen_zrstr_dbcs.py) writes both as plain arrays; a table of the pages in
 * use takes 512 bytes a page (45-75 KB for a whole double-byte set).
 */
#pragma once

#include <cstdint>

namespace zrstr_internal {

// The value of cp (at most 0xFFFF), 0 when it has none.
[[gnu::always_inline]] inline uint32_t page_table_value(const uint8_t* pages, const uint16_t* values,
                                                        uint32_t cp) {
    return values[static_cast<uint32_t>(pages[cp >> 8]) << 8 | (cp & 0xFF)];
}

}  // namespace zrstr_internal
