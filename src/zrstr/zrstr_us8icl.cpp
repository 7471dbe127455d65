/*
 * The US8ICL row: an EBCDIC set, code page 500 cut down to 7-bit ASCII. It
 * converts through two generated tables (tools/gen_zrstr_sbcs.py): EBCDIC
 * byte to ASCII byte, "?" for a byte without an ASCII character, and unit
 * 0x00-0xFF to EBCDIC byte, 0x6F (the EBCDIC "?") for a unit without one.
 * Both tables hold "?" for the characters they lack, so a real "?" sets
 * ZRSTR_CONV_REPLACED in either direction.
 *
 * The row has no string operations but locate_char (the ASCII row's): the
 * other ten raise ERROR_NOT_IMPLEMENTED under their own names.
 */
#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_single_byte_loops.h"

namespace zrstr_internal {

struct us8icl_codec {
    static constexpr uint8_t kReplacementByte = 0x6F;
    static constexpr bool kAsciiKept = false;  // an EBCDIC code page

    static uint32_t decode(uint8_t byte) {
        const uint8_t ascii = kUs8iclDecode[byte];
        return ascii == kReplacement ? kNoUnit : ascii;
    }

    static int32_t encode(uint32_t unit) {
        if (unit > 0xFF)
            return kNoByte;
        const uint8_t byte = kUs8iclEncode[unit];
        return byte == kReplacementByte ? kNoByte : byte;
    }
};

template struct single_byte_slots<us8icl_codec>;

}  // namespace zrstr_internal

namespace {

[[noreturn]] void raise_not_implemented_(const char* function) {
    gw_throw_err(__FILE__, __LINE__, function, nullptr, 0, ERROR_NOT_IMPLEMENTED);
    assert_abort();  // not reached: a non-zero code always raises
}

}  // namespace

extern "C" {

int32_t zrstr_us8icl_count_char(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
int32_t zrstr_us8icl_count_byte(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
bool zrstr_us8icl_is_char_leading_byte(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
int32_t zrstr_us8icl_get_char_leading_byte(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
bool zrstr_us8icl_is_char_ending_byte(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
int32_t zrstr_us8icl_get_char_ending_byte(const uint8_t*, int32_t, uint8_t) {
    raise_not_implemented_(__func__);
}
void zrstr_us8icl_get_byte_pos_with_disp_size(const uint8_t*, int32_t, int32_t, int32_t*, int32_t*,
                                              uint8_t*) {
    raise_not_implemented_(__func__);
}
int32_t zrstr_us8icl_convert_case(int32_t, uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
int32_t zrstr_us8icl_get_first_trailing_space(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}
bool zrstr_us8icl_isspace(const uint8_t*, int32_t) {
    raise_not_implemented_(__func__);
}

}  // extern "C"
