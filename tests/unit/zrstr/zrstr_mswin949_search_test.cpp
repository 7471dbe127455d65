// The character-wise search helpers of MSWIN949: splitting at a character
// count and KMP matching that never starts on a second byte.
#include <gtest/gtest.h>

#include <vector>

#include "zrstr/zrstr_korean.h"
#include "zrstr_test_util.h"

namespace {

using zrstr_test::Bytes;
using zrstr_test::hex;

// The split gives the byte offset after n characters and the number of bytes left. For "41 b0 a1
// 81 41 42" and n = 2 that is 3 and 3. A count beyond the text stops at its end with nothing left.
TEST(ZrstrMswin949Search, SplitAndSubstringCountCharactersNotBytes) {
    struct Split {
        const char* text;
        int32_t n, byte_pos, rest;
    };
    const Split splits[] = {
        {"41 b0 a1 81 41 42", 2, 3, 3}, {"41 b0 a1 81 41 42", 4, 6, 0}, {"41 b0 a1", 9, 3, 0},
        {"41 b0", 2, 2, 0},  // a lead at the end is one byte
        {"41 b0 a1", 0, 0, 3},
    };
    for (const Split& c : splits) {
        const Bytes t = hex(c.text);
        int32_t byte_pos = -7, rest = -7;
        zrstr_mswin949_split_by_chars(t.data(), static_cast<int32_t>(t.size()), c.n, &byte_pos, &rest);
        EXPECT_EQ(byte_pos, c.byte_pos) << c.text << " " << c.n;
        EXPECT_EQ(rest, c.rest) << c.text << " " << c.n;
    }
    const Bytes t = hex("41 b0 a1 81 41 42 c9 a1");
    int32_t start = -7, len = -7;
    // The start counts characters from 0, but the results are in bytes. Characters 1 and 2 are "b0
    // a1 81 41", so offset 1 and length 4. From character 3, asking for 9 yields the remaining 3
    // bytes at offset 5.
    zrstr_mswin949_substr_pos(t.data(), 8, 1, 2, &start, &len);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(len, 4);
    zrstr_mswin949_substr_pos(t.data(), 8, 3, 9, &start, &len);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(len, 3);
}

// The match is a byte offset. Without a match it is the text length, and an empty pattern matches
// at the start position.
struct Search {
    const char* text;
    const char* pattern;
    int32_t start;
    bool found;
    int32_t match;
};

TEST(ZrstrMswin949Search, KmpMatchesWholeCharactersOnly) {
    const Search cases[] = {
        {"41 b0 a1 b0 a1 41", "b0 a1 41", 0, true, 3},
        {"81 b0 a1 b0 a1", "b0 a1", 0, false, 5},  // the bytes occur only across pairs
        {"41 b0 a1", "b0 a1", 0, true, 1},
        {"41 41 41 42", "41 41 42", 0, true, 1},  // the failure table backs up
        {"41 42 41 42", "41 42", 1, true, 2},
        {"41 42", "", 1, true, 1},
        {"41 42", "43", 0, false, 2},
    };
    for (const Search& c : cases) {
        const Bytes text = hex(c.text);
        const Bytes pattern = hex(c.pattern);
        // A pattern has at most as many characters as bytes, and the table also fills one entry
        // after the last character.
        const size_t n = pattern.size() + 1;
        std::vector<int32_t> fail(n), pos(n), len(n);
        int32_t chars = -7;
        const uint8_t dummy = 0;
        const uint8_t* p = pattern.empty() ? &dummy : pattern.data();
        // The table must be built first, as the search reads its character count and all three
        // arrays.
        zrstr_mswin949_kmp_table(p, static_cast<int32_t>(pattern.size()), fail.data(), pos.data(), len.data(), &chars);
        int32_t match = -7;
        EXPECT_EQ(zrstr_mswin949_kmp_search(text.data(), static_cast<int32_t>(text.size()), p, chars, pos.data(),
                                            len.data(), fail.data(), c.start, &match),
                  c.found)
            << c.text << " / " << c.pattern;
        EXPECT_EQ(match, c.match) << c.text << " / " << c.pattern;
    }
    const Bytes pattern = hex("41 41 b0 a1 41");
    std::vector<int32_t> fail(6), pos(6), len(6);
    int32_t chars = 0;
    zrstr_mswin949_kmp_table(pattern.data(), 5, fail.data(), pos.data(), len.data(), &chars);
    EXPECT_EQ(chars, 4);
    // The fourth character repeats the first, so entry 4 is 1. The sixth element is the vector's
    // initial zero, because four characters fill only five entries.
    EXPECT_EQ(fail, (std::vector<int32_t>{-1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(pos, (std::vector<int32_t>{0, 1, 2, 4, 5, 0}));
}

}  // namespace
