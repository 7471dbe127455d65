/*
 * The character-set table: 32 constant rows indexed by charset id.
 *
 * Each row is built at compile time (constinit) from its names and a cell
 * pattern: the own cell is the identity copy, cell 0 the row's converter into
 * ASCII, cell 4 its to_ucs2 into big-endian UTF-16, every other cell the
 * generic converter through UCS-2; the ASCII, UTF8, UTF16, Korean, Chinese,
 * Japanese, TIS-620 and US8ICL rows then set their exceptions. The single-byte rows take their
 * conversions from their codecs (zrstr_single_byte.h) and the ASCII row's
 * one-byte string operations.
 */
#include <cstddef>

#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_chinese.h"
#include "zrstr/zrstr_japanese.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr/zrstr_utf16.h"
#include "zrstr/zrstr_utf8.h"
#include "zrstr_single_byte.h"
#include "zrstr_units.h"

using namespace zrstr_internal;

namespace {

// Holds the constants that differ between rows; named_row_ copies them into the row. The table
// fills it with positional braces, so {"ASCII", "ASCII", "US7ASCII", 1, 1, 2, 1, 0} means ora_id
// 1, max_char_len 1, attr1 2, attr2 1, attr3 0. The five integers share one type, so two of them
// swapped would still compile.
struct row_names {
    // Differs in each of the 32 rows, unlike iana_name and ora_id.
    const char* name;
    // Not a unique key: SHIFT-JIS, CP932, EUC-JP and CP950 each stand in two rows, so a search by
    // this name has to settle which of the two rows wins.
    const char* iana_name;
    const char* ora_name;
    // Shared by some rows: SJIS and JA16SJIS both carry 832, and their two tilde rows both carry
    // 838. It is not the table index.
    int32_t ora_id;
    // Stated by hand and not derived from the slots: 1 for ASCII and the single-byte rows, 3 for
    // UTF8 and the two EUC-JP rows, 2 for the others.
    int32_t max_char_len;
    // Carried into the row unchanged; no builder here bases a decision on them.
    int32_t attr1, attr2, attr3;
};

// Copies a literal into a fixed array whose size N is deduced from the field, so the limit follows
// the struct if a field is resized. Text of N or more characters is cut to N - 1 without an error:
// "UTF8" into a field of 4 becomes "UTF". The text must not be null.
template <size_t N>
constexpr void copy_name_(char (&field)[N], const char* text) {
    // Clearing the whole field first gives the terminator and a tail of zeros, so the copy loop
    // below need not write a NUL itself.
    for (size_t i = 0; i < N; ++i) field[i] = '\0';
    // The bound i + 1 < N keeps the last element out of reach, so the field stays terminated even
    // when the text is cut. The bound is tested before text[i] is read.
    for (size_t i = 0; i + 1 < N && text[i] != '\0'; ++i) field[i] = text[i];
}

// First step of every builder: it fills in names and numbers and sets no function slot. The caller
// then has to assign cells and operations, and the compiler does not report a slot that was
// forgotten.
constexpr zrstr_charset_t named_row_(const row_names& n) {
    // Value-initialisation is what gives the slots a defined content before the builders assign
    // them; a slot that no builder sets keeps it.
    zrstr_charset_t row{};
    // The names are copied into arrays inside the row, so a row holds its own text and no pointer
    // to the literals.
    copy_name_(row.name, n.name);
    copy_name_(row.iana_name, n.iana_name);
    copy_name_(row.ora_name, n.ora_name);
    row.ora_id = n.ora_id;
    row.max_char_len = n.max_char_len;
    row.attr1 = n.attr1;
    row.attr2 = n.attr2;
    row.attr3 = n.attr3;
    return row;
}

// Fills all of convert_to by writing from the general to the special, with later writes winning. A
// builder must therefore call it before it sets its own exceptions, since a later call would wipe
// them. The value of own must be a valid index of convert_to.
constexpr void default_cells_(zrstr_charset_t& row, int32_t own, zrstr_convert_fn to_ascii,
                              zrstr_convert_fn to_utf16) {
    // Iterates by reference; a loop over copies would leave the row's cells untouched.
    for (zrstr_convert_fn& cell : row.convert_to) cell = zrstr_convert_via_ucs2;
    // Replaces the generic cell for a row converted to itself, so such text does not make the trip
    // through UCS-2.
    row.convert_to[own] = zrstr_copy_cell;
    row.convert_to[ZRSTR_CS_ASCII] = to_ascii;
    // Written last, so it also overrides the identity copy when own is UTF16. That is why
    // utf16_row_ passes zrstr_copy_cell here: any other argument would replace its own cell.
    row.convert_to[ZRSTR_CS_UTF16] = to_utf16;
}

// The string operations of one byte per character, the ASCII row's: slots
// 32-38, 45, 47 and 48 of every single-byte row but TIS-620 and US8ICL.
constexpr void one_byte_string_operations_(zrstr_charset_t& row) {
    // Only string operations are set here; the caller still has to supply the six Unicode slots
    // and convert_case. single_byte_row_ runs this for each codec, TIS-620 and US8ICL included,
    // and those two rows overwrite what does not suit them afterwards.
    row.count_char = zrstr_ascii_count_char;
    row.count_byte = zrstr_ascii_count_byte;
    row.is_char_leading_byte = zrstr_ascii_is_char_leading_byte;
    row.get_char_leading_byte = zrstr_ascii_get_char_leading_byte;
    row.is_char_ending_byte = zrstr_ascii_is_char_ending_byte;
    row.get_char_ending_byte = zrstr_ascii_get_char_ending_byte;
    // The one pointer of this group that the US8ICL row keeps.
    row.locate_char = zrstr_ascii_locate_char;
    row.get_byte_pos_with_disp_size = zrstr_ascii_get_byte_pos_with_disp_size;
    // The TIS-620 row keeps this slot and isspace, while it replaces the other eight.
    row.get_first_trailing_space = zrstr_ascii_get_first_trailing_space;
    row.isspace = zrstr_ascii_isspace;
}

// Does not use default_cells_, because its default is a copy instead of a conversion through
// UCS-2: ASCII text is already valid in the ASCII-based targets. Only the targets where that does
// not serve are replaced below.
constexpr zrstr_charset_t ascii_row_() {
    zrstr_charset_t row = named_row_({"ASCII", "ASCII", "US7ASCII", 1, 1, 2, 1, 0});
    // Also covers the row's own cell and the multi-byte targets, ISO2022-KR among them. A new
    // charset that does not hold ASCII at the same bytes needs an exception after this loop.
    for (zrstr_convert_fn& cell : row.convert_to) cell = zrstr_copy_cell;
    // UTF-16 takes two bytes for each character, so a copy would be wrong: 0x41 has to become 0x00
    // 0x41. The wrapper gives a to_ucs2 function the signature of a cell.
    row.convert_to[ZRSTR_CS_UTF16] = big_endian_ucs2_cell<zrstr_ascii_to_ucs2>;
    // US8ICL is the only single-byte target that does not receive the plain copy.
    row.convert_to[ZRSTR_CS_US8ICL] = zrstr_ascii_to_us8icl;
    one_byte_string_operations_(row);
    row.to_ucs2 = zrstr_ascii_to_ucs2;
    row.from_ucs2 = zrstr_ascii_from_ucs2;
    row.to_ucs4 = zrstr_ascii_to_ucs4;
    row.from_ucs4 = zrstr_ascii_from_ucs4;
    row.to_unicode = zrstr_ascii_to_unicode;
    row.from_unicode = zrstr_ascii_from_unicode;
    row.convert_case = zrstr_ascii_convert_case;
    return row;
}

// Starts from the generic cells and then replaces them for the targets that have a direct
// converter. The targets not named below, such as the single-byte sets, the three tilde rows and
// ISO2022-KR, stay with the conversion through UCS-2.
constexpr zrstr_charset_t utf8_row_() {
    zrstr_charset_t row = named_row_({"UTF8", "UTF-8", "UTF8", 871, 3, 2, 257, 2});
    // Characters beyond U+FFFF pass: into UTF16 as surrogate pairs, into
    // ZHT16HKSCS through UCS-4.
    default_cells_(row, ZRSTR_CS_UTF8, zrstr_utf8_to_ascii, zrstr_utf8_to_utf16_cell);
    // A UCS-2 unit holds 16 bits, so a character such as U+20000 needs the wider path.
    // zht16hkscs_row_ sets the same converter for the way back; change the two together or the
    // round trip loses such characters.
    row.convert_to[ZRSTR_CS_ZHT16HKSCS] = zrstr_convert_via_ucs4;
    row.count_char = zrstr_utf8_count_char;
    row.count_byte = zrstr_utf8_count_byte;
    row.is_char_leading_byte = zrstr_utf8_is_char_leading_byte;
    row.get_char_leading_byte = zrstr_utf8_get_char_leading_byte;
    row.is_char_ending_byte = zrstr_utf8_is_char_ending_byte;
    row.get_char_ending_byte = zrstr_utf8_get_char_ending_byte;
    row.locate_char = zrstr_utf8_locate_char;
    row.to_ucs2 = zrstr_utf8_to_ucs2;
    row.from_ucs2 = zrstr_utf8_from_ucs2;
    row.to_ucs4 = zrstr_utf8_to_ucs4;
    row.from_ucs4 = zrstr_utf8_from_ucs4;
    row.to_unicode = zrstr_utf8_to_unicode;
    row.from_unicode = zrstr_utf8_from_unicode;
    row.get_byte_pos_with_disp_size = zrstr_utf8_get_byte_pos_with_disp_size;
    row.convert_case = zrstr_utf8_convert_case;
    // The byte scan of the ASCII row works here because 0x20 never occurs inside a multi-byte
    // UTF-8 character, so cutting trailing blanks cannot split one.
    row.get_first_trailing_space = zrstr_ascii_get_first_trailing_space;
    row.isspace = zrstr_utf8_isspace;
    // The multi-byte rows' own cells from UTF8 (zrstr_utf8_cells.h).
    row.convert_to[ZRSTR_CS_EUCKR] = zrstr_euckr_from_utf8;
    row.convert_to[ZRSTR_CS_MSWIN949] = zrstr_mswin949_from_utf8;
    row.convert_to[ZRSTR_CS_SJIS] = zrstr_sjis_from_utf8;
    // The function prefixes follow the code page and not the charset name: JA16SJIS is served by
    // mswin932, GBK by mswin936. The tilde partner of JA16SJIS gets no cell of this kind.
    row.convert_to[ZRSTR_CS_JA16SJIS] = zrstr_mswin932_from_utf8;
    row.convert_to[ZRSTR_CS_JA16EUC] = zrstr_eucjp_from_utf8;
    row.convert_to[ZRSTR_CS_GBK] = zrstr_mswin936_from_utf8;
    row.convert_to[ZRSTR_CS_ZHT16BIG5] = zrstr_zht16big5_from_utf8;
    row.convert_to[ZRSTR_CS_ZHT16MSWIN950] = zrstr_zht16mswin950_from_utf8;
    return row;
}

// Its text is big-endian UCS-2 already: cells 0, 3, 10, 12, 13 and 14 are the target's
// UCS-2 encoder itself (UTF8's joins surrogate pairs).
constexpr zrstr_charset_t utf16_row_() {
    zrstr_charset_t row = named_row_({"UTF16", "UTF-16BE", "AL16UTF16", 2000, 2, 2, 256, 0});
    // Passes the copy as the last argument because default_cells_ writes the UTF16 cell after the
    // own cell, and here both are the same cell.
    default_cells_(row, ZRSTR_CS_UTF16, big_endian_ucs2_cell<zrstr_ascii_from_ucs2>,
                   zrstr_copy_cell);
    // From here to CL8MSWIN1251 the generic cell is replaced by a single encoding step: the source
    // already is what the first half of the generic route would produce. The targets not listed
    // keep the generic converter.
    row.convert_to[ZRSTR_CS_UTF8] = big_endian_ucs2_cell<zrstr_utf8_from_ucs2>;
    row.convert_to[ZRSTR_CS_VN8VN3] = big_endian_ucs2_cell<zrstr_tcvn3_from_ucs2>;
    row.convert_to[ZRSTR_CS_WE8MSWIN1252] = big_endian_ucs2_cell<zrstr_mswin1252_from_ucs2>;
    // Takes the UCS-2 encoder, whereas the UTF8 row reaches this same target through UCS-4.
    row.convert_to[ZRSTR_CS_ZHT16HKSCS] = big_endian_ucs2_cell<zrstr_mswin950_from_ucs2>;
    row.convert_to[ZRSTR_CS_CL8MSWIN1251] = big_endian_ucs2_cell<zrstr_mswin1251_from_ucs2>;
    // None of the ASCII row's string operations is reused: a character boundary here depends on
    // two-byte units and not on single bytes.
    row.count_char = zrstr_utf16_count_char;
    row.count_byte = zrstr_utf16_count_byte;
    row.is_char_leading_byte = zrstr_utf16_is_char_leading_byte;
    row.get_char_leading_byte = zrstr_utf16_get_char_leading_byte;
    row.is_char_ending_byte = zrstr_utf16_is_char_ending_byte;
    row.get_char_ending_byte = zrstr_utf16_get_char_ending_byte;
    row.locate_char = zrstr_utf16_locate_char;
    // Not a plain copy, because the slot takes the byte order of the output as an argument while
    // the row's text is big-endian; little-endian output needs each pair swapped.
    row.to_ucs2 = zrstr_utf16_to_ucs2;
    row.from_ucs2 = zrstr_utf16_from_ucs2;
    row.to_ucs4 = zrstr_utf16_to_ucs4;
    row.from_ucs4 = zrstr_utf16_from_ucs4;
    row.to_unicode = zrstr_utf16_to_unicode;
    row.from_unicode = zrstr_utf16_from_unicode;
    row.get_byte_pos_with_disp_size = zrstr_utf16_get_byte_pos_with_disp_size;
    row.convert_case = zrstr_utf16_convert_case;
    // A blank is the pair 0x00 0x20 here, so a scan for single 0x20 bytes, as the other Unicode
    // row uses, would cut units in half.
    row.get_first_trailing_space = zrstr_utf16_get_first_trailing_space;
    row.isspace = zrstr_utf16_isspace;
    return row;
}

using case_fn = int32_t (*)(int32_t mode, uint8_t* str, int32_t len);

// A double-byte row's own slots; cell 10 narrows to ASCII like cell 0, and
// trailing spaces are found as in ASCII (the Big5 rows also take the ASCII
// row's isspace).
struct double_byte_slots {
    // Used twice by double_byte_row_, for the ASCII cell and for the VN8VN3 cell. The rows fill
    // this struct by position, so the order of the fields is the order of the function lists
    // below.
    zrstr_convert_fn to_ascii;
    zrstr_convert_fn to_utf16;
    // Has the same type as count_byte and get_char_leading_byte, so two of these entries exchanged
    // in a row's list would compile and only show up at run time.
    int32_t (*count_char)(const uint8_t*, int32_t);
    int32_t (*count_byte)(const uint8_t*, int32_t);
    bool (*is_char_leading_byte)(const uint8_t*, int32_t);
    int32_t (*get_char_leading_byte)(const uint8_t*, int32_t);
    bool (*is_char_ending_byte)(const uint8_t*, int32_t);
    int32_t (*get_char_ending_byte)(const uint8_t*, int32_t, uint8_t);
    void (*locate_char)(const uint8_t*, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
    // Four neighbours of one type, decoder before encoder for each width. The compiler cannot
    // notice a wrong order in a row's list.
    zrstr_unicode_fn to_ucs2, from_ucs2, to_ucs4, from_ucs4;
    // Takes the unit size where the four slots above take the byte order, so it cannot share their
    // type.
    int32_t (*to_unicode)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t*, int32_t*);
    int32_t (*from_unicode)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t*,
                            int32_t*);
    void (*get_byte_pos_with_disp_size)(const uint8_t*, int32_t, int32_t, int32_t*, int32_t*,
                                        uint8_t*);
    case_fn convert_case;
    // Last in the list: an initialiser one entry short would still compile and leave this pointer
    // null.
    bool (*isspace)(const uint8_t*, int32_t);
};

