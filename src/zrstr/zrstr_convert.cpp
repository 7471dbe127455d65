/*
 * The identity copy and the generic conversion cells.
 *
 * A generic conversion decodes the rest of the input with the source row's
 * to_ucs2 (to_ucs4), big-endian, into a stack buffer of
 * ZRSTR_UCS2_BUF_SIZE_MAX bytes and encodes that with the target row's
 * from_ucs2 (from_ucs4) into the rest of the output, pass after pass, so text
 * of any length converts in constant memory.
 *
 * When the target stops short of the pass's units (the output is full, or
 * it keeps back a unit that needs its partner), the source bytes consumed are
 * found by decoding the pass again with the output capped at the units the
 * target took: the decoder itself stops behind the last character whose
 * units fit. Counting characters instead would assume one unit per
 * character, which surrogate pairs, ill-formed bytes and composed characters
 * break, and text would be dropped or repeated at the boundary. When the cap
 * falls inside one character's units (a row that decodes one character into
 * a base letter and a combining mark), only the units before that character
 * are encoded again, so read_len and write_len always describe the same
 * whole characters. Flags come only from what was consumed. The
 * conversion then goes on with a small probe pass and ends when not even one
 * more character fits.
 *
 * A pass whose source goes on with a combining mark ends before its last
 * character (zrstr_generic_convert.h), so an encoder that composes a base
 * with the mark after it sees both in one pass.
 *
 * An input that ends inside a character leaves it unread and sets
 * ZRSTR_CONV_PARTIAL, like a full output: read_len says where to go on.
 */
#include <cstring>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_generic_convert.h"
#include "zrstr_units.h"

using namespace zrstr_internal;

namespace {

const zrstr_charset_t& row_(int32_t cs) {
    ZR_ASSERT(cs >= 0 && cs < ZRSTR_CHARSET_COUNT);
    return zrstr_charsets[cs];
}

// A row's decoder: text without state, so every pass starts afresh.
struct stateless_decoder {
    zrstr_unicode_fn decode_fn;
    int32_t decode(const uint8_t* str, int32_t str_len, uint8_t* units, int32_t units_len,
                   int32_t* read_len, int32_t* write_len) const {
        return decode_fn(str, str_len, units, units_len, read_len, write_len, 1);
    }
    void next_pass() const {}
};

}  // namespace

template <int UnitBytes>
int32_t zrstr_internal::convert_through_units(zrstr_unicode_fn decode, zrstr_unicode_fn encode,
                                              const uint8_t* str, int32_t str_len, uint8_t* buf,
                                              int32_t buf_len, int32_t* read_len,
                                              int32_t* write_len) {
    stateless_decoder decoder{decode};
    return convert_in_passes<UnitBytes>(decoder, encode, str, str_len, buf, buf_len, read_len,
                                        write_len);
}

template int32_t zrstr_internal::convert_through_units<2>(zrstr_unicode_fn, zrstr_unicode_fn,
                                                          const uint8_t*, int32_t, uint8_t*,
                                                          int32_t, int32_t*, int32_t*);
template int32_t zrstr_internal::convert_through_units<4>(zrstr_unicode_fn, zrstr_unicode_fn,
                                                          const uint8_t*, int32_t, uint8_t*,
                                                          int32_t, int32_t*, int32_t*);

extern "C" int32_t zrstr_copy(const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t* read_len, int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    int32_t n = str_len < buf_len ? str_len : buf_len;
    if (n < 0) n = 0;
    if (n > 0) std::memcpy(buf, str, static_cast<size_t>(n));
    return finish(0, n, str_len, n, read_len, write_len);
}

extern "C" int32_t zrstr_copy_cell(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                                   uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                   int32_t* write_len) {
    return zrstr_copy(str, str_len, buf, buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_convert_via_ucs2(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                          int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                          int32_t* read_len, int32_t* write_len) {
    return convert_through_units<2>(row_(src_cs).to_ucs2, row_(dst_cs).from_ucs2, str, str_len, buf,
                                    buf_len, read_len, write_len);
}

extern "C" int32_t zrstr_convert_via_ucs4(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                          int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                          int32_t* read_len, int32_t* write_len) {
    return convert_through_units<4>(row_(src_cs).to_ucs4, row_(dst_cs).from_ucs4, str, str_len, buf,
                                    buf_len, read_len, write_len);
}
