// String utilities: fitting numbers into widths, exponent expansion, LIKE
// matching, searching, trimming, letter case and replacement. Buffers are
// heap blocks of exactly the size a contract promises, so a write past it is
// caught under AddressSanitizer.
#include "common/text/zr_str_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A heap copy of text in a block of max(strlen(text), capacity) + 1 bytes.
std::unique_ptr<char[]> exact_buffer_(const std::string& text, size_t capacity = 0) {
    const size_t size = std::max(text.size(), capacity) + 1;
    auto buf = std::make_unique<char[]>(size);
    std::memcpy(buf.get(), text.c_str(), text.size() + 1);
    return buf;
}

std::string fit_(const std::string& text, int width) {
    auto buf = exact_buffer_(text);
    EXPECT_EQ(str_fit_number(buf.get(), width), 0);
    return buf.get();
}

std::string expand_(const std::string& text, int width) {
    auto buf = exact_buffer_(text, static_cast<size_t>(std::max(width, 0)));
    str_expand_exponent(buf.get(), width);
    return buf.get();
}

bool all_hashes_(const std::string& s) {
    return s.find_first_not_of('#') == std::string::npos;
}

// Whether s is a whole number text (strtod takes all of it).
bool parses_as_number_(const std::string& s) {
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return *end == '\0';
}

struct NumberCase {
    const char* text;
    int width;
    const char* want;
};