// Builds a complete row from the list of functions and returns it by value; the callers then
// replace single cells for targets with a direct converter. Nothing in it depends on characters
// being two bytes long, so the EUC-JP rows with a maximum of 3 use it too.
constexpr zrstr_charset_t double_byte_row_(const row_names& n, int32_t own,
                                           const double_byte_slots& s) {
    zrstr_charset_t row = named_row_(n);
    // Has to come before the VN8VN3 cell below, which it would otherwise reset to the generic
    // converter.
    default_cells_(row, own, s.to_ascii, s.to_utf16);
    // ASCII output is valid VN8VN3 text, because that row's generated code page keeps every unit
    // below 0x80 at the byte of its value.
    row.convert_to[ZRSTR_CS_VN8VN3] = s.to_ascii;
    row.count_char = s.count_char;
    row.count_byte = s.count_byte;
    row.is_char_leading_byte = s.is_char_leading_byte;
    row.get_char_leading_byte = s.get_char_leading_byte;
    row.is_char_ending_byte = s.is_char_ending_byte;
    row.get_char_ending_byte = s.get_char_ending_byte;
    row.locate_char = s.locate_char;
    row.to_ucs2 = s.to_ucs2;
    row.from_ucs2 = s.from_ucs2;
    row.to_ucs4 = s.to_ucs4;
    row.from_ucs4 = s.from_ucs4;
    row.to_unicode = s.to_unicode;
    row.from_unicode = s.from_unicode;
    row.get_byte_pos_with_disp_size = s.get_byte_pos_with_disp_size;
    row.convert_case = s.convert_case;
    // Fixed for all these rows, so it has no field in the struct. The trail bytes of these
    // encodings lie above 0x20, so a blank found from the end is never the second half of a
    // character.
    row.get_first_trailing_space = zrstr_ascii_get_first_trailing_space;
    row.isspace = s.isspace;
    return row;
}

