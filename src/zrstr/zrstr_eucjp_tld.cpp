/*
 * The decoders of JA16EUCTILDE (id 9): the JA16EUC row's decoders with
 * 0xA1C1 decoded to U+FF5E instead of U+301C. Every other slot of the row is
 * JA16EUC's (zrstr_table.cpp): U+FF5E encodes by JIS X 0212 to 0x8FA2B7, so
 * 0xA1C1 taken through UCS-2 and back comes back as 0x8FA2B7.
 */
#include "zrstr/zrstr_japanese.h"
#include "zrstr_eucjp_steps.h"
#include "zrstr_japanese_loops.h"

using namespace zrstr_internal;

namespace {

using conv = japanese_conversions<eucjp_codec<true>>;

}  // namespace

extern "C" int32_t zrstr_eucjp_tld_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                           int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                           uint8_t big_endian) {
    return conv::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_eucjp_tld_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                           int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                           uint8_t big_endian) {
    return conv::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_eucjp_tld_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                              int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                              int32_t* write_len) {
    return conv::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}
