/*
 * The bitmap index of the double-byte encoders: which code points a table
 * maps, and where each one's value is, in four bytes per 16 code points.
 *
 * The index covers a few code-point ranges, each a whole number of blocks of
 * 16. Per block it holds two u16, a base and a bitmap: bit (cp & 15) is set
 * when cp is mapped, and base counts the mapped code points of all earlier
 * blocks (of all ranges, in ascending order). So the mapped code points are
 * ranked 0, 1, 2 ... in code-point order, and a row's value arrays are in that
 * order: the value of cp is values[rank]. The generator (tools/
 * gen_zrstr_dbcs.py) writes the ranges and entries as plain u16 arrays.
 */
#pragma once

#include <cstdint>

namespace zrstr_internal {

struct bitmap_index {
    const uint16_t* ranges;   // triples: first block (cp >> 4), blocks, index of its first entry
    int32_t range_count;
    const uint16_t* entries;  // pairs: base, bitmap
};

// Bits set in a 16-bit value. Inline arithmetic: the baseline x86-64 target
// has no popcount instruction, and std::popcount would call into libgcc on
// every lookup.
constexpr int32_t popcount16(uint32_t x) {
    x = x - ((x >> 1) & 0x5555);
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return static_cast<int32_t>((x + (x >> 8)) & 0x1F);
}

// The rank of cp given the entry (base, bitmap) of its block of 16, or -1
// when the bitmap leaves it unmapped.
inline int32_t bitmap_entry_rank(const uint16_t* entry, uint32_t cp) {
    const uint32_t bit = 1u << (cp & 15);
    if ((entry[1] & bit) == 0) return -1;
    return entry[0] + popcount16(entry[1] & (bit - 1));
}

// The rank of cp when it lies in range r of the index, else -1.
inline int32_t bitmap_index_rank_in(const bitmap_index& index, int32_t r, uint32_t cp) {
    const uint16_t* range = index.ranges + 3 * r;
    const uint32_t block = (cp >> 4) - range[0];
    if (block >= range[1]) return -1;  // below the range it wraps around
    return bitmap_entry_rank(index.entries + 2 * (range[2] + block), cp);
}

// The rank of cp among the mapped code points, or -1 when it is unmapped.
inline int32_t bitmap_index_rank(const bitmap_index& index, uint32_t cp) {
    for (int32_t r = 0; r < index.range_count; ++r) {
        const uint16_t* range = index.ranges + 3 * r;
        if ((cp >> 4) < range[0]) return -1;  // ranges ascend: no later one holds it
        if ((cp >> 4) - range[0] < range[1]) return bitmap_index_rank_in(index, r, cp);
    }
    return -1;
}

// The rank of cp in an index whose ranges are too many to walk: its range is
// found by bisection over their first blocks.
inline int32_t bitmap_index_rank_bisect(const bitmap_index& index, uint32_t cp) {
    int32_t low = 0;
    int32_t high = index.range_count;  // the range is below high
    while (high - low > 1) {
        const int32_t mid = (low + high) / 2;
        if ((cp >> 4) < index.ranges[3 * mid])
            high = mid;
        else
            low = mid;
    }
    return bitmap_index_rank_in(index, low, cp);
}

}  // namespace zrstr_internal
