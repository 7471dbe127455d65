// The single-byte rows: their cells and slots in the table, the conversion
// loops at their edges, conversions through the generic cells at every output
// size, and US8ICL's operations that raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::raised_code;
using zrstr_test::bytes;
using zrstr_test::concat;
using zrstr_test::hex;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// Checks the single-byte rows of zrstr_charsets in two ways: function pointers in a row are
// compared with the functions they should share, and conversions are run and their bytes, flags
// and read counts compared. A test picks a row by its id and calls through the row's pointers,
// directly or through the zrstr_test helpers, which put a guard byte behind the output. In the
// numeric flags, 1 means the conversion stopped early, 2 that a character was replaced, and 3
// both.
const int32_t kSingleByteRows[] = {
    ZRSTR_CS_VN8VN3,       ZRSTR_CS_WE8MSWIN1252, ZRSTR_CS_CL8MSWIN1251,  ZRSTR_CS_WE8ISO8859P1,
    ZRSTR_CS_EE8ISO8859P2, ZRSTR_CS_WE8ISO8859P9, ZRSTR_CS_WE8ISO8859P15, ZRSTR_CS_CL8KOI8R,
    ZRSTR_CS_CL8ISO8859P5, ZRSTR_CS_RU8PC866,     ZRSTR_CS_TH8TISASCII,   ZRSTR_CS_EL8MSWIN1253,
    ZRSTR_CS_EL8ISO8859P7, ZRSTR_CS_AR8MSWIN1256, ZRSTR_CS_AR8ISO8859P6,  ZRSTR_CS_US8ICL,
};

// Own cell the copy, cell 4 the row's to_ucs2 with big-endian units, every
// other cell but 0 (and US8ICL's 10) the generic one; the one-byte string
// operations are the ASCII row's except in TIS-620 and US8ICL.
TEST(ZrstrSingleByteRows, CellsAndSlotsFollowTheRowPattern) {
    for (const int32_t id : kSingleByteRows) {
        // A charset id is the index of its row, and also the index of the destination within
        // convert_to.
        const zrstr_charset_t& row = zrstr_charsets[id];
        for (int32_t k = 0; k < ZRSTR_CONVERT_SLOTS; ++k) {
            if (k == id) {
                // The three cells left out of the pointer check below are not free of rules: UTF16
                // and US8ICL's VN8VN3 cell are checked by their output instead.
                EXPECT_EQ(row.convert_to[k], zrstr_copy_cell) << row.name;
            } else if (k != ZRSTR_CS_ASCII && k != ZRSTR_CS_UTF16 &&
                       !(id == ZRSTR_CS_US8ICL && k == ZRSTR_CS_VN8VN3)) {
                EXPECT_EQ(row.convert_to[k], zrstr_convert_via_ucs2) << row.name << " cell " << k;
            }
        }
        // US8ICL encodes A and z as c1 and a9, so it needs its own input to reach the same two
        // UTF-16 units.
        const Bytes az = id == ZRSTR_CS_US8ICL ? hex("c1 a9") : bytes("Az");
        const Result utf16 = zrstr_test::convert(id, ZRSTR_CS_UTF16, az, 8);
        EXPECT_EQ(utf16.out, hex("00 41 00 7a")) << row.name;
        // The pointer comparisons below are matched against a bool, so they fail both ways: when a
        // row loses the shared ASCII function, and when TIS-620 or US8ICL takes it over by
        // mistake.
        const bool one_byte_operations = id != ZRSTR_CS_TH8TISASCII && id != ZRSTR_CS_US8ICL;
        EXPECT_EQ(row.count_char == zrstr_ascii_count_char, one_byte_operations) << row.name;
        // US8ICL does share this one. Only TIS-620, where a character can span two bytes, has a
        // different function.
        EXPECT_EQ(row.locate_char == zrstr_ascii_locate_char, id != ZRSTR_CS_TH8TISASCII)
            << row.name;
        // Here the exception is US8ICL, whose space is byte 40 and not 20; TIS-620 keeps the ASCII
        // function.
        EXPECT_EQ(row.get_first_trailing_space == zrstr_ascii_get_first_trailing_space,
                  id != ZRSTR_CS_US8ICL)
            << row.name;
        EXPECT_EQ(row.isspace == zrstr_ascii_isspace, id != ZRSTR_CS_US8ICL) << row.name;
    }
    const Result r = zrstr_test::convert(ZRSTR_CS_US8ICL, ZRSTR_CS_VN8VN3, hex("c1 b0"), 8);
    EXPECT_EQ(r.out, bytes("A?"));  // into VN8VN3 as into ASCII
    EXPECT_EQ(r.flags, ZRSTR_CONV_REPLACED);
}

