/*
 * The format elements: their constant table, the character classes of a
 * model and the longest-match recogniser of element names.
 */
#include <cstring>

#include "datetime_fmt_internal.h"

// name, len, class, input, width, printf form, text, field bit, fallback
const dt_fmt_elem dt_fmt_elems[DT_FMT_ELEM_COUNT] = {
    {"AD", 2, 0, 1, 2, "%s", 1, DT_F_AD, {-1, -1}},
    {"A.D.", 4, 0, 1, 4, "%s", 1, DT_F_AD, {-1, -1}},
    {"BC", 2, 0, 1, 2, "%s", 1, DT_F_BC, {-1, -1}},
    {"B.C.", 4, 0, 1, 4, "%s", 1, DT_F_BC, {-1, -1}},
    {"CC", 2, 0, 0, 2, "%d", 0, 0, {-1, -1}},
    {"SCC", 3, 0, 0, 3, "%d", 0, 0, {-1, -1}},
    {"IYYY", 4, 0, 0, 4, "%.04d", 0, DT_F_YEAR, {-1, -1}},
    {"IYY", 3, 0, 0, 3, "%.03d", 0, DT_F_YEAR, {-1, -1}},
    {"IY", 2, 0, 0, 2, "%.02d", 0, DT_F_YEAR, {-1, -1}},
    {"I", 1, 0, 0, 1, "%.01d", 0, DT_F_YEAR, {-1, -1}},
    {"YEAR", 4, 0, 0, 40, "%s", 1, DT_F_YEAR, {-1, -1}},
    {"SYEAR", 5, 0, 0, 40, "%s", 1, DT_F_YEAR, {-1, -1}},
    {"SYYYY", 5, 0, 1, 4, "%.04d", 0, DT_F_SYEAR, {-1, -1}},
    {"YYYY", 4, 0, 1, 4, "%.04d", 0, DT_F_YEAR, {-1, -1}},
    {"YYY", 3, 0, 1, 3, "%.03d", 0, DT_F_YEAR, {-1, -1}},
    {"YY", 2, 0, 1, 2, "%.02d", 0, DT_F_YEAR, {13, -1}},
    {"Y", 1, 0, 1, 1, "%.01d", 0, DT_F_YEAR, {-1, -1}},
    {"RR", 2, 0, 1, 2, "%.02d", 0, DT_F_YEAR, {13, -1}},
    {"RRRR", 4, 0, 1, 4, "%.04d", 0, DT_F_YEAR, {17, -1}},
    {"MM", 2, 0, 1, 2, "%.02d", 0, DT_F_MONTH, {20, 21}},
    {"MON", 3, 0, 1, 3, "%3s", 1, DT_F_MONTH, {21, -1}},
    {"MONTH", 5, 0, 1, 9, "%-9s", 1, DT_F_MONTH, {20, -1}},
    {"RM", 2, 0, 1, 1, "%-4s", 1, DT_F_MONTH, {-1, -1}},
    {"D", 1, 0, 0, 1, "%d", 0, DT_F_DAY, {-1, -1}},
    {"DAY", 3, 0, 0, 9, "%-9s", 1, DT_F_DAY, {-1, -1}},
    {"DD", 2, 0, 1, 2, "%.02d", 0, DT_F_DAY, {-1, -1}},
    {"DDD", 3, 0, 1, 3, "%.3d", 0, DT_F_DDD, {-1, -1}},
    {"DY", 2, 0, 0, 3, "%3s", 1, DT_F_DAY, {-1, -1}},
    {"WW", 2, 0, 0, 2, "%.2d", 0, 0, {-1, -1}},
    {"W", 1, 0, 0, 1, "%d", 0, 0, {-1, -1}},
    {"Q", 1, 0, 0, 1, "%d", 0, 0, {-1, -1}},
    {"IW", 2, 0, 0, 2, "%.2d", 0, 0, {-1, -1}},
    {"J", 1, 0, 1, 10, "%d", 0, DT_F_JULIAN, {-1, -1}},
    {"AM", 2, 1, 1, 2, "%s", 1, DT_F_AM, {-1, -1}},
    {"A.M.", 4, 1, 1, 4, "%s", 1, DT_F_AM, {-1, -1}},
    {"PM", 2, 1, 1, 2, "%s", 1, DT_F_PM, {-1, -1}},
    {"P.M.", 4, 1, 1, 4, "%s", 1, DT_F_PM, {-1, -1}},
    {"HH", 2, 1, 1, 2, "%.2d", 0, DT_F_HOUR12, {-1, -1}},
    {"HH12", 4, 1, 1, 2, "%.2d", 0, DT_F_HOUR12, {-1, -1}},
    {"HH24", 4, 1, 1, 2, "%.2d", 0, DT_F_HOUR24, {-1, -1}},
    {"MI", 2, 1, 1, 2, "%.2d", 0, DT_F_MINUTE, {-1, -1}},
    {"SS", 2, 1, 1, 2, "%.2d", 0, DT_F_SECOND, {-1, -1}},
    {"SSSSS", 5, 1, 1, 5, "%.5d", 0, DT_F_SSSSS, {-1, -1}},
    {"FF", 2, 1, 1, 9, "%.*d", 0, DT_F_FRACTION, {-1, -1}},
    {"X", 1, 1, 1, 1, "%s", 1, 0, {-1, -1}},
    {"TZH", 3, 5, 1, 2, "%+.2d", 0, DT_F_TZH, {-1, -1}},
    {"TZM", 3, 5, 1, 2, "%.2d", 0, DT_F_TZM, {-1, -1}},
    {"TZR", 3, 5, 1, 32, "%s", 1, DT_F_TZR, {-1, -1}},
    {"TZD", 3, 5, 1, 8, "%s", 1, DT_F_TZD, {-1, -1}},
    {"FM", 2, 3, 1, 0, "", 1, 0, {-1, -1}},
    {"FX", 2, 4, 1, 0, "", 1, 0, {-1, -1}},
    {"DQ", 0, 2, 1, 0, "%s", 1, 0, {-1, -1}},
    {" ", 1, 2, 1, 1, "%s", 1, 0, {-1, -1}},
};

