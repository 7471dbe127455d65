// The ISO2022-KR row: its writers (designator per line, shift codes, the
// closing SI kept in every output), its readers, the generic cell that keeps
// the shift state across passes, locate_char, the raising string operations,
// and interchange with glibc iconv and Python's iso2022_kr codec (they write
// the designator once per text, this row once per line).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/err/client_try.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_iconv.h"
#include "zrstr_iso2022kr_fixture.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::raised_code;
using zrstr_test::hex;
using zrstr_test::Iconv;
using zrstr_test::Result;
using zrstr_test::SlotCase;

// ESC $ ) C as hex text: it assigns KS X 1001 to the set that SO (0e) shifts to and SI (0f)
// leaves.
constexpr char kDesignator[] = "1b 24 29 43";

std::string designated(const std::string& rest) { return std::string(kDesignator) + " " + rest; }

TEST(ZrstrIso2022krRow, WritersShiftDesignatePerLineAndAlwaysCloseInAscii) {
    // SlotCase holds pointers: the expected streams live here.
    const std::string two_lines = "41 " + designated("0e 30 21 30 22 0f 0a ") + designated("0e 30 21 0f");
    // U+AC02 has no KS X 1001 code, and its "?" is ASCII, so the run closes with SI before it and
    // opens again with SO behind it. The designator is not repeated, as the line is still the
    // same.
    const std::string run_with_gap = designated("0e 30 21 0f 3f 0e 30 21 0f");
    // Nine bytes: 41, four of designator, SO, two of the pair, SI. With room for 8 the writer must
    // stop after 41 and report two bytes read, rather than leave the stream in Korean mode.
    const std::string a_and_char = "41 " + designated("0e 30 21 0f");
    // The SI that the letter needs is also the closing one, so none follows the 41.
    const std::string char_then_a = designated("0e 30 21 0f 41");
    const std::string one_char = designated("0e 30 21 0f");
    // Each row gives the input, the output size in bytes, the expected output, the flags and the
    // input bytes read. A trailing 0 selects little-endian units, so "00 ac" is U+AC00.
    const SlotCase cases[] = {
        {"designator again after a line feed", zrstr_iso2022kr_from_ucs2, "00 41 ac 00 ac 01 00 0a ac 00", 64,
         two_lines.c_str(), 0, 10},
        {"unmappable inside a Korean run", zrstr_iso2022kr_from_ucs2, "ac 00 ac 02 ac 00", 64, run_with_gap.c_str(),
         ZRSTR_CONV_REPLACED, 6},
        {"no room for the closing SI: the character waits", zrstr_iso2022kr_from_ucs2, "00 41 ac 00", 8, "41",
         ZRSTR_CONV_PARTIAL, 2},
        {"room for character and SI", zrstr_iso2022kr_from_ucs2, "00 41 ac 00", 9, a_and_char.c_str(), 0, 4},
        {"from_ucs4 closes with SI", zrstr_iso2022kr_from_ucs4, "00 00 ac 00 00 00 00 41", 64, char_then_a.c_str(), 0,
         8},
        {"from_ucs4 above U+FFFF", zrstr_iso2022kr_from_ucs4, "00 01 ac 00", 64, "3f", ZRSTR_CONV_REPLACED, 4},
        {"from_ucs4 shorter than a unit", zrstr_iso2022kr_from_ucs4, "00 00 00", 64, "", ZRSTR_CONV_PARTIAL, 0},
        {"from_ucs2 little-endian", zrstr_iso2022kr_from_ucs2, "00 ac", 64, one_char.c_str(), 0, 2, 0},
    };
    zrstr_test::expect_slot_cases(cases);
}

