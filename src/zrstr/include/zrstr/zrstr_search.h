/*
 * Pattern search over byte strings and UCS-2 text, the display-width cut of
 * UCS-2 text and a hex dump.
 *
 * Searches count matches that start at a multiple of unit_size; the k-th
 * counted match with occ_start <= k < occ_start + occ_cnt is stored as
 * positions[k - occ_start] = its start / unit_size, and the scan stops after
 * occurrence occ_start + occ_cnt - 1. count receives the number of matches
 * counted. Positions that received no occurrence are set to -1 and the result
 * is then -1; it is 0 when every requested occurrence was found, and also
 * when none was requested (occ_cnt <= 0: positions is not touched).
 *
 * Forward scans start at byte pos * unit_size. Backward scans match the
 * pattern from its last byte, starting at byte
 * min(src_len - 1, src_len - pos * unit_size - 1 + ptn_len - 1), towards the
 * start of the text. After a counted match the scan goes on through the
 * failure link (overlap != 0) or behind the match; a match at an unaligned
 * offset is not counted and consumes nothing.
 *
 * Stack: the failure table takes 4 * ZRSTR_UCS2_BUF_SIZE_MAX bytes.
 */
#pragma once

#include "zrstr/zrstr_charset.h"

#ifdef __cplusplus
extern "C" {
#endif

/* KMP search. Asserts src and ptn non-NULL, pos >= 0, occ_start >= 1 and
 * ptn_len <= ZRSTR_UCS2_BUF_SIZE_MAX. count and positions may be NULL. */
int32_t zrstr_search(const uint8_t* src, int32_t src_len, const uint8_t* ptn, int32_t ptn_len,
                     int32_t unit_size, uint8_t forward, int32_t pos, int32_t occ_start,
                     int32_t occ_cnt, uint8_t overlap, int32_t* count, int32_t* positions);

/* The optimised KMP failure table of ptn: writes next[0..ptn_len - 1] and
 * nothing else. Forward: next[0] = -1, next[j] = the longest proper border k
 * of the first j bytes, replaced by next[k] when byte j equals byte k.
 * Backward: the same over the reversed pattern, stored mirrored (entry
 * ptn_len - 1 - j holds ptn_len - 1 - v). */
void zrstr_kmp_build_next(const uint8_t* ptn, int32_t ptn_len, uint8_t forward, int32_t* next);

/* Where the scan starts: forward src_start = pos * unit_size, ptn_start = 0;
 * backward src_start as above, ptn_start = ptn_len - 1. */
void zrstr_search_window(const uint8_t* src, int32_t src_len, const uint8_t* ptn,
                         int32_t ptn_len, int32_t unit_size, uint8_t forward, int32_t pos,
                         int32_t* src_start, int32_t* ptn_start);

/* The scan of zrstr_search with a table from zrstr_kmp_build_next (ptn_len
 * entries); ptn_start is not used. */
int32_t zrstr_kmp_search(const uint8_t* src, int32_t src_len, const uint8_t* ptn,
                         int32_t ptn_len, int32_t unit_size, uint8_t forward, int32_t src_start,
                         int32_t ptn_start, int32_t occ_start, int32_t occ_cnt, uint8_t overlap,
                         const int32_t* next, int32_t* count, int32_t* positions);

/* Search of big-endian UCS-2 text in which an unescaped "_" (U+005F or
 * U+FF3F) of the pattern matches any one unit and the escape unit esc (when
 * esc != NULL and esc_len > 0) makes the unit behind it literal. Text and
 * pattern are compared in whole 2-byte units, and pos and the positions count
 * those units, so unit_size must be 2 (asserted): unlike the byte search, no
 * other unit size has a meaning here. Candidates start one unit apart,
 * forward at unit pos, backward at unit src_len / 2 - 1 - pos going down.
 * partial (may be NULL) receives the pattern bytes matched by the last
 * candidate that reached the end of the text, else 0. Raises
 * ERROR_INVALID_USE_OF_ESCCHAR when the escape unit is itself "_", or when an
 * escape unit that ends the pattern is reached. */
int32_t zrstr_naive_search_with_wc(const uint8_t* src, int32_t src_len, const uint8_t* ptn,
                                   int32_t ptn_len, const uint8_t* esc, int32_t esc_len,
                                   int32_t unit_size, uint8_t forward, int32_t pos,
                                   int32_t occ_start, int32_t occ_cnt, uint8_t overlap,
                                   int32_t* count, int32_t* positions, int32_t* partial);

/* The big-endian unit is U+005F or U+FF3F. */
bool zrstr_is_ucs2_underscore(const uint8_t* unit);

/* Display-width cut of big-endian UCS-2 text: an East Asian wide unit (the
 * wide ranges of the UTF-8 row) takes 2 columns, any other unit 1; a
 * surrogate pair is one character of 1 column and is never cut apart.
 * byte_pos = the bytes that fit into disp_size columns, disp_len = their
 * columns, cut = 1 when the limit was reached (also when the text ends
 * exactly at it). An odd last byte is never counted. */
void zrstr_ucs2_get_byte_pos_with_disp_size(const uint8_t* ucs2, int32_t len, int32_t disp_size,
                                            int32_t* byte_pos, int32_t* disp_len, uint8_t* cut);

/* Prints the bytes to standard output as "0x%02X ", a line feed before every
 * tenth byte, the first included. Nothing for len < 1. */
void zrstr_dump_hex(const uint8_t* bytes, int32_t len);

#ifdef __cplusplus
}
#endif
