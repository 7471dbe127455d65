/*
 * The pass loop of the generic conversion cells (zrstr_convert.cpp) with the
 * source's decoder and the target's encoder given directly: the cells pass
 * their rows' to_ucs2/from_ucs2 or to_ucs4/from_ucs4, and a test can pass the
 * operations of a row that the table does not hold.
 */
#pragma once

#include <cstdint>

#include "zrstr/zrstr_charset.h"

namespace zrstr_internal {

// The contract of zrstr_convert_via_ucs2 (zrstr_charset.h); decode and encode
// are called with big-endian units.
int32_t convert_through_units(zrstr_unicode_fn decode, zrstr_unicode_fn encode,
                              const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t* read_len, int32_t* write_len);

}  // namespace zrstr_internal