// Counting stops at a NUL but never reads past byte_cnt; locating no
// character, or in an empty text, gives -1, -1 and 0.
TEST(ZrstrSingleByteRows, StringOperationsStayInsideTheirLengths) {
    // KOI8-R can stand for the rows that share the ASCII operations, because the test above pins
    // them to the same function pointers.
    const zrstr_charset_t& row = zrstr_charsets[ZRSTR_CS_CL8KOI8R];
    // The NUL at index 2 ends the count at 2 although byte_cnt allows 4; in the next call byte_cnt
    // ends it first.
    EXPECT_EQ(row.count_char(hex("61 62 00 63").data(), 4), 2);
    EXPECT_EQ(row.count_char(hex("61 62 00 63").data(), 1), 1);
    const auto unterminated = std::make_unique<uint8_t[]>(3);  // ASan reports a read past it
    // make_unique zeroes the array, and a zero would stop the count at once. Filled with C1,
    // nothing but byte_cnt can end it.
    std::fill_n(unterminated.get(), 3, 0xC1);
    EXPECT_EQ(row.count_char(unterminated.get(), 3), 3);
    for (const int32_t char_pos : {0, -2}) {
        // Seeded with 7, which no expected answer contains, so an output the call leaves untouched
        // fails the comparison.
        int32_t start = 7, end = 7, count = 7;
        row.locate_char(unterminated.get(), 3, char_pos, &start, &end, &count);
        EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{-1, -1, 0}))
            << char_pos;
    }
    int32_t start = 7, end = 7, count = 7;
    row.locate_char(unterminated.get(), 0, 2, &start, &end, &count);
    EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{-1, -1, 0}));
    // Asking for character 5 of 3 gives the last one: start and end are both offset 2, and count
    // is 3, the number of characters reached.
    row.locate_char(unterminated.get(), 3, 5, &start, &end, &count);
    EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{2, 2, 3}));
}

// One conversion through the table, with in and out as hex. read is the number of source bytes
// used, which is where a caller with a small buffer would resume. It is separate from
// zrstr_test::CellCase, which also carries a description.
struct CellCase {
    int32_t src;
    int32_t dst;
    const char* in;
    int32_t out_size;
    const char* out;
    int32_t flags;
    int32_t read;
};

