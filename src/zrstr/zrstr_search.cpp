/*
 * Byte-pattern search with KMP, forward or backward, with occurrence
 * counting.
 *
 * A backward search is the forward algorithm run over the text from its
 * start byte down and over the reversed pattern; its failure table is stored
 * mirrored, and the scan reads both through logical indexes (scan_view_), so
 * one loop serves both directions. Besides the optimised failure links the
 * scan needs the border of the whole pattern: after a full match the
 * optimised links would skip exactly the alignments an overlapping match
 * needs, so overlapping continues from that border instead. The table holds
 * exactly ptn_len entries; zrstr_search takes the border from the builder,
 * and zrstr_kmp_search, which gets only a table, finds it by running the
 * pattern against itself through that table.
 *
 * Matches that do not start at a multiple of unit_size are not counted and
 * consume nothing (the scan goes on through the border), so they never hide
 * an aligned match that overlaps them.
 */
#include "zrstr/zrstr_search.h"

#include <algorithm>

#include "common/sys/zr_assert.h"
#include "zrstr_occurrences.h"

using zrstr_internal::complete_occurrences;

namespace {

// The optimised failure table of the pattern read through at(j), into
// f[0..m-1] (f[0] = -1); returns the border of the whole pattern.
template <typename At>
int32_t build_logical_(At at, int32_t m, int32_t* f) {
    f[0] = -1;
    int32_t k = -1;
    for (int32_t j = 0; j < m; ++j) {
        while (k >= 0 && at(k) != at(j)) k = f[k];
        ++k;
        if (j + 1 < m) f[j + 1] = k;  // the plain failure function first
    }
    for (int32_t j = 1; j < m; ++j) {
        if (at(j) == at(f[j])) f[j] = f[f[j]];
    }
    return k;
}

// The table of zrstr_kmp_build_next, returning the border of the whole
// pattern (of its reverse, backward).
int32_t build_table_(const uint8_t* ptn, int32_t ptn_len, bool forward, int32_t* next) {
    if (ptn_len <= 0) return 0;
    if (forward) return build_logical_([&](int32_t j) { return ptn[j]; }, ptn_len, next);
    const int32_t border =
        build_logical_([&](int32_t j) { return ptn[ptn_len - 1 - j]; }, ptn_len, next);
    // Mirror the entries: entry m-1-j holds m-1-v for the logical v at j.
    std::reverse(next, next + ptn_len);
    for (int32_t j = 0; j < ptn_len; ++j) next[j] = ptn_len - 1 - next[j];
    return border;
}

// The text and pattern as the scan sees them: logical index 0 is the start of
// the scan, increasing in the scan's direction.
struct scan_view_ {
    const uint8_t* src;
    const uint8_t* ptn;
    int32_t m;
    int32_t start;
    bool forward;
    const int32_t* next;

    uint8_t text(int32_t i) const { return forward ? src[start + i] : src[start - i]; }
    uint8_t pattern(int32_t j) const { return forward ? ptn[j] : ptn[m - 1 - j]; }
    int32_t link(int32_t j) const { return forward ? next[j] : m - 1 - next[m - 1 - j]; }
    // Lowest byte offset of a match that ends at logical index i - 1.
    int32_t match_offset(int32_t i) const { return forward ? start + i - m : start - (i - 1); }
};

// The border of the whole pattern from its failure table alone: the pattern
// state after reading the pattern without its first byte. The optimised links
// reach the same states as the plain ones, and that text is too short for a
// full match.
int32_t border_from_table_(const scan_view_& view) {
    int32_t j = 0;
    for (int32_t i = 1; i < view.m;) {
        if (j >= 0 && view.pattern(i) != view.pattern(j)) {
            j = view.link(j);
            continue;
        }
        ++i;
        ++j;
    }
    return j;
}

int32_t scan_(const scan_view_& view, int32_t src_len, int32_t unit_size, int32_t border,
              int32_t occ_start, int32_t occ_cnt, bool overlap, int32_t* count,
              int32_t* positions) {
    const int32_t ptn_len = view.m;
    const int32_t span = view.forward ? src_len - view.start : view.start + 1;
    const int64_t last_wanted = int64_t{occ_start} + occ_cnt - 1;
    int32_t counted = 0;
    int32_t j = 0;
    for (int32_t i = 0; i < span && ptn_len > 0 && counted < last_wanted;) {
        if (j >= 0 && view.text(i) != view.pattern(j)) {
            j = view.link(j);
            continue;
        }
        ++i;
        if (++j < ptn_len) continue;
        const int32_t offset = view.match_offset(i);
        if (offset % unit_size != 0) {
            j = border;
            continue;
        }
        ++counted;
        if (counted >= occ_start && positions != nullptr)
            positions[counted - occ_start] = offset / unit_size;
        j = overlap ? border : 0;
    }
    if (count != nullptr) *count = counted;
    return complete_occurrences(positions, occ_cnt, counted - occ_start + 1);
}

}  // namespace

