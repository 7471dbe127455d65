/*
 * The slot operations of rows not built yet: each raises
 * ERROR_NOT_IMPLEMENTED with the slot's name as the raising function.
 */
#include "zrstr_unimplemented.h"

#include "common/gw_raise.h"
#include "common/zr_err_codes.h"

namespace zrstr_internal {
namespace {

// Every slot function below hands its own slot name to this one helper and does nothing else.
// Their parameters are unnamed and never read, so null pointers, zero lengths and valid text all
// end in the same error. Because the helper is noreturn, the functions that declare a result need
// no return statement.
[[noreturn]] void raise_(const char* slot) {
    // __FILE__ and __LINE__ expand here, not in the calling slot, so each error carries the same
    // position and only the slot argument tells them apart.
    gw_throw_err(__FILE__, __LINE__, slot, nullptr, 0, ERROR_NOT_IMPLEMENTED);
    assert_abort();  // not reached: a non-zero code always raises
}

}  // namespace

int32_t unimplemented_convert(int32_t, const uint8_t*, int32_t, int32_t, uint8_t*, int32_t,
                              int32_t*, int32_t*) {
    // The reported name is "convert_to", which differs from the function's own suffix.
    raise_("convert_to");
}
int32_t unimplemented_count_char(const uint8_t*, int32_t) { raise_("count_char"); }
int32_t unimplemented_count_byte(const uint8_t*, int32_t) { raise_("count_byte"); }
bool unimplemented_is_char_leading_byte(const uint8_t*, int32_t) {
    raise_("is_char_leading_byte");
}
int32_t unimplemented_get_char_leading_byte(const uint8_t*, int32_t) {
    raise_("get_char_leading_byte");
}
bool unimplemented_is_char_ending_byte(const uint8_t*, int32_t) { raise_("is_char_ending_byte"); }
int32_t unimplemented_get_char_ending_byte(const uint8_t*, int32_t, uint8_t) {
    raise_("get_char_ending_byte");
}
// The output pointers are never written, so a caller that catches the error still holds whatever
// its variables had before.
void unimplemented_locate_char(const uint8_t*, int32_t, int32_t, int32_t*, int32_t*, int32_t*) {
    raise_("locate_char");
}
int32_t unimplemented_to_ucs2(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                              uint8_t) {
    raise_("to_ucs2");
}
int32_t unimplemented_from_ucs2(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                                uint8_t) {
    raise_("from_ucs2");
}
int32_t unimplemented_to_ucs4(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                              uint8_t) {
    raise_("to_ucs4");
}
int32_t unimplemented_from_ucs4(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*, int32_t*,
                                uint8_t) {
    raise_("from_ucs4");
}
// Raises directly instead of choosing a UCS-2 or UCS-4 operation by unit size, so the error names
// to_unicode itself.
int32_t unimplemented_to_unicode(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t*,
                                 int32_t*) {
    raise_("to_unicode");
}
int32_t unimplemented_from_unicode(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t,
                                   int32_t*, int32_t*) {
    raise_("from_unicode");
}
void unimplemented_get_byte_pos_with_disp_size(const uint8_t*, int32_t, int32_t, int32_t*,
                                               int32_t*, uint8_t*) {
    raise_("get_byte_pos_with_disp_size");
}
// The text is writable but stays unchanged, as the raise comes first.
int32_t unimplemented_convert_case(int32_t, uint8_t*, int32_t) { raise_("convert_case"); }
int32_t unimplemented_get_first_trailing_space(const uint8_t*, int32_t) {
    raise_("get_first_trailing_space");
}
bool unimplemented_isspace(const uint8_t*, int32_t) { raise_("isspace"); }

}  // namespace zrstr_internal
