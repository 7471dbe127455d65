// The value conversion against the OCI layer's own codecs, an independent
// implementation of Oracle's forms: NUMBER bytes both ways, DATE bytes as
// bound, timestamp text as a fetch writes it for every fraction precision
// (TIMESTAMP(0) included) and the zone kinds, interval text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/region/region_alloc.h"
#include "datatype/datetime.h"
#include "datatype/number.h"
#include "datatype/number_text.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_type.h"
#include "oci/oci_datetime.h"
#include "oci/oci_number.h"
#include "session_stack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two values of the form 1.0...01 fill 20 base-100 digits, and the negative one then lacks
// Oracle's terminator byte. 100 is a single digit with a higher exponent, -12.25 is split at the
// point into 12 and 25, and 0.5 is the digit 50.
const char* const kNumbers[] = {
    "0",
    "1",
    "-1",
    "0.5",
    "-12.25",
    "100",
    "12345678901234567890123456789012345678",
    "-12345678901234567890123456789012345678",
    "-1.0000000000000000000000000000000000001",
    "1.0000000000000000000000000000000000001",
    "-0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
    "99999999999999999999999999999999999999000000000000000000000000000000000000000000000000000000000000000000",
};

number_t number_of(const char* text) {
    number_t n{};
    number_from_str_ctx(nullptr, &n, 0, text);
    return n;
}

template <typename F>
int32_t raised(F&& call) {
    // Stays 0 unless the handler runs, so a test can compare the outcome as a value after
    // client_try has returned.
    int32_t code = 0;
    client_try([&] { call(); }, [&](int32_t c) { code = c; });
    return code;
}

class OraConvCross : public ::testing::Test {
protected:
    // One fetched text row of `type` converted: its Zorvan bytes, or the
    // raised code as a failure.
    static Bytes convert_text(int32_t type, const std::string& text, int32_t scale) {
        // The zeroed slot leaves a terminator behind any text shorter than 64 bytes, and len does
        // not count it. The conversion rewrites both slot and len, so the returned slice is the
        // converted value. A raise is recorded as a failure and the caller's comparison still
        // runs.
        uint8_t slot[64] = {};
        std::memcpy(slot, text.data(), text.size());
        uint16_t len = static_cast<uint16_t>(text.size());
        int16_t ind = 0;
        const int32_t code = raised([&] { gw_type_conv_col_to_zr_type(slot, &len, 64, &ind, 1, type, 0, scale); });
        EXPECT_EQ(code, 0) << text;
        return Bytes(slot, slot + len);
    }

    zr_test::ScopedSessionStack stack_;
};

TEST_F(OraConvCross, FetchedNumberBytesOfTheOciLayerReadAsTheDatatypeLibrarysValue) {
    for (const char* text : kNumbers) {
        oci::OraNumber ora;
        ASSERT_EQ(oci::number_from_text(text, ora), oci::NumberParse::ok) << text;
        // The length byte goes first and the rest of the slot stays zero. The slot has 23 bytes
        // because the long negative grows in place from 22 bytes to 23 when it gains its
        // terminator.
        uint8_t slot[23] = {ora.length};
        std::memcpy(slot + 1, ora.bytes, ora.length);
        uint16_t len = static_cast<uint16_t>(ora.length + 1);
        int16_t ind = 0;
        // The scale of 0 must not round the value: 0.5 and -12.25 are still expected with their
        // fractions.
        ASSERT_EQ(raised([&] { gw_type_conv_col_to_zr_type(slot, &len, 23, &ind, 1, ZR_TYPE_NUMBER, 38, 0); }), 0);
        const number_t expected = number_of(text);
        EXPECT_EQ(Bytes(slot, slot + len), Bytes(&expected.len, &expected.len + expected.len + 1)) << text;
    }
}

