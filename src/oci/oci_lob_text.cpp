/*
 * UTF-16 code units over a CLOB's UTF-8 text: the measure of CLOB lengths,
 * offsets and amounts. A byte that starts no valid sequence counts as one
 * character of one unit, so hostile text never moves a position backwards
 * or past the end.
 */
#include "oci_lob.h"

namespace oci {

size_t lob_utf8_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

namespace {

// Units of the character at `at` and its bytes (cut by the end of the text).
unsigned units_at_(std::string_view text, size_t at, size_t& bytes) {
    const size_t length = lob_utf8_length(static_cast<unsigned char>(text[at]));
    bytes = length <= text.size() - at ? length : text.size() - at;
    return length == 4 && bytes == 4 ? 2 : 1;
}

}  // namespace

ub8 lob_utf16_units(std::string_view utf8) {
    ub8 units = 0;
    for (size_t at = 0, bytes = 0; at < utf8.size(); at += bytes) units += units_at_(utf8, at, bytes);
    return units;
}

size_t lob_byte_of_unit(LobValue& lob, ub8 unit) {
    const std::string_view text = lob.data;
    size_t at = 0;
    ub8 here = 0;
    if (lob.cached_unit <= unit && lob.cached_byte <= text.size()) {
        at = lob.cached_byte;
        here = lob.cached_unit;
    }
    while (at < text.size()) {
        size_t bytes = 0;
        const unsigned units = units_at_(text, at, bytes);
        if (here + units > unit) break;   // `unit` lies in this character
        here += units;
        at += bytes;
    }
    lob.cached_unit = here;
    lob.cached_byte = at;
    return at;
}

unsigned lob_append_utf16be(std::string_view character, std::string& out) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(character[i]) & 0x3Fu; };
    char32_t code = 0xFFFD;
    const unsigned char lead = static_cast<unsigned char>(character[0]);
    switch (character.size()) {
        case 1: code = lead < 0x80 ? lead : 0xFFFD; break;
        case 2: code = ((lead & 0x1Fu) << 6) | byte(1); break;
        case 3: code = ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2); break;
        case 4: code = ((lead & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3); break;
        default: break;
    }
    const auto put = [&](char32_t unit) {
        out.push_back(static_cast<char>(unit >> 8));
        out.push_back(static_cast<char>(unit & 0xFF));
    };
    if (code >= 0x10000 && code <= 0x10FFFF) {
        code -= 0x10000;
        put(0xD800 + (code >> 10));
        put(0xDC00 + (code & 0x3FF));
        return 2;
    }
    put(code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code);
    return 1;
}

}  // namespace oci
