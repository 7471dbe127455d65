// TIMESTAMP text of the session format into zr_timestamp_t: the fetch
// conversion reads the fixed layout itself and hands other text to the
// datatype library. Whatever path a text takes, the bytes, or the error
// code raised, must be the library's for every fraction length and column
// scale, leap days, invalid dates, the calendar change and BC years; a day
// the calendar skipped, which the library would move, is refused instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/alloc/allocator.h"
#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_fmt.h"
#include "datatype/datetime_text.h"
#include "datatype/timestamp.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_type.h"
#include "session_stack.h"

namespace {

constexpr char kFormat[] = "SYYYY/MM/DD HH24:MI:SSXFF";
constexpr uint64_t kSlotWidth = 64;

// The 12 bytes of a conversion, or the code it raised.
struct Outcome {
    int32_t code = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "code " << o.code << " bytes";
    for (uint8_t b : o.bytes) out << ' ' << static_cast<int>(b);
    return out;
}

template <typename F>
int32_t raised(F&& call) {
    int32_t code = 0;
    client_try([&] { call(); }, [&](int32_t c) { code = c; });
    return code;
}

Outcome through_fetch(const std::string& text, int32_t scale) {
    std::vector<uint8_t> slot(kSlotWidth, 0);
    std::memcpy(slot.data(), text.data(), text.size());
    uint16_t len = static_cast<uint16_t>(text.size());
    int16_t indicator = 0;
    Outcome o;
    o.code = raised([&] {
        gw_type_conv_col_to_zr_type(slot.data(), &len, kSlotWidth, &indicator, 1, ZR_TYPE_TIMESTAMP, 0, scale);
    });
    if (o.code == 0) o.bytes.assign(slot.begin(), slot.begin() + len);
    return o;
}

// The library reading the same text with the format compiled as the
// conversion compiles it; text without a radix gets one, as the conversion
// documents.
Outcome through_library(std::string text, int32_t scale) {
    if (text.find('.') == std::string::npos) text += '.';
    zr_timestamp_t value{};
    dt_fmt_ctx_t format{};
    Outcome o;
    o.code = raised([&] {
        dt_fmt_ctx_set(&_system_allocator, &format, kFormat, static_cast<int32_t>(sizeof kFormat - 1),
                       DT_FMT_TYPE_TIMESTAMP, 1, 2);
        zr_timestamp_from_str(&value, text.data(), static_cast<int32_t>(text.size()), &format, scale);
    });
    dt_fmt_ctx_free(&_system_allocator, &format);
    if (o.code == 0) o.bytes.assign(value.bytes, value.bytes + sizeof value.bytes);
    return o;
}

class OraConvTimestamp : public ::testing::Test {
protected:
    zr_test::ScopedSessionStack stack_;
};

TEST_F(OraConvTimestamp, EveryFractionLengthAndScaleGivesTheLibrarysValue) {
    const char* bases[] = {
        "2024/02/29 13:45:59", "2000/02/29 00:00:00", "1999/12/31 23:59:59", "1583/01/01 00:00:00",
        "9999/12/31 23:59:59", "2024/07/04 12:00:09",
        // Julian years, the calendar change and its gap, BC and year 0.
        "1582/10/15 00:00:00", "1582/10/04 23:59:59", "1582/10/10 00:00:00", "1500/02/29 01:02:03",
        "0001/01/01 00:00:00", "0000/01/01 00:00:00", "-0044/03/15 12:00:00", "-4712/01/01 00:00:00",
        "-0001/12/31 23:59:59",
        // Invalid fields.
        "2023/02/29 00:00:00", "1900/02/29 00:00:00", "2024/04/31 00:00:00", "2024/13/01 00:00:00",
        "2024/00/10 00:00:00", "2024/01/00 00:00:00", "2024/12/31 24:00:00", "2024/12/31 23:60:00",
        "2024/12/31 23:59:60",
        // Beside the fixed layout.
        "2024/1/2 3:04:05", " 2024/01/02 03:04:05", "2024-01-02 03:04:05", "2024/01/02T03:04:05",
        "2024/01/02 03:04:0x", "20240/01/02 03:04:05",
        // A byte just past '9' whose field would still be in range as a digit.
        "20:4/01/02 03:04:05", "2024/0:/02 03:04:05", "2024/01/0: 03:04:05", "2024/01/02 0;:04:05",
        "2024/01/02 03:0:/05",
    };
    const std::string digits = "123456789";
    // Each with and without the blank that SYYYY writes before a year after 1.
    std::vector<std::string> signed_bases;
    for (const char* base : bases) {
        signed_bases.emplace_back(base);
        signed_bases.push_back(std::string(" ") + base);
    }
    for (const std::string& base : signed_bases) {
        std::vector<std::string> texts{base, base + ".", base + ".1234567890", base + ".12a", base + ",5", base + " "};
        for (size_t n = 1; n <= 9; ++n) texts.push_back(base + "." + digits.substr(0, n));
        texts.push_back(base + ".000000009");
        texts.push_back(base + ".999999999");
        for (const std::string& text : texts) {
            const bool skipped_day = text.find("1582/10/10") != std::string::npos;
            for (int32_t scale = -1; scale <= 10; ++scale) {
                SCOPED_TRACE(text + " scale " + std::to_string(scale));
                if (skipped_day) {
                    ASSERT_EQ(through_fetch(text, scale).code, ERROR_GW_DATE_TIME_OVERFLOW);
                } else {
                    ASSERT_EQ(through_fetch(text, scale), through_library(text, scale));
                }
            }
        }
    }
}

TEST_F(OraConvTimestamp, InvalidDatesRaiseTheLibrarysCode) {
    for (const char* text : {"2023/02/29 00:00:00.5", "2024/04/31 10:00:00", "2024/12/31 24:00:00.1",
                             " 2023/02/29 00:00:00.5", " 2024/04/31 10:00:00", " 2024/12/31 24:00:00.1"}) {
        SCOPED_TRACE(text);
        const Outcome fetched = through_fetch(text, 6);
        EXPECT_NE(fetched.code, 0);
        EXPECT_EQ(fetched.code, through_library(text, 6).code);
    }
}

TEST_F(OraConvTimestamp, EveryDayOfALeapAndACommonYear) {
    for (int year : {2023, 2024}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 28; day <= 32; ++day) {
                char text[64];
                std::snprintf(text, sizeof text, " %04d/%02d/%02d 06:07:08.25", year, month, day);
                SCOPED_TRACE(text);
                ASSERT_EQ(through_fetch(text, 2), through_library(text, 2));
            }
        }
    }
}

}  // namespace

