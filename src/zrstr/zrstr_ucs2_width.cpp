/*
 * Display-width cut of big-endian UCS-2 (and UTF-16) text.
 *
 * A unit in the East Asian wide ranges takes two columns, any other one
 * column; these are the ranges the UTF-8 row uses, so text is cut at the same
 * place whatever its encoding. A surrogate pair is one character of one
 * column, as a four-byte character is in UTF-8, and a cut never falls between
 * its units.
 */
#include <utility>

#include "zrstr/zrstr_search.h"
#include "zrstr_units.h"
#include "zrstr_width.h"

using namespace zrstr_internal;

extern "C" void zrstr_ucs2_get_byte_pos_with_disp_size(const uint8_t* ucs2, int32_t len,
                                                       int32_t disp_size, int32_t* byte_pos,
                                                       int32_t* disp_len, uint8_t* cut) {
    display_cut(
        len, disp_size,
        [&](int32_t offset) {
            if (len - offset < 2) return std::pair<int32_t, int32_t>{2, 1};  // half a unit
            if (surrogate_pair_at(ucs2 + offset, len - offset, true) != 0)
                return std::pair<int32_t, int32_t>{4, 1};
            return std::pair<int32_t, int32_t>{2, display_width(load16(ucs2 + offset, true))};
        },
        byte_pos, disp_len, cut);
}