TEST(ZrstrIso2022krRow, ReadersFollowDesignatorAndShifts) {
    const std::string text = designated("0e 30 21 0f 41");
    // Six bytes, of which five are read: the designator and SO are consumed, and the lone 30 waits
    // for its second byte.
    const std::string cut_pair = designated("0e 30");
    // 22 68 is no character, so 22 alone becomes "?" and reading resumes at 68. That byte finds SI
    // instead of a second byte and becomes the other "?", while the SI still shifts.
    const std::string bad_pair = designated("0e 22 68 0f");
    const SlotCase cases[] = {
        {"Hangul and ASCII", zrstr_iso2022kr_to_ucs2, text.c_str(), 64, "ac 00 00 41", 0, 9},
        {"to_ucs4 little-endian", zrstr_iso2022kr_to_ucs4, text.c_str(), 64, "00 ac 00 00 41 00 00 00", 0, 9, 0},
        {"SO before a designator", zrstr_iso2022kr_to_ucs2, "0e 41", 64, "00 3f 00 41", ZRSTR_CONV_REPLACED, 2},
        {"another escape", zrstr_iso2022kr_to_ucs2, "1b 28 42 41", 64, "00 3f 00 28 00 42 00 41", ZRSTR_CONV_REPLACED,
         4},
        {"cut designator", zrstr_iso2022kr_to_ucs2, "1b 24 29", 64, "", ZRSTR_CONV_PARTIAL, 0},
        {"cut pair", zrstr_iso2022kr_to_ucs2, cut_pair.c_str(), 64, "", ZRSTR_CONV_PARTIAL, 5},
        {"pair without a character", zrstr_iso2022kr_to_ucs2, bad_pair.c_str(), 64, "00 3f 00 3f", ZRSTR_CONV_REPLACED, 8},
        {"byte of 0x80 or more", zrstr_iso2022kr_to_ucs2, "b0 41", 64, "00 3f 00 41", ZRSTR_CONV_REPLACED, 2},
    };
    zrstr_test::expect_slot_cases(cases);

    // Holds its input as a std::string, so rows can build it in place with designated(); SlotCase
    // keeps bare pointers and needs named strings.
    struct Cell {
        int32_t src, dst;
        std::string in;
        int32_t out_size;
        const char* out;
        int32_t flags;
    };
    // EUCKR and MSWIN949 output is the shifted pair with 0x80 added to each byte: 30 21 becomes b0
    // a1. After a bad pair only one byte is dropped, so 22 68 30 21 0f pairs anew as "?", 68 30
    // (e8 b0), and "?" for 21 before the SI. An ff at the end counts as a cut character and waits,
    // while ff before 41 is replaced. Between two ISO2022-KR texts an SO without a designator is
    // kept as it is.
    const Cell cells[] = {
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_ASCII, text, 64, "3f 41", ZRSTR_CONV_REPLACED},
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_EUCKR, text, 64, "b0 a1 41", 0},
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_MSWIN949, text, 2, "b0 a1", ZRSTR_CONV_PARTIAL},
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_EUCKR, text, 1, "", ZRSTR_CONV_PARTIAL},
        // A shifted pair without a character is "?" for its first byte, the SI still shifts.
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_EUCKR, designated("0e 30 0f 41"), 64, "3f 41", ZRSTR_CONV_REPLACED},
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_MSWIN949, designated("0e 22 68 30 21 0f"), 64, "3f e8 b0 3f",
         ZRSTR_CONV_REPLACED},
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_UTF8, text, 64, "ea b0 80 41", 0},
        {ZRSTR_CS_EUCKR, ZRSTR_CS_ISO2022KR, "41 ff", 64, "41", ZRSTR_CONV_PARTIAL},
        {ZRSTR_CS_EUCKR, ZRSTR_CS_ISO2022KR, "ff 41", 64, "3f 41", ZRSTR_CONV_REPLACED},
        {ZRSTR_CS_MSWIN949, ZRSTR_CS_ISO2022KR, "81 41 42", 64, "3f 42", ZRSTR_CONV_REPLACED},
        {ZRSTR_CS_ISO2022KR, ZRSTR_CS_ISO2022KR, "0e 41", 1, "0e", ZRSTR_CONV_PARTIAL},
    };
    for (const Cell& c : cells) {
        const Result r = zrstr_test::convert(c.src, c.dst, hex(c.in), c.out_size);
        EXPECT_FALSE(r.overran) << c.src << " " << c.dst << " " << c.in;
        EXPECT_EQ(r.out, hex(c.out)) << c.src << " " << c.dst << " " << c.in;
        EXPECT_EQ(r.flags, c.flags) << c.src << " " << c.dst << " " << c.in;
    }
}

