// A NUMBER of Oracle's bytes is rounded to the 38 significant digits the
// gateway fetches, half away from zero, and the bytes written back are
// exactly those of the rounded value (its length byte, and a negative's
// terminator only when it has fewer than 20 digit bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oci/oci_fetchable.h"
#include "oci/oci_number.h"

namespace {

// The SQLT_VNU bytes of `text`, in a buffer of the form's full 22 bytes.
std::vector<ub1> vnu_of(const char* text) {
    oci::OraNumber number;
    EXPECT_EQ(oci::number_from_text(text, number), oci::NumberParse::ok) << text;
    std::vector<ub1> vnu(1 + sizeof number.bytes, 0xEE);
    vnu[0] = number.length;
    std::memcpy(vnu.data() + 1, number.bytes, number.length);
    return vnu;
}

std::vector<ub1> used(const std::vector<ub1>& vnu) { return {vnu.begin(), vnu.begin() + 1 + vnu[0]}; }

TEST(OciFetchable, NumbersRoundToThirtyEightDigits) {
    struct Case {
        const char* in;
        const char* out;   // nullptr: past the largest NUMBER
    };
    const Case cases[] = {
        // 38 digits in 20 digit bytes (a first digit byte of one digit), and in 19.
        {"123456789012345678901234567890123456780", "123456789012345678901234567890123456780"},
        {"-123456789012345678901234567890123456780", "-123456789012345678901234567890123456780"},
        {"-12345678901234567890123456789012345679", "-12345678901234567890123456789012345679"},
        // 39 digits.
        {"123456789012345678901234567890123456784", "123456789012345678901234567890123456780"},
        {"123456789012345678901234567890123456785", "123456789012345678901234567890123456790"},
        {"-123456789012345678901234567890123456784", "-123456789012345678901234567890123456780"},
        {"-123456789012345678901234567890123456785", "-123456789012345678901234567890123456790"},
        {"-.123456789012345678901234567890123456784", "-.12345678901234567890123456789012345678"},
        // 40 digits; a negative rounded to 19 digit bytes gains its terminator.
        {"1234567890123456789012345678901234567849", "1234567890123456789012345678901234567800"},
        {"1234567890123456789012345678901234567850", "1234567890123456789012345678901234567900"},
        {"-1234567890123456789012345678901234567849", "-1234567890123456789012345678901234567800"},
        {"-1234567890123456789012345678901234567850", "-1234567890123456789012345678901234567900"},
        {"1000000000000000000000000000000000000051", "1000000000000000000000000000000000000100"},
        // Carries through every digit, to the next power of 100 or within the first digit byte.
        {"9999999999999999999999999999999999999950", "1e40"},
        {"-99999999999999999999999999999999999999.5", "-1e38"},
        {"999999999999999999999999999999999999995", "1e39"},
        {"-999999999999999999999999999999999999995e-166", "-1e-127"},
        // At the largest exponent, 38 nines and a 5 reach 1E126; a 4, or a
        // power of 100 lower, does not.
        {"9999999999999999999999999999999999999950e86", nullptr},
        {"-9999999999999999999999999999999999999950e86", nullptr},
        {"999999999999999999999999999999999999995e87", nullptr},
        {"9999999999999999999999999999999999999949e86", "99999999999999999999999999999999999999e88"},
        {"9999999999999999999999999999999999999950e84", "1e124"},
    };
    for (const Case& c : cases) {
        std::vector<ub1> vnu = vnu_of(c.in);
        const std::vector<ub1> before = vnu;
        const bool kept = oci::number_round_to_38_digits(vnu.data());
        if (c.out == nullptr) {
            EXPECT_FALSE(kept) << c.in;
            EXPECT_EQ(vnu, before) << c.in;
            continue;
        }
        EXPECT_TRUE(kept) << c.in;
        EXPECT_EQ(used(vnu), used(vnu_of(c.out))) << c.in;
    }
}

// A negative of 20 digit bytes has no terminator: its last byte is a digit,
// here 15 (86), which rounds to 20 (81) and stays unterminated.
TEST(OciFetchable, UnterminatedNegativeRoundsInItsBytes) {
    std::vector<ub1> vnu = {21, 62, 100};
    vnu.insert(vnu.end(), 18, 101);
    vnu.push_back(86);
    std::vector<ub1> rounded = vnu;
    rounded.back() = 81;
    ASSERT_TRUE(oci::number_round_to_38_digits(vnu.data()));
    EXPECT_EQ(vnu, rounded);
}

}  // namespace