// EUCKR and MSWIN949 have direct cells between each other and into
// ISO2022-KR; cell 10 narrows to ASCII like cell 0.
constexpr zrstr_charset_t euckr_row_() {
    zrstr_charset_t row = double_byte_row_(
        {"EUCKR", "EUC-KR", "KO16KSC5601", 840, 2, 2, 1, 3}, ZRSTR_CS_EUCKR,
        {zrstr_euckr_to_ascii, zrstr_euckr_to_utf16, zrstr_euckr_count_char, zrstr_euckr_count_byte,
         zrstr_euckr_is_char_leading_byte, zrstr_euckr_get_char_leading_byte,
         zrstr_euckr_is_char_ending_byte, zrstr_euckr_get_char_ending_byte, zrstr_euckr_locate_char,
         zrstr_euckr_to_ucs2, zrstr_euckr_from_ucs2, zrstr_euckr_to_ucs4, zrstr_euckr_from_ucs4,
         zrstr_euckr_to_unicode, zrstr_euckr_from_unicode, zrstr_euckr_get_byte_pos_with_disp_size,
         zrstr_euckr_convert_case, zrstr_euckr_isspace});
    // Code page 949 holds EUC-KR at the same bytes: its characters are
    // copied, bytes without one replaced as every other cell replaces them.
    row.convert_to[ZRSTR_CS_MSWIN949] = zrstr_euckr_to_mswin949;
    // Counterpart of the EUCKR cell in utf8_row_; together they keep both directions off the
    // generic route.
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_euckr_to_utf8;
    // The way back is zrstr_iso2022kr_to_euckr in iso2022kr_row_.
    row.convert_to[ZRSTR_CS_ISO2022KR] = zrstr_euckr_to_iso2022kr;
    return row;
}

