/*
 * The character-set table of zrstr: one row per character set the system
 * knows, indexed by the charset id 0 to 31 (32 = none), the lookups by name,
 * the identity copy and the two generic converters that fill most conversion
 * cells.
 *
 * A row carries the set's names, its Oracle name and id, and 49 slots: cell k
 * of `convert_to` (k = 0..31) converts text of this set into set k, and 17
 * string operations follow. Every slot is a pure function over caller
 * buffers: nothing allocates, locks or writes global state, so any thread may
 * call any slot at any time. The table itself is constant.
 *
 * Conventions of every slot:
 *   - Lengths and offsets are signed 32-bit byte counts, also for UCS-2 and
 *     UCS-4 buffers; UCS-2 and UCS-4 units are big-endian when big_endian != 0,
 *     else little-endian.
 *   - Conversions return ZRSTR_CONV_PARTIAL when the input was not wholly
 *     converted (the output is full, or the input ends inside a character) and
 *     ZRSTR_CONV_REPLACED when a character had no mapping or was ill-formed
 *     and was written as "?" (U+003F in UCS-2/UCS-4 output). read_len (may be
 *     NULL) receives the input bytes consumed, write_len the bytes written; a
 *     caller continues from read_len with a fresh output buffer.
 *   - Null buffers and negative counts are caller errors and fail assertions;
 *     malformed text never is.
 *   - A slot of a row whose set is not built yet raises ERROR_NOT_IMPLEMENTED
 *     through gw_throw_err, named after the slot.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZRSTR_CONV_PARTIAL = 1,
    ZRSTR_CONV_REPLACED = 2,
};

enum {
    ZRSTR_CHARSET_COUNT = 32, /* rows; also the id meaning "no character set" */
    ZRSTR_CONVERT_SLOTS = 32,
    ZRSTR_SLOT_COUNT = 49,
    ZRSTR_NAME_SIZE = 17,
    ZRSTR_ORA_NAME_SIZE = 18,
    ZRSTR_UCS2_BUF_SIZE_MAX = 32000, /* bytes of the generic converters' pass buffer */
};

/* Charset ids of the rows (the row's index in zrstr_charsets). */
enum zrstr_charset_id {
    ZRSTR_CS_ASCII = 0,
    ZRSTR_CS_EUCKR = 1,
    ZRSTR_CS_MSWIN949 = 2,
    ZRSTR_CS_UTF8 = 3,
    ZRSTR_CS_UTF16 = 4,
    ZRSTR_CS_SJIS = 5,
    ZRSTR_CS_JA16SJIS = 6,
    ZRSTR_CS_JA16SJISTILDE = 7,
    ZRSTR_CS_JA16EUC = 8,
    ZRSTR_CS_JA16EUCTILDE = 9,
    ZRSTR_CS_VN8VN3 = 10,
    ZRSTR_CS_GBK = 11,
    ZRSTR_CS_WE8MSWIN1252 = 12,
    ZRSTR_CS_ZHT16HKSCS = 13,
    ZRSTR_CS_CL8MSWIN1251 = 14,
    ZRSTR_CS_WE8ISO8859P1 = 15,
    ZRSTR_CS_EE8ISO8859P2 = 16,
    ZRSTR_CS_WE8ISO8859P9 = 17,
    ZRSTR_CS_WE8ISO8859P15 = 18,
    ZRSTR_CS_CL8KOI8R = 19,
    ZRSTR_CS_CL8ISO8859P5 = 20,
    ZRSTR_CS_RU8PC866 = 21,
    ZRSTR_CS_TH8TISASCII = 22,
    ZRSTR_CS_EL8MSWIN1253 = 23,
    ZRSTR_CS_EL8ISO8859P7 = 24,
    ZRSTR_CS_AR8MSWIN1256 = 25,
    ZRSTR_CS_AR8ISO8859P6 = 26,
    ZRSTR_CS_SJISTILDE = 27,
    ZRSTR_CS_ZHT16BIG5 = 28,
    ZRSTR_CS_ZHT16MSWIN950 = 29,
    ZRSTR_CS_ISO2022KR = 30,
    ZRSTR_CS_US8ICL = 31,
    ZRSTR_CS_NONE = 32,
};

