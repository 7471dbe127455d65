/*
 * The twelve code-page rows: ISO 8859 parts 2, 5, 6, 7, 9 and 15, Windows
 * code pages 1251, 1252, 1253 and 1256, KOI8-R and DOS code page 866. They
 * differ only in their generated tables (tools/gen_zrstr_sbcs.py): the
 * code page, decoded and encoded through code_page_codec, and the case rule.
 *
 * The UCS-2 encoders of CP1251 and CP1252 are also exported under their C
 * names, which the UTF16 row's cells 12 and 14 call.
 */
#include "zrstr/zrstr_charset.h"
#include "zrstr_single_byte_case.h"
#include "zrstr_single_byte_loops.h"

namespace zrstr_internal {

template struct single_byte_slots<mswin1252_codec>;
template struct single_byte_slots<mswin1251_codec>;
template struct single_byte_slots<iso8859p2_codec>;
template struct single_byte_slots<iso8859p9_codec>;
template struct single_byte_slots<iso8859p15_codec>;
template struct single_byte_slots<koi8r_codec>;
template struct single_byte_slots<iso8859p5_codec>;
template struct single_byte_slots<msdos866_codec>;
template struct single_byte_slots<mswin1253_codec>;
template struct single_byte_slots<iso8859p7_codec>;
template struct single_byte_slots<mswin1256_codec>;
template struct single_byte_slots<iso8859p6_codec>;

template int32_t single_byte_convert_case<kMswin1252Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kMswin1251Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kIso8859p2Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kIso8859p9Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kIso8859p15Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kKoi8rCase>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kIso8859p5Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kMsdos866Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kMswin1253Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kIso8859p7Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kMswin1256Case>(int32_t, uint8_t*, int32_t);
template int32_t single_byte_convert_case<kIso8859p6Case>(int32_t, uint8_t*, int32_t);

}  // namespace zrstr_internal

using namespace zrstr_internal;

extern "C" int32_t zrstr_mswin1251_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                             int32_t str_len, int32_t* read_len, int32_t* write_len,
                                             uint8_t big_endian) {
    return single_byte_slots<mswin1251_codec>::from_ucs2(ucs2, ucs2_len, str, str_len, read_len,
                                                         write_len, big_endian);
}

extern "C" int32_t zrstr_mswin1252_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                             int32_t str_len, int32_t* read_len, int32_t* write_len,
                                             uint8_t big_endian) {
    return single_byte_slots<mswin1252_codec>::from_ucs2(ucs2, ucs2_len, str, str_len, read_len,
                                                         write_len, big_endian);
}