// Same shape as the EUCKR row, with direct cells to the other Korean sets and UTF8 set over the
// generic ones.
constexpr zrstr_charset_t mswin949_row_() {
    zrstr_charset_t row = double_byte_row_(
        {"MSWIN949", "CP949", "KO16MSWIN949", 846, 2, 2, 0, 3}, ZRSTR_CS_MSWIN949,
        {zrstr_mswin949_to_ascii, zrstr_mswin949_to_utf16, zrstr_mswin949_count_char,
         zrstr_mswin949_count_byte, zrstr_mswin949_is_char_leading_byte,
         zrstr_mswin949_get_char_leading_byte, zrstr_mswin949_is_char_ending_byte,
         zrstr_mswin949_get_char_ending_byte, zrstr_mswin949_locate_char, zrstr_mswin949_to_ucs2,
         zrstr_mswin949_from_ucs2, zrstr_mswin949_to_ucs4, zrstr_mswin949_from_ucs4,
         zrstr_mswin949_to_unicode, zrstr_mswin949_from_unicode,
         zrstr_mswin949_get_byte_pos_with_disp_size, zrstr_mswin949_convert_case,
         zrstr_mswin949_isspace});
    // Not the mirror of the EUCKR row's near-copy: code page 949 holds all 11,172 modern Hangul
    // syllables and EUC-KR only 2,350 of them as single characters, so many characters have no
    // two-byte form in the target.
    row.convert_to[ZRSTR_CS_EUCKR] = zrstr_mswin949_to_euckr;
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_mswin949_to_utf8;
    row.convert_to[ZRSTR_CS_ISO2022KR] = zrstr_mswin949_to_iso2022kr;
    return row;
}

// A stateful stream: its generic cell keeps the shift state across passes,
// and the string operations that need that state at an offset raise.
constexpr zrstr_charset_t iso2022kr_row_() {
    // Built without double_byte_row_, since neither its generic cell nor its trailing-space
    // operation is the one that function assigns.
    zrstr_charset_t row = named_row_({"ISO2022-KR", "ISO-2022-KR", "ISO2022-KR", 9997, 2, 2, 0, 0});
    // Shift codes decide what later bytes mean: 0x30 0x21 is one Hangul syllable after a shift out
    // and the text "0!" after a shift in. A converter that forgot the state between passes would
    // misread the rest. The loop must run before the exceptions below.
    for (zrstr_convert_fn& cell : row.convert_to) cell = zrstr_iso2022kr_convert_via_ucs2;
    row.convert_to[ZRSTR_CS_ASCII] = zrstr_iso2022kr_to_ascii;
    row.convert_to[ZRSTR_CS_VN8VN3] = zrstr_iso2022kr_to_ascii;
    row.convert_to[ZRSTR_CS_EUCKR] = zrstr_iso2022kr_to_euckr;
    // The EUC-KR converter serves this target as well, because code page 949 holds each EUC-KR
    // character at the same bytes.
    row.convert_to[ZRSTR_CS_MSWIN949] = zrstr_iso2022kr_to_euckr;
    row.convert_to[ZRSTR_CS_UTF16] = zrstr_iso2022kr_to_utf16;
    // Restores the identity cell that the loop above overwrote. A copy carries the shift codes
    // along with the text, so the stream keeps its meaning.
    row.convert_to[ZRSTR_CS_ISO2022KR] = zrstr_copy_cell;
    row.count_char = zrstr_iso2022kr_count_char;
    row.count_byte = zrstr_iso2022kr_count_byte;
    row.is_char_leading_byte = zrstr_iso2022kr_is_char_leading_byte;
    row.get_char_leading_byte = zrstr_iso2022kr_get_char_leading_byte;
    row.is_char_ending_byte = zrstr_iso2022kr_is_char_ending_byte;
    row.get_char_ending_byte = zrstr_iso2022kr_get_char_ending_byte;
    row.locate_char = zrstr_iso2022kr_locate_char;
    row.to_ucs2 = zrstr_iso2022kr_to_ucs2;
    row.from_ucs2 = zrstr_iso2022kr_from_ucs2;
    row.to_ucs4 = zrstr_iso2022kr_to_ucs4;
    row.from_ucs4 = zrstr_iso2022kr_from_ucs4;
    row.to_unicode = zrstr_iso2022kr_to_unicode;
    row.from_unicode = zrstr_iso2022kr_from_unicode;
    row.get_byte_pos_with_disp_size = zrstr_iso2022kr_get_byte_pos_with_disp_size;
    row.convert_case = zrstr_iso2022kr_convert_case;
    // Needs its own function, since a stream can have shift codes near its end that the ASCII scan
    // knows nothing about.
    row.get_first_trailing_space = zrstr_iso2022kr_get_first_trailing_space;
    row.isspace = zrstr_iso2022kr_isspace;
    return row;
}