TEST(StrUtilFitNumber, FitsTextIntoWidth) {
    const NumberCase cases[] = {
        {"12.500", 10, "12.5"},  // zeros of the fraction go
        {"12.000", 10, "12"},    // and a final point with them
        {"100", 10, "100"},      // no point: integer zeros stay
        {"3.14159", 4, "3.14"},  // printed again with the decimals that fit
        {"0.000123456", 6, "0.0001"},
        {"9.996", 4, "10.0"},              // rounding adds a digit: one decimal less
        {"9.99", 2, "10"},                 // and the point goes too
        {"12345678901", 10, "1.235E+10"},  // integer part too wide: exponent form
        {"-12345678901", 10, "-1.235E+10"},
        {"12345678901", 7, "1E+10"},
        {"12345678901", 5, "1E+10"},  // below 8: no decimals
        {"12345678901", 4, "####"},   // nothing fits
        {"-12345678901", 5, "#####"},
        {"12345678901", 0, ""},
        {"12345678901", -3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_(c.text, c.width), c.want) << c.text << " in " << c.width;
}

TEST(StrUtilFitNumber, ThreeDigitExponentWithSignStaysInWidth) {
    const std::string minus_googol = "-1" + std::string(100, '0');
    EXPECT_EQ(fit_(minus_googol, 10), "-1.00E+100");
    EXPECT_EQ(fit_(minus_googol.substr(1), 10), "1.000E+100");
}

// Whatever the text and width, the result is no longer than either and is a
// number or a run of "#"; exact buffers make any write past the text fatal.
TEST(StrUtilFitNumber, ResultNeverExceedsWidthOrText) {
    const char* texts[] = {
        "0",         "1.5",        "-1.5",     "123.456",
        "99999.999", "-0.0000012", "1.000000", "123456789012345678901234567890.5",
        "-9.9999",   "42",         ".5",       "-999999999999"};
    for (const char* text : texts) {
        for (int width = 0; width <= 20; ++width) {
            const std::string got = fit_(text, width);
            EXPECT_LE(got.size(), static_cast<size_t>(width)) << text << " in " << width;
            EXPECT_LE(got.size(), std::strlen(text)) << text << " in " << width;
            if (width > 0) {
                EXPECT_TRUE(all_hashes_(got) || parses_as_number_(got)) << got;
            }
        }
    }
}

TEST(StrUtilExpandExponent, RewritesExponentNotation) {
    const NumberCase cases[] = {
        {"1.234e2", 10, "123.4"},
        {"1.5e-2", 10, "0.015"},
        {"-1.5e-2", 10, "-0.015"},                 // negative mantissa
        {"-1.234E+2", 10, "-123.4"},               // upper-case E, explicit plus
        {"1.2e5", 10, "120000"},                   // padded with zeros, point dropped
        {"12.5e-1", 10, "1.25"},                   // several integer digits
        {"0.00123e-3", 10, "0.00000123"},          // leading zeros of the mantissa
        {"1.2e9", 6, "1E+09"},                     // plain form too wide: fitted
        {"1.5e0", 10, "1.5"},                      // exponent 0: cut and fitted
        {"12345.678", 8, "12345.68"},              // no exponent at all
        {"123456789012345", 14, "123456789012345"},  // exponent 0, no point: unchanged
        {"-42e0", 2, "-42"},                         // cut at the "e", not fitted
        {"1.5e20", 10, "1.50000e20"},              // large exponent: size characters
        {"1.5e-20", 10, "1.5000e-20"},             // a negative exponent takes one more
        {"-1.5e-20", 10, "-1.500e-20"},
        {"1.23456789e100", 10, "1.2345e100"},  // cut short, not rounded
        {"12.5e9", 10, "1.25000e10"},          // normalised before the form is chosen
        {"5e20", 4, "5e20"},                   // one digit beside the exponent
        {"-5e20", 4, "####"},                  // not even that
        {"0.0e50", 10, "0"},
        {"1.5e2000000000", 10, "##########"},  // beyond any exponent
        {"abc", 10, "abc"},                    // not a number: unchanged
        {"1.2.3e4", 10, "1.2.3e4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_(c.text, c.width), c.want) << c.text << " in " << c.width;
}

// Every number with an exponent or a point; an integer without exponent is
// left as it is (RewritesExponentNotation).
TEST(StrUtilExpandExponent, NumbersComeBackWithinWidth) {
    const char* texts[] = {"1.234567890123456e5", "-9.99999e-9", "9.99999e9", "-1e-10", "1.5e-100",
                           "-7.25E+300",          "3.0",         "-42.0",     "-42e1"};
    for (const char* text : texts) {
        for (int width = 0; width <= 14; ++width) {
            const std::string got = expand_(text, width);
            EXPECT_LE(got.size(), static_cast<size_t>(width)) << text << " in " << width;
        }
    }
}

TEST(StrUtilExpandExponent, WidthOverFourteenIsAnAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char buf[32] = "1.5e2";
    EXPECT_DEATH(str_expand_exponent(buf, 15), "Assertion fail with condition 'size <= 14'");
}

struct LikeCase {
    const char* text;
    const char* pattern;
    int want;
};

TEST(StrUtilLikeMatch, MatchesWildcardsAndEscapes) {
    const LikeCase cases[] = {
        {"abc", "a%", 1},      {"abc", "a_c", 1},
        {"a%c", "a\\%c", 1},   {"abc", "ab", 0},
        {"", "", 1},           {"", "%", 1},
        {"a", "", 0},          {"", "_", 0},
        {"abc", "_", 0},       {"abc", "%c", 1},
        {"abc", "%b", 0},      {"ABC", "abc", 0},
        {"abcbc", "a%bc", 1},  // the first "bc" is not the end: backtrack
        {"axbyc", "a%b%c", 1}, {"mississippi", "m%iss%ppi", 1},
        {"ab", "a%%%b", 1},    {"abc", "a\\%c", 0},  // an escaped "%" is no wildcard
        {"a_c", "a\\_c", 1},   {"abc", "a\\_c", 0},
        {"a\\b", "a\\\\b", 1}, {"a\\", "a\\", 1},  // a final "\" is a literal
        {"a", "a\\", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str_like_match(c.text, c.pattern), c.want) << c.text << " LIKE " << c.pattern;
    }
}

// The definition itself, recursion over every skip of "%".
bool like_reference_(const char* s, const char* p) {
    if (*p == '\0')
        return *s == '\0';
    if (*p == '%') {
        for (const char* t = s;; ++t) {
            if (like_reference_(t, p + 1))
                return true;
            if (*t == '\0')
                return false;
        }
    }
    const bool escaped = *p == '\\' && p[1] != '\0';
    const char want = escaped ? p[1] : *p;
    if (*s == '\0' || (want != *s && !(!escaped && *p == '_')))
        return false;
    return like_reference_(s + 1, p + (escaped ? 2 : 1));
}

TEST(StrUtilLikeMatch, AgreesWithTheRecursiveDefinition) {
    std::mt19937 rng(20240611);
    const std::string text_chars = "ab%_\\";
    const std::string pattern_chars = "ab%%__\\";
    auto random_string = [&](const std::string& alphabet, int max_len) {
        std::string s(rng() % (max_len + 1), ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string text = random_string(text_chars, 8);
        const std::string pattern = random_string(pattern_chars, 7);
        ASSERT_EQ(str_like_match(text.c_str(), pattern.c_str()) == 1,
                  like_reference_(text.c_str(), pattern.c_str()))
            << text << " LIKE " << pattern;
    }
}

TEST(StrUtilLikeMatch, PathologicalPatternFinishesFast) {
    const std::string text(200000, 'a');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(str_like_match(text.c_str(), "%a%a%a%a%a%a%a%a%b"), 0);
    EXPECT_EQ(str_like_match(text.c_str(), "%a%a%a%a%a%a%a%a%a"), 1);
    EXPECT_EQ(str_like_match(text.c_str(), "%aaaaaaaaaaaaaaaaaaab"), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(StrUtilSearch, FindFirstOfReturnsLeftmostMember) {
    const char* text = "hello";
    EXPECT_EQ(str_find_first_of(text, "ol"), text + 2);
    EXPECT_EQ(str_find_first_of(text, "xyz"), nullptr);
    EXPECT_EQ(str_find_first_of(text, ""), nullptr);
    EXPECT_EQ(str_find_first_of("", "a"), nullptr);
}

TEST(StrUtilSearch, CaseSearchIgnoresCase) {
    struct {
        const char* haystack;
        const char* needle;
        ptrdiff_t want;  // offset, -1 for none
    } const cases[] = {
        {"Hello World", "WORLD", 6}, {"Hello", "", 0},
        {"Hello", "xyz", -1},        {"aaB", "AB", 1},  // restart one past the previous start
        {"ab", "abc", -1},           {"", "", 0},
    };
    for (const auto& c : cases) {
        const char* got = str_case_search(c.haystack, c.needle);
        EXPECT_EQ(got == nullptr ? -1 : got - c.haystack, c.want)
            << c.haystack << " / " << c.needle;
    }
}

TEST(StrUtilTrim, TrimCutsTrailingAndSkipsLeadingSpace) {
    struct {
        const char* text;
        size_t offset;
        const char* want;
    } const cases[] = {
        {"  ab c \t\n", 2, "ab c"},
        {"ab", 0, "ab"},
        {" \t ", 3, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        auto buf = exact_buffer_(c.text);
        char* got = str_trim(buf.get());
        EXPECT_EQ(got, buf.get() + c.offset) << c.text;
        EXPECT_STREQ(got, c.want);
    }
    EXPECT_EQ(str_trim(nullptr), nullptr);
}

TEST(StrUtilTrim, TrimBlanksMovesTextToStart) {
    struct {
        const char* text;
        int64_t len;
        int64_t removed;
        const char* buffer_after;  // the whole buffer: no terminator is written
    } const cases[] = {
        {"  ab ", 5, 3, "abab "}, {"   ", 3, 3, "   "},
        {"ab", 2, 0, "ab"},       {"\tab ", 4, 1, "\tab "},  // only " " is a blank
        {" ab  ", 3, 1, "abb  "},                            // only the first len bytes count
        {" ab", 0, 0, " ab"},
    };
    for (const auto& c : cases) {
        auto buf = exact_buffer_(c.text);
        EXPECT_EQ(str_trim_blanks(buf.get(), c.len), c.removed) << '"' << c.text << '"';
        EXPECT_STREQ(buf.get(), c.buffer_after);
    }
}

TEST(StrUtilTrim, IsBlankTestsTheFirstLenBytes) {
    EXPECT_EQ(str_is_blank(" \t\n", 3), 1);
    EXPECT_EQ(str_is_blank(" a", 2), 0);
    EXPECT_EQ(str_is_blank(" a", 1), 1);
    EXPECT_EQ(str_is_blank("x", 0), 1);
    EXPECT_EQ(str_is_blank("x", -1), 1);
}

TEST(StrUtilCase, ConvertsAsciiLettersWithinLength) {
    struct {
        void (*convert)(char*, int64_t);
        const char* text;
        int64_t len;
        const char* want;
    } const cases[] = {
        {str_upper, "abc\xe9z", 4, "ABC\xe9z"},  // high bytes stay, len bounds it
        {str_lower, "ABC\xc9Z", 5, "abc\xc9z"}, {str_upper, "abc", 0, "abc"},
        {str_upper, "abc", -1, "abc"},          {str_initcap, "new york-city", 13, "New York-City"},
        {str_initcap, "ab cd", 3, "Ab cd"},     {str_initcap, " x--y", 5, " X--Y"},
    };
    for (const auto& c : cases) {
        auto buf = exact_buffer_(c.text);
        c.convert(buf.get(), c.len);
        EXPECT_STREQ(buf.get(), c.want);
    }
    str_upper(nullptr, 3);
    str_lower(nullptr, 3);
    str_initcap(nullptr, 3);
}

TEST(StrUtilCase, CopyUpperCopiesExactlyLenBytes) {
    char dst[6] = "#####";
    str_copy_upper(dst, "ab\xe9xyz", 4);
    EXPECT_STREQ(dst, "AB\xe9X#");
    str_copy_upper(dst, nullptr, 4);
    str_copy_upper(dst, "zz", 0);
    EXPECT_STREQ(dst, "AB\xe9X#");
}

TEST(StrUtilReplace, ReplacesEveryOccurrence) {
    struct {
        const char* src;
        const char* search;
        const char* replace;
        const char* want;
    } const cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "a", "aa", "aaaaaa"},  // a replacement is not searched again
        {"aaaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},  // empty search: a plain copy
        {"abcabc", "abc", "", ""},
        {"abc", "x", "y", "abc"},
    };
    for (const auto& c : cases) {
        const size_t size = std::strlen(c.want) + 1;  // exactly the result
        auto dst = std::make_unique<char[]>(size);
        EXPECT_EQ(str_replace_all(c.src, dst.get(), size, c.search, c.replace),
                  static_cast<int64_t>(size - 1))
            << c.src;
        EXPECT_STREQ(dst.get(), c.want);
    }
}

TEST(StrUtilReplace, ResultTooLongForBufferFailsWithoutOverflow) {
    char dst[4] = "zzz";
    EXPECT_EQ(str_replace_all("xx", dst, sizeof dst, "x", "yy"), -1);  // needs 5 bytes
    EXPECT_STREQ(dst, "");
    const std::string long_src(100000, 'x');
    EXPECT_EQ(str_replace_all(long_src.c_str(), dst, sizeof dst, "x", "yyyyyyyyyy"), -1);
    // A source longer than the buffer is fine when the result shrinks.
    EXPECT_EQ(str_replace_all("aaaa", dst, 1, "a", ""), 0);
    EXPECT_EQ(str_replace_all("a", dst, 0, "b", "c"), -1);
}

}  // namespace
