/*
 * Numbers spelled in English words for the SP, THSP and SPTH suffixes and
 * the spelled years of YEAR and SYEAR. Text is upper case; the writer lowers
 * it for a model spelled in lower case.
 */
#include "datetime_fmt_spell.h"

#include <cstdio>
#include <cstring>

#include "common/sys/zr_assert.h"

namespace {

// Builds English number words by appending table entries to a caller's buffer. dt_fmt_spell_number
// cuts a value into groups of three digits, has spell_below_1000_ spell each non-zero group, and
// puts the ordinal ending on the last one only. dt_fmt_spell_year uses it once for most round or
// small years and twice for years read in two halves.
constexpr const char* kCardinals[20] = {
    "ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN",
    "ELEVEN", "TWELVE", "THIRTEEN", "FOURTEEN", "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
constexpr const char* kOrdinals[20] = {
    "ZEROTH", "FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH", "SIXTH", "SEVENTH", "EIGHTH", "NINTH", "TENTH",
    "ELEVENTH", "TWELFTH", "THIRTEENTH", "FOURTEENTH", "FIFTEENTH", "SIXTEENTH", "SEVENTEENTH",
    "EIGHTEENTH", "NINETEENTH"};
// Indexed by the tens digit; numbers below 20 take their word from kCardinals.
constexpr const char* kTens[10] = {"", "TEN", "TWENTY", "THIRTY", "FORTY",
                                   "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
constexpr const char* kOrdinalTens[10] = {"", "TENTH", "TWENTIETH", "THIRTIETH", "FORTIETH",
                                          "FIFTIETH", "SIXTIETH", "SEVENTIETH", "EIGHTIETH", "NINETIETH"};

// Appends to out (capacity size, always terminated).
void append_(char* out, size_t size, const char* text) {
    // out must already be terminated within size. Text that does not fit is cut off, never written
    // past the end.
    const size_t used = std::strlen(out);
    std::snprintf(out + used, size - used, "%s", text);
}

// 1..999; the last word in ordinal form when asked.
void spell_below_1000_(int64_t v, bool ordinal, char* out, size_t size) {
    ZR_ASSERT(v > 0 && v < 1000);
    // Only the final word may be ordinal: 342 gives THREE HUNDRED FORTY-SECOND, and 300 gives
    // THREE HUNDREDTH.
    const int64_t hundreds = v / 100, rest = v % 100;
    if (hundreds > 0) {
        append_(out, size, kCardinals[hundreds]);
        append_(out, size, rest == 0 && ordinal ? " HUNDREDTH" : " HUNDRED");
        if (rest == 0) return;
        append_(out, size, " ");
    }
    // rest is not 0 here: v is positive, and whole hundreds have returned above.
    if (rest < 20) {
        append_(out, size, ordinal ? kOrdinals[rest] : kCardinals[rest]);
    } else if (rest % 10 == 0) {
        append_(out, size, ordinal ? kOrdinalTens[rest / 10] : kTens[rest / 10]);
    } else {
        append_(out, size, kTens[rest / 10]);
        append_(out, size, "-");
        append_(out, size, ordinal ? kOrdinals[rest % 10] : kCardinals[rest % 10]);
    }
}

}  // namespace

// Drops the sign and empties out first, so earlier text in the buffer is lost.
void dt_fmt_spell_number(int64_t v, bool ordinal, char* out, size_t size) {
    ZR_ASSERT(out != NULL && size > 0);
    out[0] = '\0';
    if (v < 0) v = -v;
    if (v == 0 || v >= kSpellLimit) {
        // No words for these: zero gets its own word, larger values digits.
        if (v == 0) append_(out, size, ordinal ? kOrdinals[0] : kCardinals[0]);
        else std::snprintf(out, size, "%lld", static_cast<long long>(v));
        return;
    }
    // Millions, thousands and units: 1234567 gives 1, 234 and 567.
    const int64_t parts[3] = {v / 1000000, v / 1000 % 1000, v % 1000};
    const char* const scale[3] = {" MILLION", " THOUSAND", ""};
    int last = 2;
    while (parts[last] == 0) --last;
    for (int i = 0; i < 3; ++i) {
        if (parts[i] == 0) continue;
        if (out[0] != '\0') append_(out, size, " ");
        // Ordinal words are used only in the units group. When a larger group is last, TH is added
        // to its scale word: 2001 ends in THOUSAND FIRST, 2000 in THOUSANDTH.
        spell_below_1000_(parts[i], ordinal && i == last && i == 2, out, size);
        append_(out, size, scale[i]);
        if (ordinal && i == last && i < 2) append_(out, size, "TH");
    }
}

void dt_fmt_spell_year(int32_t year, char* out, size_t size) {
    ZR_ASSERT(out != NULL && size > 0);
    const int32_t y = year < 0 ? -year : year;
    // These years are spelled as one number, 2005 as TWO THOUSAND FIVE; others are split, 1984 as
    // NINETEEN EIGHTY-FOUR.
    if (y % 100 < 11 || y < 100) {
        dt_fmt_spell_number(y, false, out, size);
        return;
    }
    // The second half needs its own buffer, since dt_fmt_spell_number would clear the first half
    // from out.
    char low[64];
    dt_fmt_spell_number(y / 100, false, out, size);
    dt_fmt_spell_number(y % 100, false, low, sizeof low);
    append_(out, size, " ");
    append_(out, size, low);
}