/* Slots 0-31: converts str (set src_cs, this row) into set dst_cs. */
typedef int32_t (*zrstr_convert_fn)(int32_t src_cs, const uint8_t* str, int32_t str_len,
                                    int32_t dst_cs, uint8_t* buf, int32_t buf_len,
                                    int32_t* read_len, int32_t* write_len);
/* Slots 39-42: to_ucs2/to_ucs4 (in = text, out = units) and from_ucs2/from_ucs4
 * (in = units, out = text). */
typedef int32_t (*zrstr_unicode_fn)(const uint8_t* in, int32_t in_len, uint8_t* out,
                                    int32_t out_len, int32_t* read_len, int32_t* write_len,
                                    uint8_t big_endian);
/* Slots 43-44: slot 39/40 when unit_size is 2, else 41/42, little-endian. */
typedef int32_t (*zrstr_unicode_sized_fn)(const uint8_t* in, int32_t in_len, uint8_t* out,
                                          int32_t out_len, int32_t unit_size,
                                          int32_t* read_len, int32_t* write_len);

typedef struct zrstr_charset {
    char name[ZRSTR_NAME_SIZE];          /* matched by the lookup by name */
    char iana_name[ZRSTR_NAME_SIZE];     /* alias, matched by the lookup by alias */
    char ora_name[ZRSTR_ORA_NAME_SIZE];  /* Oracle name; also matched by name; may be empty */
    int32_t ora_id;                      /* Oracle character-set id */
    int32_t max_char_len;                /* bytes of the longest character */
    int32_t attr1, attr2, attr3;         /* per-row attributes; nothing reads them */

    zrstr_convert_fn convert_to[ZRSTR_CONVERT_SLOTS];

    /* 32: characters that begin in the first byte_cnt bytes. */
    int32_t (*count_char)(const uint8_t* str, int32_t byte_cnt);
    /* 33: bytes taken by the first char_cnt characters. */
    int32_t (*count_byte)(const uint8_t* str, int32_t char_cnt);
    /* 34: whether the byte at byte_offset can begin a character. */
    bool (*is_char_leading_byte)(const uint8_t* str, int32_t byte_offset);
    /* 35: offset of the first byte of the character holding byte_offset. */
    int32_t (*get_char_leading_byte)(const uint8_t* str, int32_t byte_offset);
    /* 36: whether byte_offset is the last byte of its character. */
    bool (*is_char_ending_byte)(const uint8_t* str, int32_t byte_offset);
    /* 37: backward = 0: last byte of the character holding byte_offset;
     * else byte_offset when it ends its character, otherwise the last byte
     * of the previous character (-1 when there is none). */
    int32_t (*get_char_ending_byte)(const uint8_t* str, int32_t byte_offset, uint8_t backward);
    /* 38: byte range [start_pos, end_pos] of character number char_pos
     * (from 1), char_cnt = char_pos; with fewer characters, the last one and
     * their number; char_pos 0 or an empty text: -1, -1 and 0. So end_pos + 1
     * is the byte length of the first char_pos characters. char_cnt may be NULL. */
    void (*locate_char)(const uint8_t* str, int32_t str_len, int32_t char_pos,
                        int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt);
    zrstr_unicode_fn to_ucs2;        /* 39 */
    zrstr_unicode_fn from_ucs2;      /* 40 */
    zrstr_unicode_fn to_ucs4;        /* 41 */
    zrstr_unicode_fn from_ucs4;      /* 42 */
    zrstr_unicode_sized_fn to_unicode;    /* 43 */
    zrstr_unicode_sized_fn from_unicode;  /* 44 */
    /* 45: byte_pos = bytes of str that fit into disp_size display columns,
     * disp_len = their columns, cut = 1 when the text was cut at the limit. */
    void (*get_byte_pos_with_disp_size)(const uint8_t* str, int32_t str_len, int32_t disp_size,
                                        int32_t* byte_pos, int32_t* disp_len, uint8_t* cut);
    /* 46: in place; mode 1 lower, 2 upper, 3 initial capitals (length kept,
     * result 0), 4 upper case with white space removed: a NUL is stored behind
     * the text (str must hold len + 1 bytes) and the new length returned. Any
     * other mode fails an assertion. */
    int32_t (*convert_case)(int32_t mode, uint8_t* str, int32_t len);
    /* 47: index of the first byte of the trailing run of blanks; -1 when the
     * text does not end in a blank. */
    int32_t (*get_first_trailing_space)(const uint8_t* str, int32_t len);
    /* 48: whether the character at byte_offset is white space. */
    bool (*isspace)(const uint8_t* str, int32_t byte_offset);
} zrstr_charset_t;

