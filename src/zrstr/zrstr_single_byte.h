/*
 * The single-byte rows as the table (zrstr_table.cpp) sees them: the slot
 * functions each row's source file provides, declared here and defined in
 * zrstr_single_byte_loops.h and zrstr_single_byte_case.h.
 *
 * Every single-byte row converts through one codec: a byte decodes to one
 * UCS-2 unit or to none, a unit encodes to one byte or to none. The
 * conversion slots of single_byte_slots<Codec> are the same loops in every
 * row over that codec; a row's source file defines its codec and
 * instantiates the class (and single_byte_convert_case for its case rule),
 * so the table takes their addresses without seeing the loops.
 *
 * The one-byte string operations (counting, locating, display cut, white
 * space, trailing blanks) are the ASCII row's in every row but TIS-620,
 * whose 0x0E units take two bytes, and US8ICL, which has none.
 */
#pragma once

#include <cstdint>

#include "tables/zrstr_sbcs_tables.h"
#include "zrstr/zrstr_charset.h"

namespace zrstr_internal {

template <class Codec>
struct single_byte_slots {
    // Cell 0: characters of ASCII kept, every other one "?" with ZRSTR_CONV_REPLACED.
    static int32_t to_ascii(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                            uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len);
    // Slots 39-44 (zrstr_charset.h). A byte without a character decodes to "?", a unit
    // or value without a byte encodes to the codec's replacement byte, both with
    // ZRSTR_CONV_REPLACED; from_ucs4 encodes no value above U+FFFF.
    static int32_t to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian);
    static int32_t from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str, int32_t str_len,
                             int32_t* read_len, int32_t* write_len, uint8_t big_endian);
    static int32_t to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian);
    static int32_t from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str, int32_t str_len,
                             int32_t* read_len, int32_t* write_len, uint8_t big_endian);
    static int32_t to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t unit_size, int32_t* read_len, int32_t* write_len);
    static int32_t from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str, int32_t str_len,
                                int32_t unit_size, int32_t* read_len, int32_t* write_len);
};

// Slot 46 over a case rule (zrstr_sbcs_tables.h): modes 1 and 2 map every byte,
// mode 3 raises the first byte of each run of word bytes and lowers the rest,
// mode 4 drops ASCII white space, raises the rest and stores a NUL behind it.
template <const case_tables& Rule>
int32_t single_byte_convert_case(int32_t mode, uint8_t* str, int32_t len);

// The codecs (zrstr_single_byte_loops.h): the table rows decode and encode
// through their generated code page; the others are defined in their rows'
// source files.
template <const code_page_tables& Tables>
struct code_page_codec;

using mswin1252_codec = code_page_codec<kMswin1252CodePage>;
using mswin1251_codec = code_page_codec<kMswin1251CodePage>;
using iso8859p2_codec = code_page_codec<kIso8859p2CodePage>;
using iso8859p9_codec = code_page_codec<kIso8859p9CodePage>;
using iso8859p15_codec = code_page_codec<kIso8859p15CodePage>;
using koi8r_codec = code_page_codec<kKoi8rCodePage>;
using iso8859p5_codec = code_page_codec<kIso8859p5CodePage>;
using msdos866_codec = code_page_codec<kMsdos866CodePage>;
using mswin1253_codec = code_page_codec<kMswin1253CodePage>;
using iso8859p7_codec = code_page_codec<kIso8859p7CodePage>;
using mswin1256_codec = code_page_codec<kMswin1256CodePage>;
using iso8859p6_codec = code_page_codec<kIso8859p6CodePage>;
using tcvn3_codec = code_page_codec<kTcvn3CodePage>;
struct iso8859p1_codec;
struct tis620_codec;
struct us8icl_codec;

// TIS-620's string operations (zrstr_tis620.cpp): a byte 0x0E and the byte
// after it form one character of two bytes.
int32_t tis620_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t tis620_count_byte(const uint8_t* str, int32_t char_cnt);
bool tis620_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t tis620_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool tis620_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t tis620_get_char_ending_byte(const uint8_t* str, int32_t byte_offset, uint8_t backward);
void tis620_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos, int32_t* start_pos,
                        int32_t* end_pos, int32_t* char_cnt);
void tis620_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len, int32_t disp_size,
                                        int32_t* byte_pos, int32_t* disp_len, uint8_t* cut);
int32_t tis620_convert_case(int32_t mode, uint8_t* str, int32_t len);

}  // namespace zrstr_internal

// US8ICL has no string operations but locate_char: these slots raise
// ERROR_NOT_IMPLEMENTED through gw_throw_err under their own names
// (zrstr_us8icl.cpp).
extern "C" {
int32_t zrstr_us8icl_count_char(const uint8_t* str, int32_t byte_cnt);
int32_t zrstr_us8icl_count_byte(const uint8_t* str, int32_t char_cnt);
bool zrstr_us8icl_is_char_leading_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_us8icl_get_char_leading_byte(const uint8_t* str, int32_t byte_offset);
bool zrstr_us8icl_is_char_ending_byte(const uint8_t* str, int32_t byte_offset);
int32_t zrstr_us8icl_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                          uint8_t backward);
void zrstr_us8icl_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len,
                                              int32_t disp_size, int32_t* byte_pos,
                                              int32_t* disp_len, uint8_t* cut);
int32_t zrstr_us8icl_convert_case(int32_t mode, uint8_t* str, int32_t len);
int32_t zrstr_us8icl_get_first_trailing_space(const uint8_t* str, int32_t len);
bool zrstr_us8icl_isspace(const uint8_t* str, int32_t byte_offset);
}