// The Japanese rows. A tilde row is its base row under its own names and id
// (`own`) with the three decoders replaced (tilde_row_); a base row and its
// tilde row (`partner`) share their bytes and convert into each other by a
// copy that replaces bytes without a character as the other cells do.
// SJIS and SJISTILDE.
constexpr zrstr_charset_t sjis_row_(const row_names& n, int32_t own, int32_t partner) {
    // Builds either row of the pair: only the names, own and partner differ, for example own
    // SJISTILDE with partner SJIS. The caller must pass two different ids, or the partner cell
    // below would replace the identity copy.
    zrstr_charset_t row = double_byte_row_(
        n, own,
        {zrstr_sjis_to_ascii, zrstr_sjis_to_utf16, zrstr_sjis_count_char, zrstr_sjis_count_byte,
         zrstr_sjis_is_char_leading_byte, zrstr_sjis_get_char_leading_byte,
         zrstr_sjis_is_char_ending_byte, zrstr_sjis_get_char_ending_byte, zrstr_sjis_locate_char,
         zrstr_sjis_to_ucs2, zrstr_sjis_from_ucs2, zrstr_sjis_to_ucs4, zrstr_sjis_from_ucs4,
         zrstr_sjis_to_unicode, zrstr_sjis_from_unicode, zrstr_sjis_get_byte_pos_with_disp_size,
         zrstr_sjis_convert_case, zrstr_sjis_isspace});
    // Set after double_byte_row_, which has filled this cell with the generic converter.
    row.convert_to[partner] = zrstr_sjis_checked_copy;
    // Final only for SJIS itself; for SJISTILDE, tilde_row_ replaces this cell again.
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_sjis_to_utf8;
    return row;
}

// JA16SJIS and JA16SJISTILDE.
constexpr zrstr_charset_t mswin932_row_(const row_names& n, int32_t own, int32_t partner) {
    // Follows sjis_row_ with the functions of code page 932; the same rule holds that own and
    // partner must differ.
    zrstr_charset_t row = double_byte_row_(
        n, own,
        {zrstr_mswin932_to_ascii, zrstr_mswin932_to_utf16, zrstr_mswin932_count_char,
         zrstr_mswin932_count_byte, zrstr_mswin932_is_char_leading_byte,
         zrstr_mswin932_get_char_leading_byte, zrstr_mswin932_is_char_ending_byte,
         zrstr_mswin932_get_char_ending_byte, zrstr_mswin932_locate_char, zrstr_mswin932_to_ucs2,
         zrstr_mswin932_from_ucs2, zrstr_mswin932_to_ucs4, zrstr_mswin932_from_ucs4,
         zrstr_mswin932_to_unicode, zrstr_mswin932_from_unicode,
         zrstr_mswin932_get_byte_pos_with_disp_size, zrstr_mswin932_convert_case,
         zrstr_mswin932_isspace});
    row.convert_to[partner] = zrstr_mswin932_checked_copy;
    // Decodes as JA16SJIS does, so it does not survive in JA16SJISTILDE: tilde_row_ puts the
    // generic converter back.
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_mswin932_to_utf8;
    return row;
}

// JA16EUC and JA16EUCTILDE.
constexpr zrstr_charset_t eucjp_row_(const row_names& n, int32_t own, int32_t partner) {
    // Goes through the double-byte builder although max_char_len is 3: the builder only assigns
    // pointers, and the lengths are the business of the functions.
    zrstr_charset_t row = double_byte_row_(
        n, own,
        {zrstr_eucjp_to_ascii, zrstr_eucjp_to_utf16, zrstr_eucjp_count_char, zrstr_eucjp_count_byte,
         zrstr_eucjp_is_char_leading_byte, zrstr_eucjp_get_char_leading_byte,
         zrstr_eucjp_is_char_ending_byte, zrstr_eucjp_get_char_ending_byte, zrstr_eucjp_locate_char,
         zrstr_eucjp_to_ucs2, zrstr_eucjp_from_ucs2, zrstr_eucjp_to_ucs4, zrstr_eucjp_from_ucs4,
         zrstr_eucjp_to_unicode, zrstr_eucjp_from_unicode, zrstr_eucjp_get_byte_pos_with_disp_size,
         zrstr_eucjp_convert_case, zrstr_eucjp_isspace});
    row.convert_to[partner] = zrstr_eucjp_checked_copy;
    // Kept by JA16EUC and replaced by tilde_row_ in JA16EUCTILDE, like the UTF8 cells of the other
    // two pairs.
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_eucjp_to_utf8;
    return row;
}

