// Pattern search (KMP, both directions, occurrences, overlap, unit
// alignment), the failure table, the wildcard search and the hex dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"
#include "zrstr/zrstr_search.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::raised_code;
using zrstr_test::bytes;
using zrstr_test::hex;

// One row of the table for zrstr_search, filled in by position. A -1 among the expected positions
// marks a slot that was asked for but found no occurrence, and the result is then -1 as well.
// count covers the occurrences the scan passed, including those before occ_start: with occ_start
// 2, "ab" in "abcabcab" gives positions 3, 6, -1 but count 3.
struct SearchCase {
    const char* what;
    const char* src;
    const char* ptn;
    int32_t unit_size;
    uint8_t forward;
    int32_t pos;
    int32_t occ_start;
    uint8_t overlap;
    std::vector<int32_t> positions;  // occ_cnt = its size unless given below
    int32_t count;
    int32_t result;
    std::optional<int32_t> occ_cnt = std::nullopt;
};

// Differs from -1, which the search writes itself, and lies beyond any position in the short texts
// of the tables, so an entry still holding it was not written.
constexpr int32_t kUntouched = 99;

// The positions buffer of a case: its expected entries and one more behind
// them, all kUntouched, so a write past occ_cnt shows.
std::vector<int32_t> positions_buffer(const std::vector<int32_t>& expected) {
    // The extra entry also gives a case without positions a real buffer, so a write made when
    // nothing was requested lands on the guard and shows.
    return std::vector<int32_t>(expected.size() + 1, kUntouched);
}

// Takes its list by value, so the case keeps its own positions. Appending the guard lets one
// comparison check both the entries and the element behind them.
std::vector<int32_t> with_guard(std::vector<int32_t> expected) {
    expected.push_back(kUntouched);
    return expected;
}

