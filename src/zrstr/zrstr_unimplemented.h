/*
 * Slot operations of the rows whose character sets are not built yet. Each
 * raises ERROR_NOT_IMPLEMENTED through gw_throw_err, named after its slot, so
 * a caller meets a catchable error rather than wrong text.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

namespace zrstr_internal {

// Declares one raising function per slot, with the same parameter lists and result types as the
// working rows' operations, so either kind can be called through the same function pointer type.
// None of them returns normally: code after a call runs only if the error is caught.
int32_t unimplemented_convert(int32_t, const uint8_t*, int32_t, int32_t, uint8_t*, int32_t,
                              int32_t*, int32_t*);
int32_t unimplemented_count_char(const uint8_t*, int32_t);
int32_t unimplemented_count_byte(const uint8_t*, int32_t);
// No false comes back for an unsupported set, so a caller can't mistake the gap for a real answer.
bool unimplemented_is_char_leading_byte(const uint8_t*, int32_t);
int32_t unimplemented_get_char_leading_byte(const uint8_t*, int32_t);
bool unimplemented_is_char_ending_byte(const uint8_t*, int32_t);
int32_t unimplemented_get_char_ending_byte(const uint8_t*, int32_t, uint8_t);
void unimplemented_locate_char(const uint8_t*, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
// The four UCS-2 and UCS-4 operations share one signature, so the compiler can't catch two of them
// being swapped; the slot name in the error would show it.
int32_t unimplemented_to_ucs2(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                              uint8_t);
int32_t unimplemented_from_ucs2(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                                uint8_t);
int32_t unimplemented_to_ucs4(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                              uint8_t);
int32_t unimplemented_from_ucs4(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                                uint8_t);
// The int32_t after the two buffers and their lengths is the unit size, 2 for UCS-2 in the working
// rows; here both sizes raise.
int32_t unimplemented_to_unicode(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t*,
                                 int32_t*);
int32_t unimplemented_from_unicode(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t,
                                   int32_t*, int32_t*);
void unimplemented_get_byte_pos_with_disp_size(const uint8_t*, int32_t, int32_t, int32_t*,
                                               int32_t*, uint8_t*);
int32_t unimplemented_convert_case(int32_t, uint8_t*, int32_t);
int32_t unimplemented_get_first_trailing_space(const uint8_t*, int32_t);
bool unimplemented_isspace(const uint8_t*, int32_t);

}  // namespace zrstr_internal
