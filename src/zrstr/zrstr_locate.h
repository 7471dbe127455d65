/*
 * The locate_char walk shared by the rows whose characters have a length
 * known from their first bytes: the start and end byte of the char_pos-th
 * character (1-based), a character cut by the end of the text ending there.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"

namespace zrstr_internal {

// char_len(offset) gives the bytes of the character at offset (offset <
// str_len), at least 1 and at most str_len - offset. Leaves -1, -1 and a
// count of 0 for an empty text or char_pos below 1; a char_pos past the end
// gives the last character and the number of characters.
template <typename CharLen>
void locate_by_length(int32_t str_len, int32_t char_pos, CharLen char_len, int32_t* start_pos,
                      int32_t* end_pos, int32_t* char_cnt) {
    ZR_ASSERT(start_pos != NULL);
    ZR_ASSERT(end_pos != NULL);
    int32_t start = -1;
    int32_t end = -1;
    int32_t count = 0;
    for (int32_t offset = 0; offset < str_len && count < char_pos; offset = end + 1) {
        start = offset;
        end = offset + char_len(offset) - 1;
        ++count;
    }
    *start_pos = start;
    *end_pos = end;
    if (char_cnt != nullptr) *char_cnt = count;
}

}  // namespace zrstr_internal