TEST(ZrstrSingleByteRows, CellsIntoAsciiAndBetweenRows) {
    // The second case shows both flags: 41 is copied, c1 becomes 3f, and the two output bytes are
    // full before 42, so flags are 2 + 1 = 3 and read is 2. In the UTF8 to CL8KOI8R case the three
    // bytes e2 82 ac give a single 3f, so 5 bytes read become 2 written.
    const CellCase cases[] = {
        {ZRSTR_CS_CL8KOI8R, ZRSTR_CS_ASCII, "41 c1 7f", 8, "41 3f 7f", 2, 3},
        {ZRSTR_CS_CL8KOI8R, ZRSTR_CS_ASCII, "41 c1 42", 2, "41 3f", 3, 2},
        {ZRSTR_CS_WE8ISO8859P1, ZRSTR_CS_ASCII, "7f 80 ff", 8, "7f 3f 3f", 2, 3},  // C1 is not ASCII
        {ZRSTR_CS_TH8TISASCII, ZRSTR_CS_ASCII, "0e 31 a1", 8, "0e 31 3f", 2, 3},
        {ZRSTR_CS_US8ICL, ZRSTR_CS_ASCII, "c1 81 f0 40 15 25", 8, "41 61 30 20 0a 0a", 0, 6},
        {ZRSTR_CS_US8ICL, ZRSTR_CS_ASCII, "6f 41", 8, "3f 3f", 2,
         2},  // a real "?" sets the flag too
        // Through UCS-2: U+011E has no byte in ISO-8859-2; to itself a copy.
        {ZRSTR_CS_WE8ISO8859P9, ZRSTR_CS_EE8ISO8859P2, "d0 41", 8, "3f 41", 2, 2},
        {ZRSTR_CS_WE8ISO8859P9, ZRSTR_CS_WE8ISO8859P9, "d0 41", 8, "d0 41", 0, 2},
        {ZRSTR_CS_WE8MSWIN1252, ZRSTR_CS_UTF8, "80 e9", 8, "e2 82 ac c3 a9", 0, 2},
        {ZRSTR_CS_UTF8, ZRSTR_CS_CL8KOI8R, "d0 b0 e2 82 ac", 8, "c1 3f", 2, 5},
        {ZRSTR_CS_UTF16, ZRSTR_CS_EL8ISO8859P7, "20 ac 03 a3", 8, "a4 d3", 0, 4},
        {ZRSTR_CS_ASCII, ZRSTR_CS_US8ICL, "23 a3", 8, "6f 7b", 2, 2},
    };
    for (const CellCase& c : cases) {
        // The cell is looked up as convert_to[dst] in the source row, so a wrong table entry fails
        // here as well as a wrong conversion.
        const Result r = zrstr_test::convert(c.src, c.dst, hex(c.in), c.out_size);
        const std::string what =
            std::string(zrstr_charsets[c.src].name) + " to " + zrstr_charsets[c.dst].name;
        EXPECT_FALSE(r.overran) << what;
        EXPECT_EQ(r.out, hex(c.out)) << what << " " << c.in;
        EXPECT_EQ(r.flags, c.flags) << what << " " << c.in;
        EXPECT_EQ(r.read, c.read) << what << " " << c.in;
    }
}