TEST(ZrstrSearch, FindsCountsAndNumbersOccurrences) {
    // Positions count from the start of the text in both directions, but the direction decides
    // which matches survive without overlap. In "aaaaa" a backward search for "aa" takes 3, then
    // 1, and leaves byte 0 alone, where a forward one would take 0 and 2. The scan ends once its
    // slots are full, so "ab" in "abababab" with two slots counts 2, not 4. A negative occ_cnt
    // stores nothing, yet counts all occurrences and returns 0.
    const SearchCase cases[] = {
        {"forward", "abcabcab", "ab", 1, 1, 0, 1, 0, {0, 3, 6}, 3, 0},
        {"from the second occurrence", "abcabcab", "ab", 1, 1, 0, 2, 0, {3, 6, -1}, 3, -1},
        {"backward", "abcabcab", "ab", 1, 0, 0, 1, 0, {6, 3, 0}, 3, 0},
        {"forward from pos", "abcabcab", "ab", 1, 1, 1, 1, 0, {3, 6}, 2, 0},
        {"backward skipping the last byte", "abcabcab", "ab", 1, 0, 2, 1, 0, {3, 0}, 2, 0},
        {"overlapping", "aaaa", "aa", 1, 1, 0, 1, 1, {0, 1, 2}, 3, 0},
        {"not overlapping", "aaaa", "aa", 1, 1, 0, 1, 0, {0, 2, -1}, 2, -1},
        {"backward overlapping", "aaaa", "aa", 1, 0, 0, 1, 1, {2, 1, 0}, 3, 0},
        {"pattern longer than the text", "ab", "abc", 1, 1, 0, 1, 0, {-1, -1}, 0, -1},
        {"periodic pattern", "abababab", "abab", 1, 1, 0, 1, 1, {0, 2, 4}, 3, 0},
        {"stops after the last wanted", "abababab", "ab", 1, 1, 0, 1, 0, {0, 2}, 2, 0},
        {"backward not overlapping", "aaaaa", "aa", 1, 0, 0, 1, 0, {3, 1, -1}, 2, -1},
        {"no occurrence requested", "abab", "ab", 1, 1, 0, 1, 0, {}, 0, 0, 0},
        {"negative count of occurrences", "abab", "ab", 1, 1, 0, 5, 1, {}, 2, 0, -1},
        {"none requested of a pattern longer than the text", "ab", "abc", 1, 1, 0, 1, 0, {}, 0, 0, -1},
    };
    for (const SearchCase& c : cases) {
        const Bytes src = bytes(c.src), ptn = bytes(c.ptn);
        std::vector<int32_t> positions = positions_buffer(c.positions);
        // The size of the list cannot express a negative count, so such rows give occ_cnt
        // themselves.
        const int32_t occ_cnt = c.occ_cnt.value_or(static_cast<int32_t>(c.positions.size()));
        // Starts at a value no case expects, so the check on count also proves that the search
        // sets it when it finds or is asked for nothing.
        int32_t count = 99;
        const int32_t result = zrstr_search(src.data(), static_cast<int32_t>(src.size()), ptn.data(),
                                            static_cast<int32_t>(ptn.size()), c.unit_size, c.forward, c.pos,
                                            c.occ_start, occ_cnt, c.overlap, &count, positions.data());
        EXPECT_EQ(positions, with_guard(c.positions)) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

// With 2-byte units a match at an odd offset is not counted, and it does not
// hide the aligned match that overlaps it.
TEST(ZrstrSearch, UnalignedMatchesAreNotCountedAndHideNothing) {
    const Bytes src = hex("00 41 41 00 41 41 41 00");
    const Bytes ptn = hex("41 41");
    std::vector<int32_t> positions(2, 99);
    int32_t count = 0;
    // Lengths are passed in bytes (8 and 2) while positions come back in units. Two slots are
    // requested and only one aligned match exists, hence the -1 as result and in the second slot.
    EXPECT_EQ(zrstr_search(src.data(), 8, ptn.data(), 2, 2, 1, 0, 1, 2, 0, &count, positions.data()), -1);
    EXPECT_EQ(positions, (std::vector<int32_t>{2, -1}));  // byte 4 is unit 2; bytes 1 and 5 do not count
    EXPECT_EQ(count, 1);
}

// Each table is built into ptn_len entries with a guard entry behind them,
// which the builder must leave alone.
TEST(ZrstrSearch, FailureTableForwardAndBackwardFillsExactlyPtnLenEntries) {
    struct TableCase {
        const char* ptn;
        uint8_t forward;
        std::vector<int32_t> next;
    };
    // An entry is the pattern index to compare next after a mismatch, and it skips indexes that
    // hold the same byte and would fail again. In forward "abab", index 2 holds "a" like index 0,
    // so it gets -1, meaning the text moves on. In "abcabd", index 5 falls back to 2, because "ab"
    // has matched and "c" differs from "d". The backward table mirrors this: matching starts at
    // index 3, and 4, the pattern length, takes the place of -1.
    const TableCase cases[] = {
        {"abab", 1, {-1, 0, -1, 0}},
        {"abcabd", 1, {-1, 0, 0, -1, 0, 2}},
        {"abab", 0, {3, 4, 3, 4}},
    };
    for (const TableCase& c : cases) {
        const Bytes ptn = bytes(c.ptn);
        std::vector<int32_t> next = positions_buffer(c.next);
        zrstr_kmp_build_next(ptn.data(), static_cast<int32_t>(ptn.size()), c.forward, next.data());
        EXPECT_EQ(next, with_guard(c.next)) << c.ptn << " forward " << int(c.forward);
    }
}

// The public scan with a table from the public builder (ptn_len entries, no
// border stored) finds what zrstr_search finds, overlapping or not, in both
// directions; periodic patterns make the border matter.
TEST(ZrstrSearch, PublicScanWithPublicTableAgreesWithSearch) {
    // "aabaa" shows why the border matters here: going forward it occurs at 0, 3, 7, 10 and 13
    // with overlap, but only at 0, 7 and 13 without.
    const Bytes src = bytes("aabaabaaabaabaabaaaab");
    const int32_t src_len = static_cast<int32_t>(src.size());
    for (const char* text : {"aa", "aabaa", "abaab", "aaab", "b"}) {
        const Bytes ptn = bytes(text);
        const int32_t ptn_len = static_cast<int32_t>(ptn.size());
        for (uint8_t forward : {0, 1}) {
            for (uint8_t overlap : {0, 1}) {
                // Twelve slots are more than any of these patterns can fill ("aa" has the most
                // occurrences, nine with overlap), so each scan runs to the end of the text and
                // has to resume correctly after every match.
                std::vector<int32_t> expected(12), found(12);
                int32_t expected_count = 0, found_count = 0;
                const int32_t expected_result = zrstr_search(src.data(), src_len, ptn.data(), ptn_len, 1, forward, 0,
                                                             1, 12, overlap, &expected_count, expected.data());
                std::vector<int32_t> next(ptn.size());
                zrstr_kmp_build_next(ptn.data(), ptn_len, forward, next.data());
                int32_t src_start = 0, ptn_start = 0;
                // The window turns direction and pos into the start indexes of text and pattern
                // that the scan takes. The same forward value must go to the table, the window and
                // the scan, since a table built for one direction does not fit the other.
                zrstr_search_window(src.data(), src_len, ptn.data(), ptn_len, 1, forward, 0, &src_start, &ptn_start);
                EXPECT_EQ(zrstr_kmp_search(src.data(), src_len, ptn.data(), ptn_len, 1, forward, src_start,
                                           ptn_start, 1, 12, overlap, next.data(), &found_count, found.data()),
                          expected_result);
                EXPECT_EQ(found, expected) << text << " forward " << int(forward) << " overlap " << int(overlap);
                EXPECT_EQ(found_count, expected_count) << text;
            }
        }
    }
}

// A long random-ish text against a plain scan: both directions, overlap or not.
TEST(ZrstrSearch, AgreesWithAPlainScanOnALongText) {
    std::string text;
    // The fixed seed makes the text the same on every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245 + 12345;
        // Uses the upper bits because the low bits of such a generator repeat with short periods.
        // Only three letters occur, which makes partial matches frequent and exercises the
        // fallbacks.
        text += static_cast<char>('a' + (seed >> 16) % 3);
    }
    for (const std::string pattern : {"ab", "aba", "abcab", "aaa", "cbacba"}) {
        for (uint8_t overlap : {0, 1}) {
            std::vector<int32_t> expected;
            for (size_t at = text.find(pattern); at != std::string::npos;
                 at = text.find(pattern, at + (overlap ? 1 : pattern.size())))
                expected.push_back(static_cast<int32_t>(at));
            // One slot more than there are matches keeps the search from stopping at the last one,
            // so a surplus match would have room to appear. The slot is dropped before the
            // comparison.
            std::vector<int32_t> found(expected.size() + 1);
            int32_t count = 0;
            zrstr_search(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                         reinterpret_cast<const uint8_t*>(pattern.data()), static_cast<int32_t>(pattern.size()),
                         1, 1, 0, 1, static_cast<int32_t>(found.size()), overlap, &count, found.data());
            found.pop_back();
            EXPECT_EQ(found, expected) << pattern << " overlap " << int(overlap);
            // Without overlap the two directions may choose different matches, as 0 and 2 against
            // 3 and 1 for "aa" in "aaaaa", so reversing the forward list would prove nothing.
            if (overlap) {  // backward with overlap finds the same set, last first
                std::vector<int32_t> back(expected.size());
                zrstr_search(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                             reinterpret_cast<const uint8_t*>(pattern.data()),
                             static_cast<int32_t>(pattern.size()), 1, 0, 0, 1, static_cast<int32_t>(back.size()),
                             1, &count, back.data());
                EXPECT_EQ(back, std::vector<int32_t>(expected.rbegin(), expected.rend())) << pattern;
            }
        }
    }
}

// Writes each unit high byte first, so the fullwidth underscore U+FF3F becomes FF 3F and "_"
// becomes 00 5F.
Bytes ucs2(const std::u16string& text) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// In these rows partial is the number of bytes a candidate had matched when the text ran out, and
// 0 if none did. "ab_" in "xxab" matches two 2-byte units and then lacks a third, which gives 4.
// occ_start and occ_cnt come last so that most rows can leave them at their defaults.
struct WildcardCase {
    const char* what;
    std::u16string src;
    std::u16string ptn;
    uint8_t forward;
    int32_t pos;
    uint8_t overlap;
    std::vector<int32_t> positions;  // occ_cnt = its size unless given below
    int32_t count;
    int32_t partial;
    int32_t occ_start = 1;
    std::optional<int32_t> occ_cnt = std::nullopt;
};

TEST(ZrstrWildcardSearch, UnderscoresMatchAnyUnitAndEscapesMakeThemLiteral) {
    // Backward searches meet the candidate at the end of the text first: in "aaaa" the pattern
    // "a_" runs out at unit 3 after one unit, so partial is 2 although matches at 2 and 0 follow.
    // A forward search whose slots fill earlier never reaches such a candidate and reports 0. The
    // backslashes are doubled for C++, so the "escaped escape" pattern is two backslashes and a
    // "b", and matches one backslash and a "b".
    const WildcardCase cases[] = {
        {"wildcard", u"abcadc", u"a_c", 1, 0, 0, {0, 3}, 2, 0},
        {"fullwidth wildcard", u"abcadc", u"a\uFF3Fc", 1, 0, 0, {0, 3}, 2, 0},
        {"escaped underscore is literal", u"a_cabc", u"a\\_c", 1, 0, 0, {0, -1}, 1, 0},
        {"escaped escape", u"a\\b", u"\\\\b", 1, 0, 0, {1}, 1, 0},
        {"backward", u"abcadc", u"a_c", 0, 0, 0, {3, 0}, 2, 0},
        {"backward from a candidate that runs out", u"abcab", u"ab_", 0, 0, 0, {0, -1}, 1, 4},
        {"overlap", u"aaaa", u"a_", 1, 0, 1, {0, 1, 2}, 3, 0},
        {"no overlap", u"aaaa", u"a_", 1, 0, 0, {0, 2, -1}, 2, 0},
        {"pattern running past the end", u"xxab", u"ab_", 1, 0, 0, {-1}, 0, 4},
        {"backward not overlapping", u"aaaa", u"a_", 0, 0, 0, {2, 0, -1}, 2, 2},
        {"no occurrence requested", u"aaaa", u"a_", 1, 0, 0, {}, 0, 0, 1, 0},
        {"negative count of occurrences", u"abab", u"a_", 1, 0, 1, {}, 2, 0, 5, -1},
    };
    const Bytes esc = ucs2(u"\\");
    for (const WildcardCase& c : cases) {
        const Bytes src = ucs2(c.src), ptn = ucs2(c.ptn);
        std::vector<int32_t> positions = positions_buffer(c.positions);
        const int32_t occ_cnt = c.occ_cnt.value_or(static_cast<int32_t>(c.positions.size()));
        int32_t count = 99, partial = 99;
        const int32_t result = zrstr_naive_search_with_wc(
            src.data(), static_cast<int32_t>(src.size()), ptn.data(), static_cast<int32_t>(ptn.size()), esc.data(), 2,
            2, c.forward, c.pos, c.occ_start, occ_cnt, c.overlap, &count, positions.data(), &partial);
        EXPECT_EQ(positions, with_guard(c.positions)) << c.what;
        // The expected result follows from the positions: a -1 among them means a requested slot
        // stayed empty. An empty list contains none, so rows that request nothing expect 0.
        const bool all_found = std::find(c.positions.begin(), c.positions.end(), -1) == c.positions.end();
        EXPECT_EQ(result, all_found ? 0 : -1) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(partial, c.partial) << c.what;
    }
}

TEST(ZrstrWildcardSearch, WildcardEscapeOrTrailingEscapeRaises) {
    zr_test::ScopedSessionStack session;
    const Bytes src = ucs2(u"abc"), ptn = ucs2(u"ab\\"), underscore = ucs2(u"_"), esc = ucs2(u"\\");
    int32_t positions[1];
    // The escape is the wildcard "_" itself. The pattern is just "a", taken from the first unit of
    // src, so the error cannot come from an escape inside the pattern.
    EXPECT_EQ(raised_code([&] {
                  zrstr_naive_search_with_wc(src.data(), 6, src.data(), 2, underscore.data(), 2, 2, 1, 0, 1, 1,
                                             0, nullptr, positions, nullptr);
              }),
              ERROR_INVALID_USE_OF_ESCCHAR);
    // Here the escape is valid, but the pattern ends with it and leaves no unit for it to make
    // literal.
    EXPECT_EQ(raised_code([&] {
                  zrstr_naive_search_with_wc(src.data(), 6, ptn.data(), 6, esc.data(), 2, 2, 1, 0, 1, 1, 0,
                                             nullptr, positions, nullptr);
              }),
              ERROR_INVALID_USE_OF_ESCCHAR);
}

TEST(ZrstrDumpHex, TenBytesALineEachLineStartingWithALineFeed) {
    Bytes data;
    // Twelve bytes from 0x00 to 0xBB make one full line of ten and a second line of two.
    for (int i = 0; i < 12; ++i) data.push_back(static_cast<uint8_t>(i * 0x11));
    testing::internal::CaptureStdout();
    zrstr_dump_hex(data.data(), 12);
    // An empty dump prints nothing at all, not even the line feed that starts a line; the expected
    // text would otherwise end in one more.
    zrstr_dump_hex(data.data(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each byte is followed by a space, the last of a line included, and no line feed closes the
    // output.
    EXPECT_EQ(out,
              "\n0x00 0x11 0x22 0x33 0x44 0x55 0x66 0x77 0x88 0x99 "
              "\n0xAA 0xBB ");
}

}  // namespace
