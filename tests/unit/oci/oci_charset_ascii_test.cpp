// ASCII text between ASCII-compatible character sets is copied instead of
// converted: the copy must give iconv's bytes exactly, in every set the layer
// knows, at every length around the word-at-a-time ASCII check and wherever
// the first non-ASCII byte sits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oci/oci_charset.h"

namespace {

constexpr size_t kMaxLength = 64;

std::vector<ub2> known_charsets() {
    std::vector<ub2> ids;
    for (unsigned id = 0; id <= 0xFFFF; ++id)
        if (oci::charset_find(static_cast<ub2>(id)) != nullptr) ids.push_back(static_cast<ub2>(id));
    return ids;
}

// `length` ASCII bytes running through every code from NUL to DEL.
std::string ascii_text(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>((i * 37 + 1) % 128));
    return text;
}

TEST(OciCharsetAscii, IsAsciiFindsTheFirstHighByteAtEveryPosition) {
    for (size_t length = 0; length <= kMaxLength; ++length) {
        const std::string plain = ascii_text(length);
        EXPECT_TRUE(oci::is_ascii(plain)) << length;
        for (size_t at = 0; at < length; ++at) {
            std::string high = plain;
            high[at] = static_cast<char>(0x80);
            EXPECT_FALSE(oci::is_ascii(high)) << length << " at " << at;
        }
    }
}

TEST(OciCharsetAscii, AsciiCompatibleSetsAreThoseWhoseAsciiBytesIconvKeeps) {
    const std::string all = ascii_text(128);
    for (ub2 id : known_charsets()) {
        SCOPED_TRACE(id);
        oci::CharsetConverters converters;
        std::string through;
        ASSERT_TRUE(converters.convert_through_iconv(oci::kServerCharsetId, id, all, through));
        EXPECT_EQ(oci::charset_is_ascii_compatible(id), through == all);
    }
    EXPECT_FALSE(oci::charset_is_ascii_compatible(9999));   // unknown
}

TEST(OciCharsetAscii, ConvertGivesIconvBytesForAsciiAndNonAsciiText) {
    const std::string hangul = "\xEA\xB0\x80";   // U+AC00, held by some sets only
    for (ub2 id : known_charsets()) {
        SCOPED_TRACE(id);
        oci::CharsetConverters converters;
        for (size_t length = 0; length <= kMaxLength; ++length) {
            const std::string plain = ascii_text(length);
            std::vector<std::string> values{plain};
            for (size_t at = 0; at < length; ++at)
                values.push_back(plain.substr(0, at) + hangul + plain.substr(at + 1));
            for (const std::string& value : values) {
                std::string fast = "kept:", slow = "kept:";   // both append
                ASSERT_TRUE(converters.convert(oci::kServerCharsetId, id, value, fast));
                ASSERT_TRUE(converters.convert_through_iconv(oci::kServerCharsetId, id, value, slow));
                ASSERT_EQ(fast, slow) << "length " << length << ": " << value;
            }
            // And back to the server: ASCII bytes of the client's set.
            std::string fast, slow;
            ASSERT_TRUE(converters.convert(id, oci::kServerCharsetId, plain, fast));
            ASSERT_TRUE(converters.convert_through_iconv(id, oci::kServerCharsetId, plain, slow));
            ASSERT_EQ(fast, slow) << "length " << length;
        }
    }
}

}  // namespace
