/*
 * The end of every search of zrstr_search.h: the requested occurrences that
 * were not found are marked -1 and decide the result.
 *
 * A caller may request no occurrence at all (occ_cnt 0 or below): then
 * nothing is missing, nothing is written and the result is 0.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace zrstr_internal {

// found = occurrences stored into positions[0..found), negative when the scan
// stopped before occ_start. Sets positions[found..occ_cnt) to -1 (when
// positions is given) and returns -1 when any requested occurrence is
// missing, else 0.
inline int32_t complete_occurrences(int32_t* positions, int32_t occ_cnt, int32_t found) {
    found = std::max(found, 0);
    if (found >= occ_cnt) return 0;
    if (positions != nullptr) std::fill(positions + found, positions + occ_cnt, -1);
    return -1;
}

}  // namespace zrstr_internal
