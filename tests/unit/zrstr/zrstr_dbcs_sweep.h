// Sweeps of a double-byte row against glibc iconv: every pair with a first
// byte from 0x80 decoded, every BMP code point encoded, each into an output
// of one character. They return where the two disagree, so a test lists the
// differences it expects.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "zrstr/zrstr_charset.h"
#include "zrstr_iconv.h"
#include "zrstr_test_util.h"

namespace zrstr_test {

using Pair = std::pair<int, int>;

struct DbcsRow {
    const char* iconv_name;
    zrstr_unicode_fn to_ucs2;
    zrstr_unicode_fn from_ucs2;
};

// Decodes every pair with lead 0x80-0xFF into a one-unit output. Where iconv
// takes the pair as one character ours must give the same unit and read two
// bytes; where it refuses, ours must give "?" for the lead alone. Returns the
// pairs where the two disagree and counts the pairs ours decodes.
inline std::vector<Pair> decode_differences(const DbcsRow& row, int* decoded) {
    Iconv to_ucs2("UCS-2BE", row.iconv_name);
    EXPECT_TRUE(to_ucs2.ok()) << row.iconv_name;
    std::vector<Pair> differ;
    *decoded = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 0; second <= 0xFF; ++second) {
            const Bytes in = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second)};
            Bytes expected;
            size_t consumed = 0;
            const bool valid = to_ucs2.convert(in, &expected, &consumed) && consumed == 2 && expected.size() == 2;
            const Result r = unicode(row.to_ucs2, in, 2);
            EXPECT_FALSE(r.overran);
            if (r.read == 2) ++*decoded;
            const bool same = valid ? (r.read == 2 && r.flags == 0 && r.out == expected)
                                    : (r.read == 1 && (r.flags & ZRSTR_CONV_REPLACED) && r.out == Bytes{0, '?'});
            if (!same) differ.push_back({lead, second});
        }
    }
    return differ;
}

// Encodes every BMP code point into a two-byte output; returns the code points
// where ours and iconv disagree and counts those ours encodes from 0x80.
inline std::vector<int> encode_differences(const DbcsRow& row, int* encoded) {
    Iconv from_ucs2(row.iconv_name, "UCS-2BE");
    EXPECT_TRUE(from_ucs2.ok()) << row.iconv_name;
    std::vector<int> differ;
    *encoded = 0;
    for (int cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        const Bytes in = {static_cast<uint8_t>(cp >> 8), static_cast<uint8_t>(cp)};
        Bytes expected;
        const bool valid = from_ucs2.convert(in, &expected);
        const Result r = unicode(row.from_ucs2, in, 2);
        EXPECT_FALSE(r.overran);
        if (cp >= 0x80 && r.flags == 0) ++*encoded;
        const bool same = valid ? (r.flags == 0 && r.out == expected)
                                : (r.flags == ZRSTR_CONV_REPLACED && r.out == Bytes{'?'});
        if (!same) differ.push_back(cp);
    }
    return differ;
}

}  // namespace zrstr_test