// Every 7-bit pair in Korean mode, then SI and "A": the direct cells into
// EUCKR and MSWIN949 give what the generic conversion through UCS-2 gives.
// (The narrowing into ASCII takes any shifted pair as one character.)
TEST(ZrstrIso2022krRow, DirectCellsAgreeWithTheGenericConversionOnEveryPair) {
    for (const int32_t dst : {ZRSTR_CS_EUCKR, ZRSTR_CS_MSWIN949}) {
        // Runs over control values too, so SO, SI, ESC and line feed turn up in both places of the
        // pair, where the two paths could most easily part. That makes 16,384 pairs for each
        // target.
        for (int row = 0; row < 0x80; ++row) {
            for (int cell = 0; cell < 0x80; ++cell) {
                Bytes in = hex(designated("0e"));
                in.insert(in.end(), {static_cast<uint8_t>(row), static_cast<uint8_t>(cell), 0x0F, 'A'});
                const Result direct = zrstr_test::convert(ZRSTR_CS_ISO2022KR, dst, in, 16);
                // Calls the generic function by name, since convert() with the same two charsets
                // takes the direct cell.
                const Result generic = zrstr_test::cell(zrstr_iso2022kr_convert_via_ucs2, ZRSTR_CS_ISO2022KR, dst, in, 16);
                ASSERT_EQ(direct.out, generic.out) << dst << " " << std::hex << row << " " << cell;
                ASSERT_EQ(direct.flags, generic.flags) << dst << " " << std::hex << row << " " << cell;
                // Equal output is not enough: a caller resumes from the count of bytes read, so
                // both paths must consume the same.
                ASSERT_EQ(direct.read, generic.read) << dst << " " << std::hex << row << " " << cell;
            }
        }
    }
}

// A Korean run far longer than one pass of the generic conversion (16,000
// units) converts whole: the passes after the first stay in Korean mode.
TEST(ZrstrIso2022krRow, GenericCellKeepsTheShiftStateAcrossPasses) {
    // One designator and one SO serve all 40,000 characters, which need at least three passes. A
    // pass that began in ASCII would turn 30 21 into "0!".
    Bytes text = hex(designated("0e"));
    Bytes utf8;
    for (int k = 0; k < 40000; ++k) {
        text.insert(text.end(), {0x30, 0x21});  // U+AC00
        const Bytes c = zrstr_test::utf8_of(0xAC00);
        utf8.insert(utf8.end(), c.begin(), c.end());
    }
    text.insert(text.end(), {0x0F, 'A'});
    utf8.push_back('A');
    // The output size is exactly that of the expected text, 120,001 bytes, so it must also fit
    // without slack.
    const Result r = zrstr_test::convert(ZRSTR_CS_ISO2022KR, ZRSTR_CS_UTF8, text, static_cast<int32_t>(utf8.size()));
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.read, static_cast<int32_t>(text.size()));
    EXPECT_TRUE(r.out == utf8);
    // A full output stops behind the last whole character.
    const Result cut = zrstr_test::convert(ZRSTR_CS_ISO2022KR, ZRSTR_CS_UTF8, text, 3 * 20000 + 2);
    // 60,002 bytes hold 20,000 characters of three bytes, and the two left over stay unused. The
    // bytes read are the designator and SO (5) plus 20,000 pairs.
    EXPECT_EQ(cut.flags, ZRSTR_CONV_PARTIAL);
    EXPECT_EQ(cut.written, 3 * 20000);
    EXPECT_EQ(cut.read, 5 + 2 * 20000);
}