/* The 32 rows, indexed by charset id. Constant. */
extern const zrstr_charset_t zrstr_charsets[ZRSTR_CHARSET_COUNT];

/* The first row (in id order) whose name, or else whose Oracle name, equals
 * the first min(len, 17) bytes of name up to a NUL, ignoring ASCII case; 32
 * when none does. A negative len, a NULL name and an empty name find none. */
int32_t zrstr_get_charset_id(const char* name, int32_t len);
/* The same over the aliases (iana_name) alone. */
int32_t zrstr_get_charset_id_by_alias(const char* name, int32_t len);

/* Identity conversion: copies n = min(str_len, buf_len) bytes regardless of
 * character boundaries; read_len = write_len = n; ZRSTR_CONV_PARTIAL when
 * n < str_len. */
int32_t zrstr_copy(const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                   int32_t* read_len, int32_t* write_len);
/* zrstr_copy in the shape of a conversion cell. */
int32_t zrstr_copy_cell(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                        uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len);

/* Generic conversion cells: decode with the source row's to_ucs2 (to_ucs4),
 * big-endian, into a stack buffer of ZRSTR_UCS2_BUF_SIZE_MAX bytes, encode
 * with the target row's from_ucs2 (from_ucs4), pass after pass. When the
 * output fills, read_len is found by decoding the source again with its
 * output capped at the units the target consumed, so read_len always ends
 * behind the last source character whose whole encoding was written, and
 * write_len counts exactly that encoding. ZRSTR_CONV_PARTIAL when the output
 * is full or the input ends inside a character. */
int32_t zrstr_convert_via_ucs2(int32_t src_cs, const uint8_t* str, int32_t str_len,
                               int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                               int32_t* write_len);
int32_t zrstr_convert_via_ucs4(int32_t src_cs, const uint8_t* str, int32_t str_len,
                               int32_t dst_cs, uint8_t* buf, int32_t buf_len, int32_t* read_len,
                               int32_t* write_len);

/* The UCS-2 encoders of single-byte and multi-byte sets that the UTF16 row's
 * cells call directly (with big_endian = 1): each whole 16-bit unit becomes
 * the set's byte, or "?" with ZRSTR_CONV_REPLACED when it has none, while the
 * output has room; ZRSTR_CONV_PARTIAL when not every byte of ucs2 was read. */
int32_t zrstr_mswin1251_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                  int32_t str_len, int32_t* read_len, int32_t* write_len,
                                  uint8_t big_endian);
int32_t zrstr_mswin1252_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                  int32_t str_len, int32_t* read_len, int32_t* write_len,
                                  uint8_t big_endian);
int32_t zrstr_tcvn3_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                              int32_t str_len, int32_t* read_len, int32_t* write_len,
                              uint8_t big_endian);

#ifdef __cplusplus
}
#endif
