/*
 * Byte-pattern search with KMP, forward or backward, with occurrence
 * counting.
 *
 * A backward search is the forward algorithm run over the text from its
 * start byte down and over the reversed pattern; its failure table is stored
 * mirrored, and the scan reads both through logical indexes (scan_view_), so
 * one loop serves both directions. The table holds, behind the optimised
 * failure links, the border of the whole pattern: after a full match the
 * optimised links would skip exactly the alignments an overlapping match
 * needs, so overlapping continues from that border instead.
 *
 * Matches that do not start at a multiple of unit_size are not counted and
 * consume nothing (the scan goes on through the border), so they never hide
 * an aligned match that overlaps them.
 */
#include "zrstr/zrstr_search.h"

#include <algorithm>

#include "common/zr_assert.h"

namespace {

// Plain failure function of the pattern read through at(j), into f[0..m]
// (f[0] = -1), then turned into the optimised table in place; f[m] keeps the
// whole pattern's border.
template <typename At>
void build_logical_(At at, int32_t m, int32_t* f) {
    f[0] = -1;
    int32_t k = -1;
    for (int32_t j = 0; j < m; ++j) {
        while (k >= 0 && at(k) != at(j)) k = f[k];
        f[j + 1] = ++k;
    }
    for (int32_t j = 1; j < m; ++j) {
        if (at(j) == at(f[j])) f[j] = f[f[j]];
    }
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

int32_t fill_missing_(int32_t* positions, int32_t occ_cnt, int32_t found) {
    if (positions == nullptr || found >= occ_cnt) return found >= occ_cnt ? 0 : -1;
    std::fill(positions + std::max(found, 0), positions + occ_cnt, -1);
    return -1;
}

}  // namespace

extern "C" void zrstr_kmp_build_next(const uint8_t* ptn, int32_t ptn_len, uint8_t forward,
                                     int32_t* next) {
    if (ptn_len <= 0) return;
    if (forward != 0) {
        build_logical_([&](int32_t j) { return ptn[j]; }, ptn_len, next);
        return;
    }
    build_logical_([&](int32_t j) { return ptn[ptn_len - 1 - j]; }, ptn_len, next);
    // Mirror entries 0..m-1: entry m-1-j holds m-1-v for the logical v at j.
    std::reverse(next, next + ptn_len);
    for (int32_t j = 0; j < ptn_len; ++j) next[j] = ptn_len - 1 - next[j];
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
    const int32_t span = forward != 0 ? src_len - src_start : src_start + 1;
    const int32_t border = next[ptn_len];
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
        j = overlap != 0 ? border : 0;
    }
    if (count != nullptr) *count = counted;
    return fill_missing_(positions, occ_cnt, counted - occ_start + 1);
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
        return fill_missing_(positions, occ_cnt, 0);
    }
    int32_t next[ZRSTR_UCS2_BUF_SIZE_MAX + 1];
    zrstr_kmp_build_next(ptn, ptn_len, forward, next);
    int32_t src_start = 0;
    int32_t ptn_start = 0;
    zrstr_search_window(src, src_len, ptn, ptn_len, unit_size, forward, pos, &src_start,
                        &ptn_start);
    return zrstr_kmp_search(src, src_len, ptn, ptn_len, unit_size, forward, src_start, ptn_start,
                            occ_start, occ_cnt, overlap, next, count, positions);
}