TEST(ZrstrIso2022krRow, LocateCharSkipsShiftCodesAndDesignators) {
    struct Case {
        std::string text;
        // char_pos counts from 1, start and end are byte offsets from 0, and count is the number
        // of characters up to the one found. In pairs the designator fills 0-3, SO 4, the
        // characters 5-6 and 7-8, and SI 9. A position past the end gives the last byte and the
        // full count; position 0 or an empty text gives -1, -1 and 0.
        int32_t char_pos, start, end, count;
    };
    const std::string pairs = designated("0e 30 21 30 22 0f");
    const Case cases[] = {
        {pairs, 2, 7, 8, 2},
        {pairs, 1, 5, 6, 1},
        {pairs, 9, 9, 9, 2},  // the trailing SI stands for the end
        {pairs, 0, -1, -1, 0},
        {"41 0e 42", 2, 2, 2, 2},  // SO without a designator still sets the width
        {"41 42", 5, 1, 1, 2},
        {"", 1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        const Bytes t = hex(c.text);
        // data() of an empty vector may be null, so the empty text passes the address of a real
        // byte with length 0.
        const uint8_t dummy = 0;
        // Preset to a value other than -1 and 0, so that the rows without a character show whether
        // the function stores its results.
        int32_t start = 7, end = 7, count = 7;
        zrstr_iso2022kr_locate_char(t.empty() ? &dummy : t.data(), static_cast<int32_t>(t.size()), c.char_pos,
                                    &start, &end, &count);
        EXPECT_EQ(start, c.start) << c.text << " " << c.char_pos;
        EXPECT_EQ(end, c.end) << c.text << " " << c.char_pos;
        EXPECT_EQ(count, c.count) << c.text << " " << c.char_pos;
    }
}

TEST(ZrstrIso2022krRow, StringOperationsRaiseNotImplementedNamingThemselves) {
    // Must outlive the calls: the error entries checked below are read from this session's stack.
    zr_test::ScopedSessionStack session;
    // Calling through the table checks the slots as well as the functions, because a slot wired to
    // the wrong operation would record another name.
    const zrstr_charset_t& row = zrstr_charsets[ZRSTR_CS_ISO2022KR];
    uint8_t text[4] = {'a', ' ', 0, 0};
    int32_t a = 0, b = 0;
    uint8_t cut = 0;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"zrstr_iso2022kr_count_char", [&] { row.count_char(text, 2); }},
        {"zrstr_iso2022kr_count_byte", [&] { row.count_byte(text, 1); }},
        {"zrstr_iso2022kr_is_char_leading_byte", [&] { row.is_char_leading_byte(text, 0); }},
        {"zrstr_iso2022kr_get_char_leading_byte", [&] { row.get_char_leading_byte(text, 0); }},
        {"zrstr_iso2022kr_is_char_ending_byte", [&] { row.is_char_ending_byte(text, 0); }},
        {"zrstr_iso2022kr_get_char_ending_byte", [&] { row.get_char_ending_byte(text, 0, 0); }},
        {"zrstr_iso2022kr_get_byte_pos_with_disp_size",
         [&] { row.get_byte_pos_with_disp_size(text, 2, 1, &a, &b, &cut); }},
        {"zrstr_iso2022kr_convert_case", [&] { row.convert_case(1, text, 2); }},
        {"zrstr_iso2022kr_get_first_trailing_space", [&] { row.get_first_trailing_space(text, 2); }},
        {"zrstr_iso2022kr_isspace", [&] { row.isspace(text, 1); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(raised_code(call), ERROR_NOT_IMPLEMENTED) << name;
        // Reads the entry that the call just above pushed, so the two checks have to stay in this
        // order.
        EXPECT_STREQ(zr_err_stack_top(session.get())->function, name);
    }
}

Bytes sample_utf8() {
    return Bytes(std::begin(zrstr_test::kIso2022krSampleUtf8), std::end(zrstr_test::kIso2022krSampleUtf8));
}

// This row's stream of a text, with every designator after the first dropped.
Bytes designator_once(const Bytes& stream) {
    const Bytes d = hex(kDesignator);
    Bytes out;
    bool seen = false;
    for (size_t i = 0; i < stream.size();) {
        // The length test comes first so that std::equal cannot read past the end when fewer than
        // four bytes remain. Plain byte matching needs no shift state, as 1b lies outside the
        // 21-7e range of KS X 1001 pair bytes.
        if (stream.size() - i >= d.size() && std::equal(d.begin(), d.end(), stream.begin() + static_cast<long>(i))) {
            if (!seen) out.insert(out.end(), d.begin(), d.end());
            seen = true;
            i += d.size();
            continue;
        }
        out.push_back(stream[i++]);
    }
    return out;
}

TEST(ZrstrIso2022krRow, InterchangesWithPythonsCodecAndIconv) {
    const Bytes utf8 = sample_utf8();
    const Bytes python(std::begin(zrstr_test::kIso2022krSamplePython), std::end(zrstr_test::kIso2022krSamplePython));
    const Result ours = zrstr_test::convert(ZRSTR_CS_UTF8, ZRSTR_CS_ISO2022KR, utf8, 256);
    ASSERT_EQ(ours.flags, 0);
    // The streams can match only after the repeats are dropped; the shift codes and pairs must
    // then agree byte for byte.
    EXPECT_EQ(designator_once(ours.out), python);
    EXPECT_EQ(zrstr_test::convert(ZRSTR_CS_ISO2022KR, ZRSTR_CS_UTF8, python, 256).out, utf8);

    Iconv to_stream("ISO-2022-KR", "UTF-8"), from_stream("UTF-8", "ISO-2022-KR");
    ASSERT_TRUE(to_stream.ok() && from_stream.ok());
    Bytes decoded, iconv_stream;
    // Takes our stream with its designators left in, so glibc has to accept the repeated ones.
    ASSERT_TRUE(from_stream.convert(ours.out, &decoded));
    EXPECT_EQ(decoded, utf8);
    ASSERT_TRUE(to_stream.convert(utf8, &iconv_stream));  // the designator at the very start
    // iconv's stream is not compared with ours byte for byte, since its designator may stand
    // elsewhere; it only has to read back as the same text.
    const Result back = zrstr_test::convert(ZRSTR_CS_ISO2022KR, ZRSTR_CS_UTF8, iconv_stream, 256);
    EXPECT_EQ(back.flags, 0);
    EXPECT_EQ(back.out, utf8);
}

}  // namespace
