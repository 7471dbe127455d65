/*
 * The VN8VN3 row: TCVN3, the Vietnamese VN3 set of TCVN 5712. Bytes below
 * 0x80 are ASCII, 0x80-0x9F have no character, the upper half holds the
 * lower-case letters with their tone marks and seven capitals without any.
 * Its code page is the generator's TCVN3 table; its string operations are
 * the ASCII row's.
 *
 * Case: upper case takes every lower-case letter to its capital without tone
 * mark, since the set has no toned capitals, and lower case only the seven
 * capitals back. For initial capitals every byte but ASCII white space
 * belongs to a word: each run of white space starts a word, whose first byte
 * is raised and the rest lowered.
 */
#include "zrstr/zrstr_charset.h"
#include "zrstr_single_byte_case.h"
#include "zrstr_single_byte_loops.h"

namespace zrstr_internal {

template struct single_byte_slots<tcvn3_codec>;
template int32_t single_byte_convert_case<kTcvn3Case>(int32_t, uint8_t*, int32_t);

}  // namespace zrstr_internal

// Also the UTF16 row's cell 10.
extern "C" int32_t zrstr_tcvn3_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    return zrstr_internal::single_byte_slots<zrstr_internal::tcvn3_codec>::from_ucs2(
        ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}