// Accepts blanks and ASCII punctuation but not the two signs, so a caller can tell a separator
// from a character that may belong to a number. The double quote and the dot count as punctuation
// too, so a model that starts with one is read as a literal.
bool is_fmt_punc(uint8_t c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') return true;
    // Of the characters from "!" to "/", only the plus and the minus are left out.
    if (c >= 0x21 && c <= 0x2F) return c != '+' && c != '-';
    // The last range runs past "}" and "~" to take in 0x7F and 0x80 as well; bytes from 0x81 up
    // are not punctuation.
    return (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x80);
}

bool is_fmt_punc_or_sign(uint8_t c) { return is_fmt_punc(c) || c == '+' || c == '-'; }

// Unlike is_fmt_blank, this also accepts a NUL, so NUL bytes at the end of a text count as
// trailing blanks.
bool is_fmt_delimiter(uint8_t c) { return is_fmt_blank(c) || c == '\0'; }

namespace {

// Names by first letter, longest first, so the first that fits wins.
constexpr const char* kByLetter[26] = {
    "A.D.|A.M.|AD|AM",                 // A
    "B.C.|BC",                         // B
    "CC",                              // C
    "DAY|DDD|DD|DY|D",                 // D
    "",                                // E
    "FF|FM|FX",                        // F
    "",                                // G
    "HH12|HH24|HH",                    // H
    "IYYY|IYY|IW|IY|I",                // I
    "J",                               // J
    "", "",                            // K L
    "MONTH|MON|MI|MM",                 // M
    "", "",                            // N O
    "P.M.|PM",                         // P
    "Q",                               // Q
    "RRRR|RM|RR",                      // R
    "SSSSS|SYEAR|SYYYY|SCC|SS",        // S
    "TZH|TZM|TZR|TZD",                 // T
    "", "",                            // U V
    "WW|W",                            // W
    "X",                               // X
    "YYYY|YEAR|YYY|YY|Y",              // Y
    "",                                // Z
};

// The id is the position in dt_fmt_elems, so the table must keep the order of dt_fmt_elem_id. A
// name listed in kByLetter but absent from the table would come back as -1, the same as no match.
int32_t id_of_name_(const char* name, size_t len) {
    for (int32_t id = 0; id < DT_FMT_ELEM_COUNT; ++id) {
        // Comparing the lengths first keeps DD from matching the start of DDD.
        if (dt_fmt_elems[id].len == len && std::memcmp(dt_fmt_elems[id].name, name, len) == 0) return id;
    }
    return -1;
}

}  // namespace

// Tries the names of the first letter from longest to shortest and returns the id of the first one
// that starts the text. "DDMM" fails on DAY and DDD and then matches DD, id 25; the caller moves
// on by that name's length and finds MM next.
int32_t dt_fmt_match_element(const char* upper, int32_t len) {
    // The letter test also keeps the index into kByLetter between 0 and 25. Lower-case text is
    // refused, which is why the caller must convert it first.
    if (len < 1 || upper[0] < 'A' || upper[0] > 'Z') return -1;
    const char* names = kByLetter[upper[0] - 'A'];
    // A letter without elements, such as E, has an empty list and goes straight to -1.
    while (*names != '\0') {
        const char* end = std::strchr(names, '|');
        const size_t n = end != nullptr ? static_cast<size_t>(end - names) : std::strlen(names);
        // The text may lack a NUL, so a name longer than len is skipped before the comparison.
        // "HH2" is too short for HH24 and matches HH, leaving the 2 behind. If HH stood before
        // HH24 in the list, the longer name could not be reached.
        if (static_cast<int32_t>(n) <= len && std::memcmp(names, upper, n) == 0) return id_of_name_(names, n);
        // The last name of a list has no bar after it, so there is nothing left to try.
        if (end == nullptr) break;
        names = end + 1;
    }
    return -1;
}