TEST(ZrstrSingleByteRows, UnicodeSlotsAtTheirEdges) {
    // Each row is here for a reason: ISO-8859-2 maps a1 to U+0104, a unit whose two bytes differ
    // and are both nonzero, ISO-8859-6 has no character at a1, and US8ICL writes 6f as its
    // question mark.
    const zrstr_charset_t& p2 = zrstr_charsets[ZRSTR_CS_EE8ISO8859P2];
    const zrstr_charset_t& p6 = zrstr_charsets[ZRSTR_CS_AR8ISO8859P6];
    const zrstr_charset_t& icl = zrstr_charsets[ZRSTR_CS_US8ICL];
    // Output sizes that are no multiple of the unit probe the cut: 7 bytes hold one UCS-4 unit, so
    // 41 is written, a1 stays unread and the flag is 1. In the odd-byte case 0041, 0104 and 4e00
    // give 41, a1 and 3f; the seventh byte is left, so read is 6 and flags are 2 + 1 = 3.
    const SlotCase cases[] = {
        {"a byte without a character decodes to ?", p6.to_ucs2, "a1 c1", 8, "00 3f 06 21", 2, 2},
        {"to_ucs2 writes whole units only", p2.to_ucs2, "41 42", 3, "00 41", 1, 1},
        {"to_ucs4 writes whole units only", p2.to_ucs4, "41 a1", 7, "00 00 00 41", 1, 1},
        {"to_ucs2 little-endian", p2.to_ucs2, "a1", 2, "04 01", 0, 1, 0},
        {"from_ucs2 leaves the odd byte unread", p2.from_ucs2, "00 41 01 04 4e 00 00", 8,
         "41 a1 3f", 3, 6},
        // Long inputs mixing ASCII and other units, in both byte orders.
        {"from_ucs2 over runs of ASCII", p2.from_ucs2, "00 41 00 42 00 43 00 44 00 e9 00 45 00 46 00 47 00 48 00 49",
         16, "41 42 43 44 e9 45 46 47 48 49", 0, 20},
        {"from_ucs2 over runs of ASCII, little-endian", p2.from_ucs2,
         "41 00 42 00 43 00 c1 00 44 00 45 00 46 00 47 00 00 01", 16, "41 42 43 c1 44 45 46 47 3f", 2, 18, 0},
        {"from_ucs2 over runs of ASCII into a short output", p2.from_ucs2, "00 41 00 42 00 43 00 44 00 45", 3,
         "41 42 43", 1, 6},
        {"U+0000 is byte 0", p2.from_ucs2, "00 00", 2, "00", 0, 2},
        {"from_ucs2 stops when the output is full", p2.from_ucs2, "00 41 00 42", 1, "41", 1, 2},
        {"from_ucs2 little-endian", p2.from_ucs2, "04 01", 2, "a1", 0, 2, 0},
        // A value beyond UCS-2 is no character of the set, whatever its low 16 bits.
        {"from_ucs4 replaces values above ffff", p2.from_ucs4, "00 01 00 41", 4, "3f", 2, 4},
        {"from_ucs4 replaces values above ffff in US8ICL", icl.from_ucs4, "00 01 00 c1", 4, "6f", 2,
         4},
        {"from_ucs4 little-endian", p2.from_ucs4, "41 00 00 00 41 00 01 00", 4, "41 3f", 2, 8, 0},
        {"US8ICL writes its own ?", icl.from_ucs2, "00 e9 01 00 00 3f 00 41", 8, "6f 6f 6f c1", 2,
         8},
    };
    zrstr_test::expect_slot_cases(cases);

    uint8_t out[8];
    int32_t written = 0;
    const uint8_t in[1] = {0xA1};
    // The argument 4 is the unit size: a1 becomes the single unit U+0104, expected low byte first
    // as 04 01 00 00. The read count is passed as nullptr, which these two slots must accept.
    EXPECT_EQ(p2.to_unicode(in, 1, out, 8, 4, nullptr, &written), 0);
    EXPECT_EQ(Bytes(out, out + written), hex("04 01 00 00"));
    // Two units of two bytes, low byte first: U+0104 and U+0041, which go back to a1 and 41. The
    // unit size passed is therefore 2.
    const uint8_t units[4] = {0x04, 0x01, 0x41, 0x00};
    EXPECT_EQ(p2.from_unicode(units, 4, out, 8, 2, nullptr, &written), 0);
    EXPECT_EQ(Bytes(out, out + written), hex("a1 41"));
}

// Through the generic cells at every output size, TIS-620 text with 0x0E
// bytes (a unit of two bytes to its string operations, two characters to its
// conversions) included.
TEST(ZrstrSingleByteRows, GenericCellsMatchOneCallAtEveryOutputSize) {
    const Bytes koi8r = hex("c1 e2 20 41 bf 9a b3 a3 ff");
    // The run 0e 0e and the final 0e matter most: an output boundary can fall between two bytes
    // that the string operations would keep together, and the conversion must still resume at the
    // second one.
    const Bytes tis620 = hex("0e 31 a1 0e 0e 41 db d1 0e fb 0e");
    // Holds characters of one to four bytes and the malformed byte ff, so small outputs end next
    // to every input width.
    const Bytes utf8 =
        concat({bytes("Az"), hex("d0 b0 e2 82 ac c3 a9 e0 b8 81 ff f0 9f 98 80 ce a3")});
    const struct {
        int32_t src;
        int32_t dst;
        Bytes in;
    } routes[] = {
        {ZRSTR_CS_CL8KOI8R, ZRSTR_CS_UTF8, koi8r},
        {ZRSTR_CS_UTF8, ZRSTR_CS_CL8KOI8R, utf8},
        {ZRSTR_CS_TH8TISASCII, ZRSTR_CS_UTF8, tis620},
        {ZRSTR_CS_TH8TISASCII, ZRSTR_CS_WE8MSWIN1252, tis620},
        {ZRSTR_CS_UTF8, ZRSTR_CS_TH8TISASCII, utf8},
        {ZRSTR_CS_US8ICL, ZRSTR_CS_UTF8, hex("c1 6f 15 4a 81 ff")},
        {ZRSTR_CS_UTF16, ZRSTR_CS_EL8MSWIN1253, hex("03 a3 00 41 20 ac d8 3d de 00 03 c2")},
    };
    for (const auto& route : routes) {
        const std::string what =
            std::string(zrstr_charsets[route.src].name) + " to " + zrstr_charsets[route.dst].name;
        // For the single-byte sources the first test pins these cells to one shared
        // zrstr_convert_via_ucs2, so the src and dst ids are what tells it which rows to use. With
        // the default widest of 4, resuming in chunks is tried from 4 bytes up; smaller outputs
        // get single calls only.
        zrstr_test::expect_every_output_size_matches_one_call(
            zrstr_charsets[route.src].convert_to[route.dst], route.src, route.dst, route.in, what);
    }
}

