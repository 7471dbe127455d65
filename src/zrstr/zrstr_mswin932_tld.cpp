/*
 * The decoders of JA16SJISTILDE (id 7): the JA16SJIS row's decoders with
 * 0x8160 decoded to U+FF5E. Every other slot of the row is JA16SJIS's
 * (zrstr_table.cpp), whose encoder writes U+FF5E back as 0x8160.
 */
#include "zrstr/zrstr_japanese.h"
#include "zrstr_japanese_loops.h"
#include "zrstr_shift_jis_steps.h"

using namespace zrstr_internal;

namespace {

using conv = japanese_conversions<mswin932_codec<true>>;

}  // namespace

extern "C" int32_t zrstr_mswin932_tld_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                              int32_t ucs2_len, int32_t* read_len,
                                              int32_t* write_len, uint8_t big_endian) {
    return conv::to_ucs2(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin932_tld_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                              int32_t ucs4_len, int32_t* read_len,
                                              int32_t* write_len, uint8_t big_endian) {
    return conv::to_ucs4(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_mswin932_tld_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                                 int32_t buf_len, int32_t unit_size,
                                                 int32_t* read_len, int32_t* write_len) {
    return conv::to_unicode(str, str_len, buf, buf_len, unit_size, read_len, write_len);
}
