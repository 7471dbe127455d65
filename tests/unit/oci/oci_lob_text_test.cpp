// CLOB positions in UTF-16 code units over UTF-8 text: a character beyond
// U+FFFF counts two units, a stray byte one, and the cached read position
// never changes an answer.
#include <gtest/gtest.h>

#include <string>

#include "oci/oci_lob.h"

namespace {

const std::string kText = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";   // a é € 😀 z: 1+2+3+4+1 bytes

TEST(OciLobText, Utf16UnitsCountPairsAndStrayBytes) {
    EXPECT_EQ(oci::lob_utf16_units(""), 0u);
    EXPECT_EQ(oci::lob_utf16_units(kText), 6u);
    EXPECT_EQ(oci::lob_utf16_units("\xFF\x80z"), 3u);         // stray bytes: one unit each
    EXPECT_EQ(oci::lob_utf16_units("a\xF0\x9F"), 2u);          // a cut 4-byte character
}

TEST(OciLobText, ByteOfUnitIsTheSameWhateverWasReadBefore) {
    struct Case {
        ub8 unit;
        size_t byte;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 6}, {5, 10}, {6, 11}, {100, 11}};
    oci::LobValue sequential;
    sequential.data = kText;
    for (const Case& c : cases) EXPECT_EQ(oci::lob_byte_of_unit(sequential, c.unit), c.byte) << c.unit;
    oci::LobValue backwards;
    backwards.data = kText;
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
        EXPECT_EQ(oci::lob_byte_of_unit(backwards, c->unit), c->byte) << c->unit;
}

TEST(OciLobText, Utf16beOfOneCharacter) {
    std::string out;
    EXPECT_EQ(oci::lob_append_utf16be("\xE2\x82\xAC", out), 1u);
    EXPECT_EQ(oci::lob_append_utf16be("\xF0\x9F\x98\x80", out), 2u);
    EXPECT_EQ(oci::lob_append_utf16be("\xFF", out), 1u);
    EXPECT_EQ(out, std::string("\x20\xAC\xD8\x3D\xDE\x00\xFF\xFD", 8));
}

}  // namespace
