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

#include <bit>
#include <cstdint>

namespace zrstr_internal {

struct bitmap_index {
    const uint16_t* ranges;   // triples: first block (cp >> 4), blocks, index of its first entry
    int32_t range_count;
    const uint16_t* entries;  // pairs: base, bitmap
};

// The rank of cp among the mapped code points, or -1 when it is unmapped.
inline int32_t bitmap_index_rank(const bitmap_index& index, uint32_t cp) {
    const uint32_t block = cp >> 4;
    for (int32_t r = 0; r < index.range_count; ++r) {
        const uint16_t* range = index.ranges + 3 * r;
        if (block < range[0]) return -1;  // ranges ascend: no later one holds it
        if (block - range[0] >= range[1]) continue;
        const uint16_t* entry = index.entries + 2 * (range[2] + (block - range[0]));
        const uint32_t bit = 1u << (cp & 15);
        if ((entry[1] & bit) == 0) return -1;
        return entry[0] + std::popcount(static_cast<uint32_t>(entry[1] & (bit - 1)));
    }
    return -1;
}

}  // namespace zrstr_internal