// A TIMESTAMP fetched into a datetime descriptor is converted from its
// fields: the bytes must be those the session format's text of the same
// fields gave, across the calendar change, Julian leap days, BC years and
// the ends of Oracle's range.
TEST_F(OraConvTimestamp, FieldsGiveTheBytesOfTheirSessionText) {
    struct Fields {
        int32_t year, month, day, hour, minute, second, micros;
    };
    const Fields cases[] = {
        {2024, 2, 29, 13, 45, 59, 999999}, {2000, 1, 1, 0, 0, 0, 1},        {1999, 12, 31, 23, 59, 59, 0},
        {1583, 1, 1, 0, 0, 0, 0},          {9999, 12, 31, 23, 59, 59, 999999}, {1900, 2, 28, 12, 30, 1, 500000},
        {1582, 10, 15, 0, 0, 0, 0},        {1582, 10, 4, 23, 59, 59, 123456}, {1500, 2, 29, 1, 2, 3, 0},
        {1, 1, 1, 0, 0, 0, 0},             {-1, 12, 31, 23, 59, 59, 10},     {-44, 3, 15, 12, 0, 0, 250000},
        {-4712, 1, 1, 0, 0, 0, 0},
    };
    for (const Fields& f : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%c%04d/%02d/%02d %02d:%02d:%02d.%06d", f.year < 0 ? '-' : ' ',
                      f.year < 0 ? -f.year : f.year, f.month, f.day, f.hour, f.minute, f.second, f.micros);
        SCOPED_TRACE(text);
        Outcome fields;
        fields.code = raised([&] {
            uint8_t bytes[ZR_TIMESTAMP_SIZE];
            gw_conv_timestamp_from_fields(f.year, f.month, f.day, f.hour, f.minute, f.second,
                                          static_cast<uint32_t>(f.micros) * 1000, bytes);
            fields.bytes.assign(bytes, bytes + ZR_TIMESTAMP_SIZE);
        });
        EXPECT_EQ(fields, through_fetch(text, 6));
    }
}