// US8ICL has no string operations: each raises under its own name.
TEST(ZrstrSingleByteRows, Us8iclStringOperationsRaiseNamingThemselves) {
    // The raised errors are read back from this session's stack, so it must exist before the first
    // stub is called and outlive the loop.
    zr_test::ScopedSessionStack session;
    const zrstr_charset_t& row = zrstr_charsets[ZRSTR_CS_US8ICL];
    uint8_t text[4] = {0xC1, 0x40, 0, 0};
    int32_t pos = 0, len = 0;
    uint8_t cut = 0;
    // The lambdas hold references to row, text and the output variables, so those must stay in
    // scope until the loop has run.
    const struct {
        const char* name;
        std::function<void()> call;
    } stubs[] = {
        {"zrstr_us8icl_count_char", [&] { row.count_char(text, 2); }},
        {"zrstr_us8icl_count_byte", [&] { row.count_byte(text, 2); }},
        {"zrstr_us8icl_is_char_leading_byte", [&] { row.is_char_leading_byte(text, 1); }},
        {"zrstr_us8icl_get_char_leading_byte", [&] { row.get_char_leading_byte(text, 1); }},
        {"zrstr_us8icl_is_char_ending_byte", [&] { row.is_char_ending_byte(text, 1); }},
        {"zrstr_us8icl_get_char_ending_byte", [&] { row.get_char_ending_byte(text, 1, 0); }},
        {"zrstr_us8icl_get_byte_pos_with_disp_size",
         [&] { row.get_byte_pos_with_disp_size(text, 2, 1, &pos, &len, &cut); }},
        {"zrstr_us8icl_convert_case", [&] { row.convert_case(2, text, 2); }},
        {"zrstr_us8icl_get_first_trailing_space", [&] { row.get_first_trailing_space(text, 2); }},
        {"zrstr_us8icl_isspace", [&] { row.isspace(text, 1); }},
    };
    for (const auto& stub : stubs) {
        EXPECT_EQ(raised_code(stub.call), ERROR_NOT_IMPLEMENTED) << stub.name;
        // The top entry belongs to the latest raise, so it is read before the next stub is called.
        // The name tells apart stubs that share one error code.
        EXPECT_STREQ(zr_err_stack_top(session.get())->function, stub.name);
    }
    EXPECT_EQ(text[0], 0xC1);  // nothing was converted
    int32_t start = 0, end = 0, count = 0;
    // locate_char is the exception: US8ICL has the ASCII row's function here, so it answers
    // instead of raising. Character 2 is the byte at offset 1, and count is 2, the characters
    // reached rather than the length.
    row.locate_char(text, 5, 2, &start, &end, &count);
    EXPECT_EQ((std::vector<int32_t>{start, end, count}), (std::vector<int32_t>{1, 1, 2}));
}

}  // namespace