extern "C" void zrstr_kmp_build_next(const uint8_t* ptn, int32_t ptn_len, uint8_t forward,
                                     int32_t* next) {
    build_table_(ptn, ptn_len, forward != 0, next);
}

extern "C" void zrstr_search_window(const uint8_t*, int32_t src_len, const uint8_t*,
                                    int32_t ptn_len, int32_t unit_size, uint8_t forward,
                                    int32_t pos, int32_t* src_start, int32_t* ptn_start) {
    const int64_t skipped = int64_t{pos} * unit_size;
    if (forward != 0) {
        *src_start = static_cast<int32_t>(std::min<int64_t>(skipped, src_len));
        *ptn_start = 0;
        return;
    }
    const int64_t start = std::min<int64_t>(src_len - 1, src_len - skipped - 1 + ptn_len - 1);
    *src_start = static_cast<int32_t>(std::max<int64_t>(start, -1));
    *ptn_start = ptn_len - 1;
}

extern "C" int32_t zrstr_kmp_search(const uint8_t* src, int32_t src_len, const uint8_t* ptn,
                                    int32_t ptn_len, int32_t unit_size, uint8_t forward,
                                    int32_t src_start, int32_t, int32_t occ_start,
                                    int32_t occ_cnt, uint8_t overlap, const int32_t* next,
                                    int32_t* count, int32_t* positions) {
    ZR_ASSERT(src != NULL && ptn != NULL && src_len >= 0 && ptn_len >= 0);
    const scan_view_ view{src, ptn, ptn_len, src_start, forward != 0, next};
    return scan_(view, src_len, unit_size, border_from_table_(view), occ_start, occ_cnt,
                 overlap != 0, count, positions);
}

extern "C" int32_t zrstr_search(const uint8_t* src, int32_t src_len, const uint8_t* ptn,
                                int32_t ptn_len, int32_t unit_size, uint8_t forward, int32_t pos,
                                int32_t occ_start, int32_t occ_cnt, uint8_t overlap,
                                int32_t* count, int32_t* positions) {
    ZR_ASSERT(src != NULL && ptn != NULL);
    ZR_ASSERT(pos >= 0 && occ_start >= 1);
    ZR_ASSERT(ptn_len <= (int)ZRSTR_UCS2_BUF_SIZE_MAX);
    ZR_ASSERT(unit_size >= 1);
    if (src_len <= 0 || ptn_len <= 0 || src_len < ptn_len) {
        if (count != nullptr) *count = 0;
        return complete_occurrences(positions, occ_cnt, 0);
    }
    int32_t next[ZRSTR_UCS2_BUF_SIZE_MAX];
    const int32_t border = build_table_(ptn, ptn_len, forward != 0, next);
    int32_t src_start = 0;
    int32_t ptn_start = 0;
    zrstr_search_window(src, src_len, ptn, ptn_len, unit_size, forward, pos, &src_start,
                        &ptn_start);
    const scan_view_ view{src, ptn, ptn_len, src_start, forward != 0, next};
    return scan_(view, src_len, unit_size, border, occ_start, occ_cnt, overlap != 0, count,
                 positions);
}