TEST_F(OraConvCross, BoundNumberBytesReadBackAsTheSameText) {
    allocator_t* allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    for (const char* text : kNumbers) {
        const number_t n = number_of(text);
        // Two lengths are nested here: the outer byte counts the whole number, including the
        // number's own length byte. For 1 the field is {3, 0x02, 0xC1, 0x81}, 4 bytes in all. The
        // value points into this vector, which must therefore live until the conversion is done.
        Bytes field = {static_cast<uint8_t>(n.len + 1)};
        field.insert(field.end(), &n.len, &n.len + n.len + 1);
        zrmsg_struct3_t value{};
        value.f0 = ZR_TYPE_NUMBER << 8;
        value.f1 = {static_cast<int32_t>(field.size()), field.data()};
        gw_tab_t* tab = gw_tab_create(allocator, 1);
        gw_tab_set_nrows(tab, allocator, 1);
        uint8_t made = 0;
        ASSERT_EQ(raised([&] {
                      // The order matters: the column width is derived from the value, the buffer
                      // is allocated after that, and the conversion then writes into it.
                      gw_bind_values_check(1, 1, &value, 1);
                      gw_tab_set_colwid(tab, 1, &value, 1);
                      gw_tab_alloc_data(allocator, tab);
                      gw_data_conv_to_tgt_type(1, 1, &value, tab, nullptr, &made);
                  }),
                  0)
            << text;
        const uint8_t* bound = tab->data[0];
        ASSERT_EQ(tab->datlen[0][0], bound[0] + 1) << text;
        // Oracle's form has at most 21 bytes after the length byte, the exponent and 20 digits, so
        // the 22 bytes of the long negative must lose their terminator when bound.
        ASSERT_LE(bound[0], 21) << text;
        std::string from_bind, expected;
        ASSERT_TRUE(oci::number_to_text(bound + 1, bound[0], from_bind)) << text;
        // The expected text is made by the same formatter from the source text, so a difference in
        // spelling, such as a leading zero, cannot fail the comparison.
        oci::OraNumber ora;
        ASSERT_EQ(oci::number_from_text(text, ora), oci::NumberParse::ok);
        ASSERT_TRUE(oci::number_to_text(ora.bytes, ora.length, expected));
        EXPECT_EQ(from_bind, expected) << text;
    }
    region_alloc_delete(allocator);
}

TEST_F(OraConvCross, BoundDateBytesAreTheOciLayersDate) {
    // Negative years have both century and year parts negative: -101 splits into -1 and -1, while
    // -1 has a century part of zero.
    const int fields[][6] = {{2024, 2, 29, 13, 14, 15}, {-4712, 1, 1, 0, 0, 0}, {9999, 12, 31, 23, 59, 59},
                             {-1, 12, 31, 23, 59, 59}, {1, 1, 1, 0, 0, 0}, {-101, 6, 15, 12, 0, 1}};
    allocator_t* allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    for (const auto& f : fields) {
        zr_date_t date{};
        ASSERT_EQ(raised([&] { zr_date_from_ymdhms(&date, f[0], f[1], f[2], f[3], f[4], f[5]); }), 0) << f[0];
        // The byte 8 is the length of the date that follows, which makes the 9 bytes given in f1.
        Bytes field = {8};
        field.insert(field.end(), date.bytes, date.bytes + 8);
        zrmsg_struct3_t value{};
        value.f0 = ZR_TYPE_DATE << 8;
        value.f1 = {9, field.data()};
        gw_tab_t* tab = gw_tab_create(allocator, 1);
        gw_tab_set_nrows(tab, allocator, 1);
        uint8_t made = 0;
        ASSERT_EQ(raised([&] {
                      gw_tab_set_colwid(tab, 1, &value, 1);
                      gw_tab_alloc_data(allocator, tab);
                      gw_data_conv_to_tgt_type(1, 1, &value, tab, nullptr, &made);
                  }),
                  0);
        // The eight Zorvan bytes become Oracle's seven. Oracle stores hour, minute and second plus
        // one and Zorvan stores them as they are, so a bare copy would read back with the wrong
        // time.
        ASSERT_EQ(tab->datlen[0][0], 7);
        oci::DateTime read;
        ASSERT_TRUE(oci::datetime_from_dat(tab->data[0], read)) << f[0];
        EXPECT_EQ((std::vector<int>{read.year, read.month, read.day, read.hour, read.minute, read.second}),
                  (std::vector<int>{f[0], f[1], f[2], f[3], f[4], f[5]}));
    }
    region_alloc_delete(allocator);
}