// The row base (built under the tilde row's names) with its decoders.
constexpr zrstr_charset_t tilde_row_(zrstr_charset_t base, zrstr_unicode_fn to_ucs2,
                                     zrstr_unicode_fn to_ucs4, zrstr_unicode_sized_fn to_unicode) {
    // The parameter is a copy, so the base row in the table is not touched. The three decoders
    // have to be replaced together, or the same bytes would decode differently depending on which
    // slot a caller uses. The encoders and string operations stay those of the base.
    base.to_ucs2 = to_ucs2;
    base.to_ucs4 = to_ucs4;
    base.to_unicode = to_unicode;
    // Must run after the base builder, which has just set a direct cell here. utf8_row_ likewise
    // leaves the cells towards the tilde rows generic.
    base.convert_to[ZRSTR_CS_UTF8] = zrstr_convert_via_ucs2;  // the base row's own cell decodes as it
    return base;
}

// Served throughout by the mswin936 functions. Only the UTF8 cell departs from the double-byte
// pattern.
constexpr zrstr_charset_t gbk_row_() {
    zrstr_charset_t row = double_byte_row_(
        {"GBK", "CP936", "ZHS16GBK", 852, 2, 2, 0, 0}, ZRSTR_CS_GBK,
        {zrstr_mswin936_to_ascii, zrstr_mswin936_to_utf16, zrstr_mswin936_count_char,
         zrstr_mswin936_count_byte, zrstr_mswin936_is_char_leading_byte,
         zrstr_mswin936_get_char_leading_byte, zrstr_mswin936_is_char_ending_byte,
         zrstr_mswin936_get_char_ending_byte, zrstr_mswin936_locate_char, zrstr_mswin936_to_ucs2,
         zrstr_mswin936_from_ucs2, zrstr_mswin936_to_ucs4, zrstr_mswin936_from_ucs4,
         zrstr_mswin936_to_unicode, zrstr_mswin936_from_unicode,
         zrstr_mswin936_get_byte_pos_with_disp_size, zrstr_mswin936_convert_case,
         zrstr_mswin936_isspace});
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_mswin936_to_utf8;
    return row;
}

// Row 13, source zrstr_mswin950: code page 950 with the HKSCS row 0x8C. Its
// text reaches UTF8 through UCS-4, as UTF8 text reaches it, so that the
// characters of row 0x8C beyond U+FFFF survive the round trip.
constexpr zrstr_charset_t zht16hkscs_row_() {
    zrstr_charset_t row = double_byte_row_(
        {"ZHT16HKSCS", "CP950", "ZHT16HKSCS", 868, 2, 2, 1, 0}, ZRSTR_CS_ZHT16HKSCS,
        {zrstr_mswin950_to_ascii, zrstr_mswin950_to_utf16, zrstr_mswin950_count_char,
         zrstr_mswin950_count_byte, zrstr_mswin950_is_char_leading_byte,
         zrstr_mswin950_get_char_leading_byte, zrstr_mswin950_is_char_ending_byte,
         zrstr_mswin950_get_char_ending_byte, zrstr_mswin950_locate_char, zrstr_mswin950_to_ucs2,
         zrstr_mswin950_from_ucs2, zrstr_mswin950_to_ucs4, zrstr_mswin950_from_ucs4,
         zrstr_mswin950_to_unicode, zrstr_mswin950_from_unicode,
         zrstr_mswin950_get_byte_pos_with_disp_size, zrstr_mswin950_convert_case,
         zrstr_ascii_isspace});
    // Replaces the UCS-2 route that default_cells_ put here. Its counterpart is the ZHT16HKSCS
    // cell in utf8_row_.
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_convert_via_ucs4;
    return row;
}

// Has its own function family, separate from the mswin950 functions of ZHT16HKSCS and from those
// of ZHT16MSWIN950, so a change to one Big5 row does not reach the other two.
constexpr zrstr_charset_t zht16big5_row_() {
    zrstr_charset_t row = double_byte_row_(
        {"ZHT16BIG5", "BIG5", "ZHT16BIG5", 865, 2, 2, 1, 0}, ZRSTR_CS_ZHT16BIG5,
        {zrstr_zht16big5_to_ascii, zrstr_zht16big5_to_utf16, zrstr_zht16big5_count_char,
         zrstr_zht16big5_count_byte, zrstr_zht16big5_is_char_leading_byte,
         zrstr_zht16big5_get_char_leading_byte, zrstr_zht16big5_is_char_ending_byte,
         zrstr_zht16big5_get_char_ending_byte, zrstr_zht16big5_locate_char, zrstr_zht16big5_to_ucs2,
         zrstr_zht16big5_from_ucs2, zrstr_zht16big5_to_ucs4, zrstr_zht16big5_from_ucs4,
         zrstr_zht16big5_to_unicode, zrstr_zht16big5_from_unicode,
         zrstr_zht16big5_get_byte_pos_with_disp_size, zrstr_zht16big5_convert_case,
         zrstr_ascii_isspace});
    // A direct converter, in contrast to ZHT16HKSCS, whose text takes the UCS-4 route to UTF8.
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_zht16big5_to_utf8;
    return row;
}

// Shares the IANA name CP950 with ZHT16HKSCS but none of its converters; a caller that picks a row
// by that name gets different tables depending on which one it finds.
constexpr zrstr_charset_t zht16mswin950_row_() {
    zrstr_charset_t row = double_byte_row_(
        {"ZHT16MSWIN950", "CP950", "ZHT16MSWIN950", 867, 2, 2, 1, 0}, ZRSTR_CS_ZHT16MSWIN950,
        {zrstr_zht16mswin950_to_ascii, zrstr_zht16mswin950_to_utf16, zrstr_zht16mswin950_count_char,
         zrstr_zht16mswin950_count_byte, zrstr_zht16mswin950_is_char_leading_byte,
         zrstr_zht16mswin950_get_char_leading_byte, zrstr_zht16mswin950_is_char_ending_byte,
         zrstr_zht16mswin950_get_char_ending_byte, zrstr_zht16mswin950_locate_char,
         zrstr_zht16mswin950_to_ucs2, zrstr_zht16mswin950_from_ucs2, zrstr_zht16mswin950_to_ucs4,
         zrstr_zht16mswin950_from_ucs4, zrstr_zht16mswin950_to_unicode,
         zrstr_zht16mswin950_from_unicode, zrstr_zht16mswin950_get_byte_pos_with_disp_size,
         zrstr_zht16mswin950_convert_case, zrstr_ascii_isspace});
    row.convert_to[ZRSTR_CS_UTF8] = zrstr_zht16mswin950_to_utf8;
    return row;
}

