/*
 * What a row's per-character steps return to the conversion loops that
 * drive them (zrstr_japanese_loops.h, zrstr_utf8_cells.h): one character
 * read from the row's bytes, or one written into them.
 */
#pragma once

#include <cstdint>

namespace zrstr_internal {

// What a decode step read: len bytes (0 when the character is cut by the end
// of the input, which is then left unread) giving one unit, or two for a
// composed pair (base, combining mark); replaced when it is the row's
// replacement for bytes without a character.
struct decoded_char {
    int32_t len;
    int32_t units;
    uint32_t unit[2];
    bool replaced;
};

constexpr decoded_char decoded_one(uint32_t cp, int32_t len) {
    return {len, 1, {cp, 0}, false};
}
constexpr decoded_char decoded_cut() {
    return {0, 0, {0, 0}, false};
}

// What an encode step wrote: the len (1-3) bytes of code, first byte
// highest, taking units input units (2 for a composed pair); replaced when it
// is the row's replacement.
struct encoded_char {
    uint32_t code;
    int32_t len;
    int32_t units;
    bool replaced;
};

constexpr encoded_char encoded_one(uint32_t code, int32_t len) {
    return {code, len, 1, false};
}

}  // namespace zrstr_internal