// The text an OCI fetch writes in the session's format for a TIMESTAMP(p)
// column, p = 0 included, and for a WITH TIME ZONE value under the same
// format, of a year after 1 and of years before it.
TEST_F(OraConvCross, TimestampTextOfEveryPrecisionReads) {
    oci::NlsFormat format;
    // The signed year element lets the years before 1 through, and the format has no zone element.
    ASSERT_TRUE(format.compile("SYYYY/MM/DD HH24:MI:SSXFF"));
    const struct {
        oci::DateTime value;
        Bytes date;  // the first eight bytes of the Zorvan value
    } cases[] = {
        {{.year = 2024, .month = 2, .day = 29, .hour = 13, .minute = 14, .second = 15, .nanos = 123456789},
         {120, 124, 2, 29, 13, 14, 15, 0}},
        {{.year = -4712, .month = 1, .day = 1, .hour = 0, .minute = 0, .second = 0, .nanos = 123456789},
         {53, 88, 1, 1, 0, 0, 0, 0}},
        {{.year = -1, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59, .nanos = 123456789},
         {100, 99, 12, 31, 23, 59, 59, 0}},
    };
    for (const auto& c : cases) {
        for (int precision : {0, 3, 6, 9}) {
            for (bool zoned : {false, true}) {
                oci::DateTime shown = c.value;
                shown.has_tz = zoned;
                // 540 minutes is an offset of +09:00. The expected bytes are the same with and
                // without it, so the fields must be taken as shown and not shifted to another
                // zone.
                shown.tz_minutes = zoned ? 540 : 0;
                std::string text;
                format.format(shown, precision, text);
                // Indexed by precision, of which 0, 3, 6 and 9 are used; the other entries are
                // fillers. Digits are cut and not rounded: 123456789 at precision 6 gives
                // 123456000, not 123457000.
                const uint32_t kept[] = {0, 0, 0, 123000000, 0, 0, 123456000, 0, 0, 123456789};
                const uint32_t nanos = kept[precision];
                Bytes expected = c.date;
                // Appends the nanoseconds high byte first, behind the eight date bytes.
                for (int shift : {24, 16, 8, 0}) expected.push_back(static_cast<uint8_t>(nanos >> shift));
                EXPECT_EQ(convert_text(ZR_TYPE_TIMESTAMP, text, precision), expected) << text;
            }
        }
    }
}

TEST_F(OraConvCross, IntervalTextOfTheOciLayerReads) {
    // The sign applies to both fields: 0x40000000 - 123 is 0x3FFFFF85, and the month byte is 11 -
    // 4 = 7.
    const oci::Interval ytm{.negative = true, .years = 123, .months = 4};
    // 06:07:08 is 22028 seconds (0x560C), and 900000000 (0x35A4E900) becomes 0x75A4E900 with the
    // bias of 0x40000000.
    const oci::Interval dts{.days = 5, .hours = 6, .minutes = 7, .seconds = 8, .nanos = 900000000};
    const struct {
        int32_t type;
        std::string text;
        Bytes expected;
    } cases[] = {
        {ZR_TYPE_ITV_YTM, oci::interval_to_oracle(ytm, true, 9, 0), {0x3F, 0xFF, 0xFF, 0x85, 11 - 4}},
        {ZR_TYPE_ITV_DTS, oci::interval_to_oracle(dts, false, 9, 6),
         {0x40, 0, 0, 5, 0x40, 0, 0x56, 0x0C, 0x75, 0xA4, 0xE9, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_text(c.type, c.text, 9), c.expected) << c.text;
}

}  // namespace