// A single-byte row: the conversions of its codec and the one-byte string
// operations.
template <class Codec>
constexpr zrstr_charset_t single_byte_row_(const row_names& n, int32_t own, case_fn convert_case) {
    using slots = single_byte_slots<Codec>;
    // Sees only the declarations of the slots, so a new codec compiles here without their bodies;
    // if its source file does not instantiate single_byte_slots for it, the build fails at link
    // time.
    zrstr_charset_t row = named_row_(n);
    // The UTF16 cell is the to_ucs2 loop with the byte order fixed to big-endian. One byte becomes
    // two, and only whole units are written: an output of 5 bytes takes 5 / 2 = 2 characters, and
    // 4 bytes are filled.
    default_cells_(row, own, slots::to_ascii, big_endian_ucs2_cell<slots::to_ucs2>);
    // Comes before the overrides of tis620_row_ and us8icl_row_, which work on the finished row.
    one_byte_string_operations_(row);
    row.to_ucs2 = slots::to_ucs2;
    row.from_ucs2 = slots::from_ucs2;
    row.to_ucs4 = slots::to_ucs4;
    // A value above 0xFFFF is never cut down to its low half: 0x10041 yields the codec's
    // replacement byte and the replaced flag, not "A".
    row.from_ucs4 = slots::from_ucs4;
    // Chooses between to_ucs2 and to_ucs4 by the unit size it is given, so it follows the same
    // codec without a loop of its own.
    row.to_unicode = slots::to_unicode;
    row.from_unicode = slots::from_unicode;
    // Passed in separately because a codec only maps between bytes and units and knows nothing
    // about case.
    row.convert_case = convert_case;
    return row;
}

// TIS-620: a 0x0E byte and the byte after it are one character to the string
// operations.
constexpr zrstr_charset_t tis620_row_() {
    // The general builder supplies the whole row first; the assignments below then replace the
    // operations that count one byte per character. Reversing the order would put the ASCII
    // functions back.
    zrstr_charset_t row =
        single_byte_row_<tis620_codec>({"TH8TISASCII", "TIS-620", "TH8TISASCII", 41, 1, 2, 1, 0},
                                       ZRSTR_CS_TH8TISASCII, tis620_convert_case);
    // For the bytes 0x41 0x0E 0x42 0x43 the count is 3, since the middle two belong together,
    // where the ASCII function would give 4. The conversion slots still work byte by byte, so a
    // character count is not a count of UCS-2 units.
    row.count_char = tis620_count_char;
    row.count_byte = tis620_count_byte;
    row.is_char_leading_byte = tis620_is_char_leading_byte;
    row.get_char_leading_byte = tis620_get_char_leading_byte;
    row.is_char_ending_byte = tis620_is_char_ending_byte;
    row.get_char_ending_byte = tis620_get_char_ending_byte;
    row.locate_char = tis620_locate_char;
    // The display cut needs the pair rule too, or it could end between a 0x0E and its second byte.
    row.get_byte_pos_with_disp_size = tis620_get_byte_pos_with_disp_size;
    return row;
}

// US8ICL: text into VN8VN3 is made ASCII; no string operations but locate_char.
constexpr zrstr_charset_t us8icl_row_() {
    using slots = single_byte_slots<us8icl_codec>;
    // Takes the conversions from the general builder, then swaps nearly all string operations for
    // functions that raise. The slots are filled and not null, so a caller may call through them
    // but has to expect the error.
    zrstr_charset_t row =
        single_byte_row_<us8icl_codec>({"US8ICL", "US8ICL", "US8ICL", 277, 1, 2, 0, 0},
                                       ZRSTR_CS_US8ICL, zrstr_us8icl_convert_case);
    // Overrides the generic cell: a byte that decodes below 0x80 is written as that value, and any
    // other becomes "?" with ZRSTR_CONV_REPLACED.
    row.convert_to[ZRSTR_CS_VN8VN3] = slots::to_ascii;
    // From here to isspace each slot of the one-byte group is replaced, except locate_char, which
    // stays the ASCII row's.
    row.count_char = zrstr_us8icl_count_char;
    row.count_byte = zrstr_us8icl_count_byte;
    row.is_char_leading_byte = zrstr_us8icl_is_char_leading_byte;
    row.get_char_leading_byte = zrstr_us8icl_get_char_leading_byte;
    row.is_char_ending_byte = zrstr_us8icl_is_char_ending_byte;
    row.get_char_ending_byte = zrstr_us8icl_get_char_ending_byte;
    row.get_byte_pos_with_disp_size = zrstr_us8icl_get_byte_pos_with_disp_size;
    row.get_first_trailing_space = zrstr_us8icl_get_first_trailing_space;
    row.isspace = zrstr_us8icl_isspace;
    return row;
}

}  // namespace

