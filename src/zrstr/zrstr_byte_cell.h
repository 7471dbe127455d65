/*
 * The loop that the conversion cells between two byte texts share (a row
 * into UTF8 or ASCII, UTF8 into a row, a row into a row that holds its
 * characters at the same bytes): the cell gives the step that converts the
 * character at the read position, and the loop takes steps while input and
 * output remain, then reports what was read and written (finish).
 *
 * A step takes whole characters or none. It returns false, the position
 * unmoved, for a character the input ends inside or the output has no room
 * for; the cell then ends with ZRSTR_CONV_PARTIAL, and read_len and
 * write_len describe the same whole characters.
 *
 * The steps are lambdas marked always_inline: called once a character, they
 * must be part of the loop (GCC leaves a lambda passed to a template out of
 * line otherwise, and the position then goes through memory).
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_units.h"

namespace zrstr_internal {

// Where a cell stands: the bytes read and written, and the flags so far.
struct cell_position {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;

    // Writes one "?" into buf for the len bytes at the read position, which
    // hold no character of the target.
    void replace(uint8_t* buf, int32_t len) {
        buf[written++] = kReplacement;
        flags |= ZRSTR_CONV_REPLACED;
        read += len;
    }
};

// Runs the cell whose step is step(cell_position&) -> bool over str into buf.
template <class Step>
[[gnu::always_inline]] inline int32_t run_byte_cell(const uint8_t* str, int32_t str_len,
                                                    uint8_t* buf, int32_t buf_len,
                                                    int32_t* read_len, int32_t* write_len,
                                                    Step step) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    cell_position at;
    while (at.read < str_len && at.written < buf_len && step(at)) {
    }
    return finish(at.flags, at.read, str_len, at.written, read_len, write_len);
}

}  // namespace zrstr_internal
