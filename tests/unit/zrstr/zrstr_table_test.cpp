// The character-set table: row contents, cell patterns and the lookups by
// name and alias.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_chinese.h"
#include "zrstr/zrstr_units.h"
#include "zrstr/zrstr_utf16.h"
#include "zrstr/zrstr_utf8.h"
#include "zrstr_test_util.h"

namespace {


// Pins the character-set table and its two lookups. The expected rows are a second copy of the
// names, ids and lengths, compared field by field with zrstr_charsets; the cells are compared as
// function pointers, without running a conversion. The lookup tests then go from a name back to a
// row id, one function searching the row and Oracle names, the other the IANA names. Both give 32,
// one past the last row id, when nothing matches.
struct RowCase {
    int32_t id;
    const char* name;
    const char* iana_name;
    const char* ora_name;
    int32_t ora_id;
    int32_t max_char_len;
};

// Neither the IANA name nor the Oracle id identifies a row: CP950 belongs to rows 13 and 29, and
// 832 to rows 5 and 6. An alias lookup therefore depends on the order of the rows.
const RowCase kRows[] = {
    {0, "ASCII", "ASCII", "US7ASCII", 1, 1},
    {1, "EUCKR", "EUC-KR", "KO16KSC5601", 840, 2},
    {2, "MSWIN949", "CP949", "KO16MSWIN949", 846, 2},
    {3, "UTF8", "UTF-8", "UTF8", 871, 3},
    {4, "UTF16", "UTF-16BE", "AL16UTF16", 2000, 2},
    {5, "SJIS", "SHIFT-JIS", "JA16SJIS", 832, 2},
    {6, "JA16SJIS", "CP932", "", 832, 2},
    {7, "JA16SJISTILDE", "CP932", "", 838, 2},
    {8, "JA16EUC", "EUC-JP", "JA16EUC", 830, 3},
    {9, "JA16EUCTILDE", "EUC-JP", "JA16EUCTILDE", 837, 3},
    {10, "VN8VN3", "TCVN", "VN8VN3", 44, 1},
    {11, "GBK", "CP936", "ZHS16GBK", 852, 2},
    {12, "WE8MSWIN1252", "CP1252", "WE8MSWIN1252", 178, 1},
    {13, "ZHT16HKSCS", "CP950", "ZHT16HKSCS", 868, 2},
    {14, "CL8MSWIN1251", "CP1251", "CL8MSWIN1251", 171, 1},
    {15, "WE8ISO8859P1", "ISO-8859-1", "WE8ISO8859P1", 31, 1},
    {16, "EE8ISO8859P2", "ISO-8859-2", "EE8ISO8859P2", 32, 1},
    {17, "WE8ISO8859P9", "ISO-8859-9", "WE8ISO8859P9", 39, 1},
    {18, "WE8ISO8859P15", "ISO-8859-15", "WE8ISO8859P15", 46, 1},
    {19, "CL8KOI8R", "KOI8-R", "CL8KOI8R", 196, 1},
    {20, "CL8ISO8859P5", "ISO-8859-5", "CL8ISO8859P5", 35, 1},
    {21, "RU8PC866", "CP866", "RU8PC866", 152, 1},
    {22, "TH8TISASCII", "TIS-620", "TH8TISASCII", 41, 1},
    {23, "EL8MSWIN1253", "CP1253", "EL8MSWIN1253", 174, 1},
    {24, "EL8ISO8859P7", "ISO-8859-7", "EL8ISO8859P7", 37, 1},
    {25, "AR8MSWIN1256", "CP1256", "AR8MSWIN1256", 560, 1},
    {26, "AR8ISO8859P6", "ISO-8859-6", "AR8ISO8859P6", 36, 1},
    {27, "SJISTILDE", "SHIFT-JIS", "JA16SJISTILDE", 838, 2},
    {28, "ZHT16BIG5", "BIG5", "ZHT16BIG5", 865, 2},
    {29, "ZHT16MSWIN950", "CP950", "ZHT16MSWIN950", 867, 2},
    {30, "ISO2022-KR", "ISO-2022-KR", "ISO2022-KR", 9997, 2},
    {31, "US8ICL", "US8ICL", "US8ICL", 277, 1},
};

TEST(ZrstrTable, EveryRowHasItsNamesOracleIdAndLength) {
    // A row added to the table without an entry here stops the build, so no row can go unchecked
    // just because the loop below runs over kRows.
    static_assert(sizeof kRows / sizeof kRows[0] == ZRSTR_CHARSET_COUNT);
    for (const RowCase& c : kRows) {
        const zrstr_charset_t& row = zrstr_charsets[c.id];
        // The name checks report the id, since the name itself may be what differs.
        EXPECT_STREQ(row.name, c.name) << c.id;
        EXPECT_STREQ(row.iana_name, c.iana_name) << c.id;
        EXPECT_STREQ(row.ora_name, c.ora_name) << c.id;
        EXPECT_EQ(row.ora_id, c.ora_id) << c.name;
        EXPECT_EQ(row.max_char_len, c.max_char_len) << c.name;
    }
}

TEST(ZrstrTable, BuiltRowsFollowTheirCellPatterns) {
    const zrstr_charset_t& ascii = zrstr_charsets[ZRSTR_CS_ASCII];
    for (int k = 0; k < ZRSTR_CONVERT_SLOTS; ++k) {
        // ASCII bytes keep their values in the other sets, so a copy is enough. UTF16 needs
        // two-byte units and US8ICL has different codes, so neither can be a copy.
        if (k == ZRSTR_CS_UTF16 || k == ZRSTR_CS_US8ICL) continue;
        EXPECT_EQ(ascii.convert_to[k], zrstr_copy_cell) << k;
    }
    EXPECT_EQ(ascii.convert_to[ZRSTR_CS_US8ICL], zrstr_ascii_to_us8icl);

    const zrstr_charset_t& utf8 = zrstr_charsets[ZRSTR_CS_UTF8];
    EXPECT_EQ(utf8.convert_to[ZRSTR_CS_ASCII], zrstr_utf8_to_ascii);
    EXPECT_EQ(utf8.convert_to[ZRSTR_CS_UTF8], zrstr_copy_cell);
    EXPECT_EQ(utf8.convert_to[ZRSTR_CS_UTF16], zrstr_utf8_to_utf16_cell);
    // HKSCS has characters beyond U+FFFF, which a UCS-2 unit cannot hold, so this cell goes
    // through UCS-4 while JA16SJISTILDE below goes through UCS-2.
    EXPECT_EQ(utf8.convert_to[ZRSTR_CS_ZHT16HKSCS], zrstr_convert_via_ucs4);
    EXPECT_EQ(utf8.convert_to[ZRSTR_CS_GBK], zrstr_mswin936_from_utf8);
    EXPECT_EQ(utf8.convert_to[ZRSTR_CS_JA16SJISTILDE], zrstr_convert_via_ucs2);
    EXPECT_EQ(zrstr_charsets[ZRSTR_CS_GBK].convert_to[ZRSTR_CS_UTF8], zrstr_mswin936_to_utf8);
    // The ASCII scan works on UTF-8 because every byte of a multi-byte character is 80 or above
    // and cannot be taken for the space 20.
    EXPECT_EQ(utf8.get_first_trailing_space, zrstr_ascii_get_first_trailing_space);

    const zrstr_charset_t& utf16 = zrstr_charsets[ZRSTR_CS_UTF16];
    // A template instance has one address in the program, so it can be compared like a plain
    // function. It gives zrstr_utf8_from_ucs2, a slot with a byte-order argument, the signature of
    // a cell.
    EXPECT_EQ(utf16.convert_to[ZRSTR_CS_UTF8],
              zrstr_internal::big_endian_ucs2_cell<zrstr_utf8_from_ucs2>);
    EXPECT_EQ(utf16.convert_to[ZRSTR_CS_UTF16], zrstr_copy_cell);
    EXPECT_EQ(utf16.convert_to[ZRSTR_CS_SJIS], zrstr_convert_via_ucs2);
}

// Because -1 asks for strlen, it cannot itself be tried as a negative length; the case with -5
// does that.
struct LookupCase {
    const char* name;
    int32_t len;  // -1: strlen(name)
    int32_t by_name;
    int32_t by_alias;
};

TEST(ZrstrLookup, NamesAliasesCaseAndLengthResolveToTheFirstMatchingRow) {
    // The two columns show that the searches are separate: UTF8 is found by name only, UTF-8 by
    // alias only, and US8ICL by both. Order decides duplicates: JA16SJISTILDE is the name of row 7
    // and the Oracle name of row 27, and gives 7; CP950 gives 13, not 29.
    const LookupCase cases[] = {
        {"mswin949", -1, 2, 32},
        {"KO16MSWIN949", -1, 2, 32},
        {"JA16SJIS", -1, 5, 32},  // row 5's Oracle name comes before row 6's name
        {"JA16SJISTILDE", -1, 7, 32},
        {"SJISTILDE", -1, 27, 32},
        {"UTF8", -1, 3, 32},
        {"UTF-8", -1, 32, 3},
        {"cp932", -1, 32, 6},
        {"UTF-16BE", -1, 32, 4},
        {"UTF16", -1, 4, 32},
        {"EUC-JP", -1, 32, 8},
        {"SHIFT-JIS", -1, 32, 5},
        {"CP950", -1, 32, 13},
        {"TCVN", -1, 32, 10},
        {"US8ICL", -1, 31, 31},
        {"ABCDEFGHIJKLMNOPQ", -1, 32, 32},  // 17 characters: longer than any name
        {"UTF8 and more", 4, 3, 32},        // only len bytes count
        {"UTF8\0xyz", 8, 3, 32},            // a NUL ends the name
        {"", 0, 32, 32},                    // empty finds nothing, not the rows without an Oracle name
        {"UTF8", -5, 32, 32},               // a negative length is an empty name
    };
    for (const LookupCase& c : cases) {
        const int32_t len = c.len == -1 ? static_cast<int32_t>(std::strlen(c.name)) : c.len;
        EXPECT_EQ(zrstr_get_charset_id(c.name, len), c.by_name) << c.name << " " << len;
        EXPECT_EQ(zrstr_get_charset_id_by_alias(c.name, len), c.by_alias) << c.name << " " << len;
    }
    // The length is nonzero here, so the null pointer alone must be enough to find nothing.
    EXPECT_EQ(zrstr_get_charset_id(nullptr, 4), ZRSTR_CS_NONE);
}

// A name that fills the whole copy without a terminator must not be read past.
TEST(ZrstrLookup, UnterminatedSeventeenByteNameIsNotReadPastItsLength) {
    std::string exact(17, 'A');
    auto* name = new char[17];  // no terminator: ASan reports any read past it
    std::memcpy(name, exact.data(), 17);
    EXPECT_EQ(zrstr_get_charset_id(name, 17), ZRSTR_CS_NONE);
    // The length claims more than the block holds. Seventeen bytes already exceed every name, so
    // the lookup has to stop there and may not trust the 100.
    EXPECT_EQ(zrstr_get_charset_id(name, 100), ZRSTR_CS_NONE);
    // Reached even when a check above fails, since EXPECT macros do not leave the test.
    delete[] name;
}

}  // namespace