// Position is identity: each entry must stand at the index of its ZRSTR_CS_ id, for example UTF8
// at 3 and VN8VN3 at 10. Nothing checks this, and a misplaced entry would have its identity copy
// in the wrong cell. A missing entry also compiles and leaves an empty last row. constinit makes
// the build fail if a row cannot be computed at compile time, so static initialisers elsewhere can
// use the table.
constinit const zrstr_charset_t zrstr_charsets[ZRSTR_CHARSET_COUNT] = {
    ascii_row_(),
    euckr_row_(),
    mswin949_row_(),
    utf8_row_(),
    utf16_row_(),
    sjis_row_({"SJIS", "SHIFT-JIS", "JA16SJIS", 832, 2, 2, 0, 1}, ZRSTR_CS_SJIS, ZRSTR_CS_SJISTILDE),
    mswin932_row_({"JA16SJIS", "CP932", "", 832, 2, 2, 0, 1}, ZRSTR_CS_JA16SJIS, ZRSTR_CS_JA16SJISTILDE),
    tilde_row_(mswin932_row_({"JA16SJISTILDE", "CP932", "", 838, 2, 2, 0, 1}, ZRSTR_CS_JA16SJISTILDE,
                             ZRSTR_CS_JA16SJIS),
               zrstr_mswin932_tld_to_ucs2, zrstr_mswin932_tld_to_ucs4,
               zrstr_mswin932_tld_to_unicode),
    eucjp_row_({"JA16EUC", "EUC-JP", "JA16EUC", 830, 3, 2, 1, 0}, ZRSTR_CS_JA16EUC, ZRSTR_CS_JA16EUCTILDE),
    tilde_row_(eucjp_row_({"JA16EUCTILDE", "EUC-JP", "JA16EUCTILDE", 837, 3, 2, 1, 0}, ZRSTR_CS_JA16EUCTILDE,
                          ZRSTR_CS_JA16EUC),
               zrstr_eucjp_tld_to_ucs2, zrstr_eucjp_tld_to_ucs4, zrstr_eucjp_tld_to_unicode),
    single_byte_row_<tcvn3_codec>({"VN8VN3", "TCVN", "VN8VN3", 44, 1, 2, 1, 0}, ZRSTR_CS_VN8VN3,
                                  single_byte_convert_case<kTcvn3Case>),
    gbk_row_(),
    single_byte_row_<mswin1252_codec>({"WE8MSWIN1252", "CP1252", "WE8MSWIN1252", 178, 1, 2, 1, 0},
                                      ZRSTR_CS_WE8MSWIN1252,
                                      single_byte_convert_case<kMswin1252Case>),
    zht16hkscs_row_(),
    single_byte_row_<mswin1251_codec>({"CL8MSWIN1251", "CP1251", "CL8MSWIN1251", 171, 1, 2, 1, 0},
                                      ZRSTR_CS_CL8MSWIN1251,
                                      single_byte_convert_case<kMswin1251Case>),
    single_byte_row_<iso8859p1_codec>(
        {"WE8ISO8859P1", "ISO-8859-1", "WE8ISO8859P1", 31, 1, 2, 1, 0}, ZRSTR_CS_WE8ISO8859P1,
        single_byte_convert_case<kIso8859p1Case>),
    single_byte_row_<iso8859p2_codec>(
        {"EE8ISO8859P2", "ISO-8859-2", "EE8ISO8859P2", 32, 1, 2, 1, 0}, ZRSTR_CS_EE8ISO8859P2,
        single_byte_convert_case<kIso8859p2Case>),
    single_byte_row_<iso8859p9_codec>(
        {"WE8ISO8859P9", "ISO-8859-9", "WE8ISO8859P9", 39, 1, 2, 1, 0}, ZRSTR_CS_WE8ISO8859P9,
        single_byte_convert_case<kIso8859p9Case>),
    single_byte_row_<iso8859p15_codec>(
        {"WE8ISO8859P15", "ISO-8859-15", "WE8ISO8859P15", 46, 1, 2, 1, 0}, ZRSTR_CS_WE8ISO8859P15,
        single_byte_convert_case<kIso8859p15Case>),
    single_byte_row_<koi8r_codec>({"CL8KOI8R", "KOI8-R", "CL8KOI8R", 196, 1, 2, 1, 0},
                                  ZRSTR_CS_CL8KOI8R, single_byte_convert_case<kKoi8rCase>),
    single_byte_row_<iso8859p5_codec>(
        {"CL8ISO8859P5", "ISO-8859-5", "CL8ISO8859P5", 35, 1, 2, 1, 0}, ZRSTR_CS_CL8ISO8859P5,
        single_byte_convert_case<kIso8859p5Case>),
    single_byte_row_<msdos866_codec>({"RU8PC866", "CP866", "RU8PC866", 152, 1, 2, 1, 0},
                                     ZRSTR_CS_RU8PC866, single_byte_convert_case<kMsdos866Case>),
    tis620_row_(),
    single_byte_row_<mswin1253_codec>({"EL8MSWIN1253", "CP1253", "EL8MSWIN1253", 174, 1, 2, 1, 0},
                                      ZRSTR_CS_EL8MSWIN1253,
                                      single_byte_convert_case<kMswin1253Case>),
    single_byte_row_<iso8859p7_codec>(
        {"EL8ISO8859P7", "ISO-8859-7", "EL8ISO8859P7", 37, 1, 2, 1, 0}, ZRSTR_CS_EL8ISO8859P7,
        single_byte_convert_case<kIso8859p7Case>),
    single_byte_row_<mswin1256_codec>({"AR8MSWIN1256", "CP1256", "AR8MSWIN1256", 560, 1, 2, 1, 0},
                                      ZRSTR_CS_AR8MSWIN1256,
                                      single_byte_convert_case<kMswin1256Case>),
    single_byte_row_<iso8859p6_codec>(
        {"AR8ISO8859P6", "ISO-8859-6", "AR8ISO8859P6", 36, 1, 2, 1, 0}, ZRSTR_CS_AR8ISO8859P6,
        single_byte_convert_case<kIso8859p6Case>),
    tilde_row_(sjis_row_({"SJISTILDE", "SHIFT-JIS", "JA16SJISTILDE", 838, 2, 2, 0, 1}, ZRSTR_CS_SJISTILDE,
                         ZRSTR_CS_SJIS),
               zrstr_sjis_tld_to_ucs2, zrstr_sjis_tld_to_ucs4, zrstr_sjis_tld_to_unicode),
    zht16big5_row_(),
    zht16mswin950_row_(),
    iso2022kr_row_(),
    us8icl_row_(),
};
