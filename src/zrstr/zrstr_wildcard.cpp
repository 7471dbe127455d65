/*
 * Search of big-endian UCS-2 text with single-unit wildcards: an unescaped
 * "_" (U+005F or U+FF3F) in the pattern matches any one unit, and the escape
 * unit makes the unit behind it literal. Naive: each candidate start is
 * compared unit by unit, which the short patterns of LIKE-style searches make
 * cheap. Every match has the same length (the pattern's units without its
 * escapes), so a non-overlapping search steps by that length in either
 * direction.
 */
#include "zrstr/zrstr_search.h"

#include "common/err/gw_raise.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "zrstr_occurrences.h"

using zrstr_internal::complete_occurrences;

namespace {

constexpr int32_t kUnit = 2;

bool same_unit_(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1]; }

[[noreturn]] void raise_invalid_escape_() {
    gw_throw_err(__FILE__, __LINE__, "zrstr_naive_search_with_wc", nullptr, 0,
                 ERROR_INVALID_USE_OF_ESCCHAR);
    assert_abort();  // not reached: a non-zero code always raises
}

struct wildcard_pattern_ {
    const uint8_t* ptn;
    int32_t units;
    const uint8_t* esc;  // nullptr: no escape unit

    // Source units matched at candidate c, or -1; a candidate that runs out of
    // text stores the pattern bytes it had matched into partial.
    int32_t match_at(const uint8_t* src, int32_t src_units, int32_t c, int32_t* partial) const {
        int32_t s = c;
        for (int32_t j = 0; j < units; ++j, ++s) {
            const int32_t matched_bytes = kUnit * j;
            const uint8_t* unit = ptn + kUnit * j;
            bool literal = false;
            if (esc != nullptr && same_unit_(unit, esc)) {
                if (j + 1 >= units) raise_invalid_escape_();
                unit += kUnit;
                ++j;
                literal = true;
            }
            if (s >= src_units) {
                if (partial != nullptr) *partial = matched_bytes;
                return -1;
            }
            if (!(!literal && zrstr_is_ucs2_underscore(unit)) && !same_unit_(unit, src + kUnit * s))
                return -1;
        }
        return s - c;
    }
};

}  // namespace

extern "C" bool zrstr_is_ucs2_underscore(const uint8_t* unit) {
    return (unit[0] == 0x00 && unit[1] == 0x5F) || (unit[0] == 0xFF && unit[1] == 0x3F);
}

extern "C" int32_t zrstr_naive_search_with_wc(const uint8_t* src, int32_t src_len,
                                              const uint8_t* ptn, int32_t ptn_len,
                                              const uint8_t* esc, int32_t esc_len,
                                              int32_t unit_size, uint8_t forward, int32_t pos,
                                              int32_t occ_start, int32_t occ_cnt, uint8_t overlap,
                                              int32_t* count, int32_t* positions,
                                              int32_t* partial) {
    int32_t* const result = positions;
    ZR_ASSERT(src != NULL && ptn != NULL && result != NULL);
    ZR_ASSERT(pos >= 0 && occ_start >= 1);
    ZR_ASSERT(unit_size == kUnit);
    const bool has_esc = esc != nullptr && esc_len > 0;
    if (has_esc && zrstr_is_ucs2_underscore(esc)) raise_invalid_escape_();
    if (partial != nullptr) *partial = 0;

    const wildcard_pattern_ pattern{ptn, ptn_len / kUnit, has_esc ? esc : nullptr};
    const int32_t src_units = src_len / kUnit;
    const int64_t last_wanted = int64_t{occ_start} + occ_cnt - 1;
    int32_t counted = 0;
    int32_t c = forward != 0 ? pos : src_units - 1 - pos;
    while (pattern.units > 0 && c >= 0 && c < src_units && counted < last_wanted) {
        const int32_t matched = pattern.match_at(src, src_units, c, partial);
        if (matched < 0) {
            c += forward != 0 ? 1 : -1;
            continue;
        }
        ++counted;
        if (counted >= occ_start) positions[counted - occ_start] = c;
        const int32_t step = overlap != 0 ? 1 : matched;
        c += forward != 0 ? step : -step;
    }
    if (count != nullptr) *count = counted;
    return complete_occurrences(positions, occ_cnt, counted - occ_start + 1);
}
