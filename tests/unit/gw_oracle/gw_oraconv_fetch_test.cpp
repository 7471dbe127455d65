// Fetched values into the Zorvan formats: NUMBER bytes (the unterminated
// 20-digit negative included, 39 and 40 digits rounded to 38), DATE, TIMESTAMP text with and without
// fraction, TIMESTAMP as the OCI layer's timestamp bytes, intervals, UTF-16 swaps, NULL rows whatever length they were
// left with, and the refused types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number.h"
#include "datatype/number_text.h"
#include "datatype/timestamp.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_type.h"
#include "oci/oci.h"
#include "oci/oci_number.h"
#include "oci/oci_timestamp_bytes.h"
#include "session_stack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The code a call raised, or 0.
template <typename F>
int32_t raised(F&& call) {
    // client_try hands a raised code to its second lambda, which turns the raise into a plain
    // value. The assertions can then stand outside the guarded call, and code keeps its 0 when the
    // call returns normally.
    int32_t code = 0;
    client_try([&] { call(); }, [&](int32_t c) { code = c; });
    return code;
}

// One column of `width`-byte slots, filled row by row.
struct Column {
    // The vectors start zeroed, so a row that is left unset has length 0 and indicator 0, which
    // makes it an empty value and not a NULL.
    Column(uint64_t width, size_t rows) : width(width), data(width * rows), len(rows), ind(rows) {}
    // The value must be at most width bytes, because the copy takes its size from the value: a
    // longer one would run into the next row's slot or, in the last row, past the buffer.
    void set(size_t row, const Bytes& value, int16_t indicator = 0) {
        std::memcpy(&data[row * width], value.data(), value.size());
        len[row] = static_cast<uint16_t>(value.size());
        ind[row] = indicator;
    }
    // The text goes in with a terminating zero that its length leaves out: "+01-02" takes 7 bytes
    // of the slot and gets length 6. A text may therefore have at most width - 1 characters.
    void set_text(size_t row, const std::string& text) {
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        set(row, bytes);
        len[row] = static_cast<uint16_t>(text.size());
    }
    // A NULL row that still holds a length, as a define may leave one.
    void set_null(size_t row) {
        ind[row] = -1;
        len[row] = 7;
    }
    // Converts in place: afterwards data holds the Zorvan bytes and len their lengths. The row
    // count comes from len, so unset rows are passed along too. The result is the raised code, 0
    // on success.
    int32_t convert(int32_t type, int32_t scale = 6) {
        return raised([&] {
            gw_type_conv_col_to_zr_type(data.data(), len.data(), width, ind.data(), static_cast<uint32_t>(len.size()),
                                        type, 0, scale);
        });
    }
    // Cut by the current length, so this gives the source bytes before convert() and the converted
    // ones after it.
    Bytes row(size_t r) const { return Bytes(data.begin() + r * width, data.begin() + r * width + len[r]); }

    uint64_t width;
    Bytes data;
    std::vector<uint16_t> len;
    std::vector<int16_t> ind;
};

number_t number_of(const char* text) {
    number_t n{};
    number_from_str_ctx(nullptr, &n, 0, text);
    return n;
}

// Reads on from the length member into the bytes behind it, so it depends on number_t keeping them
// adjacent. The number 1 gives {0x02, 0xC1, 0x81}: the length byte and the two bytes it counts.
Bytes zr_bytes(const number_t& n) { return Bytes(&n.len, &n.len + n.len + 1); }

// The first byte counts those after it, so the result is ora[0] + 1 bytes long; minus one gives
// {0x03, 0x3E, 0x64, 0x66}.
Bytes ora_bytes(const number_t& n) {
    uint8_t ora[NUMBER_ORA_SIZE] = {};
    number_to_ora_number(&n, ora);
    return Bytes(ora, ora + ora[0] + 1);
}

class OraConvFetch : public ::testing::Test {
protected:
    zr_test::ScopedSessionStack stack_;
};

// With a second argument of 1 the byte goes up by 127, with 0 by 27: 100 + 127 = 227 (0xE3), 2 +
// 27 = 29 (0x1D). The steps follow from the two codings: Oracle stores a base-100 digit d as d + 1
// in a positive number and 101 - d in a negative one, Zorvan as 128 + d and 128 - d. In the last
// case 240 + 127 = 367, of which a byte keeps 111 (0x6F).
TEST_F(OraConvFetch, DigitBytesMoveByTheirSign) {
    EXPECT_EQ(gw_number_conv_digit(1, 1), 0x80);
    EXPECT_EQ(gw_number_conv_digit(100, 1), 0xE3);
    EXPECT_EQ(gw_number_conv_digit(101, 0), 0x80);
    EXPECT_EQ(gw_number_conv_digit(2, 0), 0x1D);
    EXPECT_EQ(gw_number_conv_digit(240, 1), 0x6F);  // wraps modulo 256
}

// Both byte strings start with their own length byte, so a wrong length shows up as a difference
// as well.
struct NumberCase {
    const char* name;
    Bytes ora;
    Bytes zr;
};

TEST_F(OraConvFetch, NumberColumnRowsBecomeNumberT) {
    // Its 38 significant digits need 20 base-100 digits because the point splits them: 1, then
    // eighteen pairs of 00, then a last 1 padded to 10.
    const char* kLongNegative = "-1.0000000000000000000000000000000000001";
    const char* k38Digits = "12345678901234567890123456789012345678";
    // Entries 3 and 4 are compared by index at the end of the test, so new cases belong after
    // them. The negative 38-digit case also fills 20 base-100 digits: its 37 integer digits give
    // 19 and the .8 gives the twentieth.
    const std::vector<NumberCase> cases = {
        {"zero", {0x01, 0x80}, {0x01, 0x80}},
        {"one", {0x02, 0xC1, 0x02}, {0x02, 0xC1, 0x81}},
        {"minus one", {0x03, 0x3E, 0x64, 0x66}, {0x03, 0x3E, 0x7F, 0xF0}},
        // 20 digit bytes: Oracle has no room for the terminator, the last
        // byte is the digit 10 (91); the Zorvan form appends 240.
        {"20-digit negative",
         {0x15, 0x3E, 0x64, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65,
          0x65, 0x65, 0x65, 0x5B},
         {0x16, 0x3E, 0x7F, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
          0x80, 0x80, 0x80, 0x76, 0xF0}},
        {"20-digit negative from text", ora_bytes(number_of(kLongNegative)), zr_bytes(number_of(kLongNegative))},
        {"38 digits", ora_bytes(number_of(k38Digits)), zr_bytes(number_of(k38Digits))},
        {"negative 38 digits", ora_bytes(number_of("-1234567890123456789012345678901234567.8")),
         zr_bytes(number_of("-1234567890123456789012345678901234567.8"))},
    };
    // The longest Zorvan form takes 23 bytes: length, exponent, 20 digits and the terminator, one
    // more than Oracle's. Since the conversion is in place, a slot sized for Oracle's 22 bytes
    // would be too narrow. The extra row is for the NULL.
    Column col(23, cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) col.set(i, cases[i].ora);
    // A NULL number must come out as the single byte 0x00 with length 1, unlike NULL text, dates
    // and locators, whose length becomes 0.
    col.set_null(cases.size());
    ASSERT_EQ(col.convert(ZR_TYPE_NUMBER), 0);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(col.row(i), cases[i].zr) << cases[i].name;
    EXPECT_EQ(col.row(cases.size()), Bytes{0x00}) << "NULL";
    // The hand-written 20-digit negative is the datatype library's own value.
    EXPECT_EQ(cases[3].zr, cases[4].zr);
}

// Oracle's bytes of decimal text of up to 40 significant digits, made as
// the OCI layer makes a fetched NUMBER.
Bytes ora_bytes_of(const char* text) {
    // Goes from text to Oracle's bytes without number_t in between, which would already drop the
    // digits the rounding test is about.
    oci::OraNumber n;
    EXPECT_EQ(oci::number_from_text(text, n), oci::NumberParse::ok) << text;
    Bytes bytes(1 + size_t{n.length});
    bytes[0] = n.length;
    std::memcpy(bytes.data() + 1, n.bytes, n.length);
    return bytes;
}

// 39 and 40 significant digits, which Oracle's bytes hold and number_t does
// not, round to 38 half away from zero; a carry may reach the next power of
// 100, and past the largest exponent the conversion raises.
TEST_F(OraConvFetch, NumbersOfThirtyNineOrFortyDigitsRoundToThirtyEight) {
    // The 38th decimal digit may end a base-100 pair or fall inside one. In the first row the pair
    // 50 is dropped and 78 becomes 79; in the third the cut lies inside the last pair, and 85
    // becomes 90. Thirty-eight nines followed by 50 carry through to 1e40. The last row is close
    // to -1e39 times 1e-166, so its carry gives -1e-127.
    const std::pair<const char*, const char*> cases[] = {
        {"1234567890123456789012345678901234567850", "1234567890123456789012345678901234567900"},
        {"1234567890123456789012345678901234567849", "1234567890123456789012345678901234567800"},
        {"-123456789012345678901234567890123456785", "-123456789012345678901234567890123456790"},
        {"-.123456789012345678901234567890123456784", "-.12345678901234567890123456789012345678"},
        {"9999999999999999999999999999999999999950", "1e40"},
        {"-999999999999999999999999999999999999995e-166", "-1e-127"},
    };
    Column col(23, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) col.set(i, ora_bytes_of(cases[i].first));
    ASSERT_EQ(col.convert(ZR_TYPE_NUMBER), 0);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(col.row(i), zr_bytes(number_of(cases[i].second))) << cases[i].first;

    Column top(23, 1);
    // Forty nines times 10^86 lie just below 1e126, and the rounding carries them up to it. The
    // value has a column of its own so that the rows above can be checked for success.
    top.set(0, ora_bytes_of("9999999999999999999999999999999999999999e86"));
    EXPECT_EQ(top.convert(ZR_TYPE_NUMBER), ERROR_NUMBER_OVERFLOW);
}

TEST_F(OraConvFetch, NumberRewriteLeavesTheSourceWithinItsBytes) {
    // The length 0x15 covers 21 bytes, so the number ends at index 21 and 0xEE at index 22 is a
    // guard. Appending the terminator to the source before copying would overwrite it.
    Bytes src = {0x15, 0x3E, 0x64, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65,
                 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x5B, 0xEE};
    uint8_t dest[23] = {};
    // Called directly with two buffers, because a column is converted in place and a write past
    // the source could not be told from the result there.
    gw_number_conv_ora_to_zr(dest, src.data());
    EXPECT_EQ(src.back(), 0xEE);  // the byte past the source is not written
    EXPECT_EQ(dest[0], 0x16);
    EXPECT_EQ(dest[22], 0xF0);
}

TEST_F(OraConvFetch, NationalTextSwapsWholeUnitsOnly) {
    Column col(8, 3);
    // An odd length: 0x41 0x00 is one little-endian unit and is swapped, while 0x42 has no partner
    // and must stay in place and still be counted.
    col.set(0, {0x41, 0x00, 0x42});
    // A surrogate pair, 0xD83D then 0xDE00: the bytes swap within each unit and the units keep
    // their order.
    col.set(1, {0x3D, 0xD8, 0x00, 0xDE});
    col.set_null(2);
    ASSERT_EQ(col.convert(ZR_TYPE_NVARCHAR), 0);
    EXPECT_EQ(col.row(0), (Bytes{0x00, 0x41, 0x42}));
    EXPECT_EQ(col.row(1), (Bytes{0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(col.len[2], 0);
}

// The Zorvan bytes of 2024-01-02 03:04:05 with a fraction. Century and year are biased by 100, so
// 20 and 24 become 0x78 and 0x7C. After the time comes a zero byte, then the nanoseconds, high
// byte first: 123456000 is 0x07 0x5B 0xCA 0x00.
Bytes timestamp_bytes(uint32_t nanos) {
    return {0x78, 0x7C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, static_cast<uint8_t>(nanos >> 24),
            static_cast<uint8_t>(nanos >> 16), static_cast<uint8_t>(nanos >> 8), static_cast<uint8_t>(nanos)};
}

TEST_F(OraConvFetch, TimestampTextWithAndWithoutFractionAndAnEmptyRow) {
    Column col(64, 5);
    col.set_text(0, "2024/01/02 03:04:05.123456");
    col.set_null(1);
    col.set_text(2, "2024/01/02 03:04:05.");  // TIMESTAMP(0): radix, no digits
    col.set_text(3, "2024/01/02 03:04:05");   // TIMESTAMP(0): neither
    col.set_text(4, "2024-01-02 03:04:05.5"); // the server's own text (an OUT value)
    ASSERT_EQ(col.convert(ZR_TYPE_TIMESTAMP), 0);
    EXPECT_EQ(col.row(0), timestamp_bytes(123456000));
    EXPECT_EQ(col.len[1], 0);
    EXPECT_EQ(col.row(2), timestamp_bytes(0));
    EXPECT_EQ(col.row(3), timestamp_bytes(0));
    // The fraction is read from the left, so .5 is half a second and not 5 nanoseconds.
    EXPECT_EQ(col.row(4), timestamp_bytes(500000000));
}

TEST_F(OraConvFetch, MalformedTimestampRaisesAndTheFormatIsFreed) {
    // The sanitizer build's leak check sees a format left behind.
    Column col(64, 2);
    col.set_text(0, "2024/01/02 03:04:05.1");
    col.set_text(1, "not a timestamp");
    EXPECT_NE(col.convert(ZR_TYPE_TIMESTAMP), 0);
    // The column has one slot just to give the call real pointers; the row count passed is 0, and
    // that must return without raising.
    Column none(64, 1);
    EXPECT_EQ(raised([&] {
                  gw_type_conv_col_to_zr_type(none.data.data(), none.len.data(), 64, none.ind.data(), 0,
                                              ZR_TYPE_TIMESTAMP, 0, 6);
              }),
              0);
}

TEST_F(OraConvFetch, DateIntervalsAndLocators) {
    // The year is split into two signed parts, each biased by 100: 2024 gives 120 and 124, and
    // -4712 gives -47 and -12, hence 53 and 88. The time is kept as it is and followed by a zero
    // byte.
    OCIDate date{};
    date.OCIDateYYYY = 2024;
    date.OCIDateMM = 2;
    date.OCIDateDD = 29;
    date.OCIDateTime = {13, 14, 15};
    OCIDate bc = date;
    bc.OCIDateYYYY = -4712;
    bc.OCIDateMM = 1;
    bc.OCIDateDD = 1;
    Column dates(64, 3);
    dates.set(0, Bytes(reinterpret_cast<uint8_t*>(&date), reinterpret_cast<uint8_t*>(&date) + sizeof date));
    dates.set(1, Bytes(reinterpret_cast<uint8_t*>(&bc), reinterpret_cast<uint8_t*>(&bc) + sizeof bc));
    dates.set_null(2);
    ASSERT_EQ(dates.convert(ZR_TYPE_DATE), 0);
    EXPECT_EQ(dates.row(0), (Bytes{120, 124, 2, 29, 13, 14, 15, 0}));
    EXPECT_EQ(dates.row(1), (Bytes{53, 88, 1, 1, 13, 14, 15, 0}));
    EXPECT_EQ(dates.len[2], 0);

    Column ytm(64, 1);
    // The years are a big-endian 32-bit word biased by 0x40000000 and the months a byte biased by
    // 11, so 2 becomes 13 and -11 would become 0.
    ytm.set_text(0, "+01-02");
    ASSERT_EQ(ytm.convert(ZR_TYPE_ITV_YTM), 0);
    EXPECT_EQ(ytm.row(0), (Bytes{0x40, 0, 0, 1, 13}));
    Column dts(64, 1);
    // Three big-endian 32-bit words biased by 0x40000000: days, seconds of the day and
    // nanoseconds. 02:03:04 is 7384 seconds (0x1CD8), and 500000000 (0x1DCD6500) becomes
    // 0x5DCD6500.
    dts.set_text(0, "+01 02:03:04.500000");
    ASSERT_EQ(dts.convert(ZR_TYPE_ITV_DTS), 0);
    EXPECT_EQ(dts.row(0), (Bytes{0x40, 0, 0, 1, 0x40, 0, 0x1C, 0xD8, 0x5D, 0xCD, 0x65, 0x00}));

    Column lobs(8, 2);
    lobs.set(0, Bytes(8, 0x11));
    lobs.set_null(1);
    ASSERT_EQ(lobs.convert(ZR_TYPE_BLOB), 0);
    EXPECT_EQ(lobs.len[0], 8);
    EXPECT_EQ(lobs.len[1], 0);
}

// An interval fetched into a descriptor is converted from its fields: the
// bytes, or the code raised, must be those Oracle's text of the same fields
// gave, for both signs, zero, the ends of each field and leading fields of
// nine and ten digits.
TEST_F(OraConvFetch, IntervalFieldsGiveTheBytesOfTheirText) {
    // The sign is kept apart from the magnitudes because a zero leading field cannot carry it:
    // -00-11 is passed on as the fields 0 and -11.
    struct YearMonth {
        bool negative;
        int32_t years, months;
    };
    // 178956970 years and 7 months make 2147483647 months, the largest signed 32-bit value.
    for (const YearMonth& c : std::vector<YearMonth>{{false, 0, 0},
                                                     {false, 1, 2},
                                                     {true, 1, 2},
                                                     {true, 0, 11},
                                                     {false, 178956970, 7},
                                                     {true, 999999999, 11},
                                                     {false, 1000000000, 0}}) {
        char text[64];
        std::snprintf(text, sizeof text, "%c%02d-%02d", c.negative ? '-' : '+', c.years, c.months);
        SCOPED_TRACE(text);
        const int sign = c.negative ? -1 : 1;
        Bytes fields(5);
        const int32_t fields_code =
            raised([&] { gw_conv_itv_ytm_from_fields(sign * c.years, sign * c.months, fields.data()); });
        Column ytm(64, 1);
        ytm.set_text(0, text);
        const int32_t text_code = ytm.convert(ZR_TYPE_ITV_YTM);
        // The two codes just have to agree, so a case that both forms refuse passes, and the bytes
        // are compared when both succeeded.
        ASSERT_EQ(fields_code, text_code);
        if (text_code == 0) {
            EXPECT_EQ(fields, ytm.row(0));
        }
    }
    struct DaySecond {
        bool negative;
        int32_t days, hours, minutes, seconds, nsec;
    };
    // 106751991 days 04:00:54.775807 make 9223372036854775807 microseconds, the largest signed
    // 64-bit value. In the row with 1000 nanoseconds that field alone carries the sign.
    for (const DaySecond& c : std::vector<DaySecond>{{false, 0, 0, 0, 0, 0},
                                                     {false, 1, 2, 3, 4, 500000000},
                                                     {true, 1, 2, 3, 4, 500000000},
                                                     {true, 0, 0, 0, 0, 1000},
                                                     {false, 0, 23, 59, 59, 999999000},
                                                     {true, 106751991, 4, 0, 54, 775807000},
                                                     {false, 999999999, 23, 59, 59, 999999999},
                                                     {true, 1000000000, 0, 0, 0, 0}}) {
        char text[64];
        // The fraction needs its leading zeros: 1000 nanoseconds must print as .000001000, since
        // .1000 would read as a tenth of a second.
        std::snprintf(text, sizeof text, "%c%02d %02d:%02d:%02d.%09d", c.negative ? '-' : '+', c.days, c.hours,
                      c.minutes, c.seconds, c.nsec);
        SCOPED_TRACE(text);
        const int sign = c.negative ? -1 : 1;
        Bytes fields(12);
        const int32_t fields_code = raised([&] {
            gw_conv_itv_dts_from_fields(sign * c.days, sign * c.hours, sign * c.minutes, sign * c.seconds,
                                        sign * c.nsec, fields.data());
        });
        Column dts(64, 1);
        dts.set_text(0, text);
        const int32_t text_code = dts.convert(ZR_TYPE_ITV_DTS);
        ASSERT_EQ(fields_code, text_code);
        if (text_code == 0) {
            EXPECT_EQ(fields, dts.row(0));
        }
    }
}

TEST_F(OraConvFetch, ZoneKindsAndUnsupportedTypesAreRefused) {
    // VARCHAR is refused by the column conversion although a result set may have such a column;
    // the result set test below shows its text left in place.
    const std::pair<int32_t, int32_t> cases[] = {
        {ZR_TYPE_TIMESTAMP_TZ, ERROR_NOT_IMPLEMENTED},
        {ZR_TYPE_TIMESTAMP_LTZ, ERROR_NOT_IMPLEMENTED},
        {ZR_TYPE_TIME, ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
        {ZR_TYPE_NCLOB, ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
        {ZR_TYPE_VARCHAR, ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
    };
    for (const auto& [type, code] : cases) {
        Column col(64, 1);
        col.set_text(0, "x");
        EXPECT_EQ(col.convert(type), code) << type;
    }
}

TEST_F(OraConvFetch, ResultSetLoopConvertsByDescriptionAndEmptiesNullText) {
    allocator_t* allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    gw_rset_t* rset = gw_rset_create(allocator, 2);
    rset->desc[0].f1 = ZR_TYPE_VARCHAR;
    rset->desc[1].f1 = ZR_TYPE_NUMBER;
    rset->tab->colwid[0] = 8;
    rset->tab->colwid[1] = 23;
    // Widths and row count are set before gw_rset_alloc_data, and the slots are written after it.
    // Room for four rows with a batch of two shows where the loop stops.
    gw_rset_set_rows(rset, 4);
    gw_rset_alloc_data(rset);
    gw_tab_t* tab = rset->tab;
    std::memcpy(tab->data[0], "ab", 3);
    tab->datlen[0][0] = 2;
    tab->indicators[0][1] = -1;
    tab->datlen[0][1] = 5;
    const uint8_t minus_one[] = {0x03, 0x3E, 0x64, 0x66};
    std::memcpy(tab->data[1], minus_one, sizeof minus_one);
    tab->datlen[1][0] = sizeof minus_one;
    // No length is set for this NULL number: the conversion itself must write length 1 and a zero
    // byte at offset 23, the start of the second slot.
    tab->indicators[1][1] = -1;
    // Rows past the batch are not touched.
    tab->indicators[0][2] = -1;
    // If the loop ran past row_cnt, the NULL indicator would turn this 9 into 0.
    tab->datlen[0][2] = 9;
    rset->row_cnt = 2;
    EXPECT_EQ(gw_type_conv_to_zr_type(rset), 0);
    EXPECT_EQ(tab->datlen[0][0], 2);
    EXPECT_EQ(tab->datlen[0][1], 0);
    EXPECT_EQ(tab->datlen[0][2], 9);
    EXPECT_EQ(Bytes(tab->data[1], tab->data[1] + 4), (Bytes{0x03, 0x3E, 0x7F, 0xF0}));
    EXPECT_EQ(tab->datlen[1][1], 1);
    EXPECT_EQ(tab->data[1][23], 0);
    region_alloc_delete(allocator);
}

// A TIMESTAMP column fetched as the layer's timestamp bytes gives, row by
// row, the datatype library's value of the same fields (the bytes are
// passed on as they are): the Julian years before the calendar's change,
// the first years and the year range's ends included; a NULL row, whatever
// length it was left, is empty.
TEST_F(OraConvFetch, TimestampBytesColumnGivesTheLibrarysValueOfItsFields) {
    struct Stamp {
        int year, month, day, hour, minute, second;
        uint32_t nsec;
    };
    // 1582-10-04 and 1582-10-15 are consecutive days on either side of the calendar change, and
    // 1500-02-29 exists in the Julian calendar alone.
    const Stamp stamps[] = {
        {2024, 1, 1, 12, 34, 56, 500000000}, {9999, 12, 31, 23, 59, 59, 999999999}, {1583, 1, 1, 0, 0, 0, 0},
        {1582, 10, 15, 0, 0, 0, 1},          {1582, 10, 4, 23, 59, 59, 0},          {1500, 2, 29, 1, 2, 3, 4000},
        {1, 1, 1, 0, 0, 0, 0},               {-1, 12, 31, 23, 59, 59, 999999000},   {-44, 3, 15, 10, 0, 0, 0},
        {-4712, 1, 1, 0, 0, 0, 0},
    };
    const uint32_t rows = std::size(stamps) + 1;
    allocator_t* allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    gw_rset_t* rset = gw_rset_create(allocator, 1);
    rset->desc[0].f1 = ZR_TYPE_TIMESTAMP;
    // Marks the slots as holding the layer's bytes, which the TIMESTAMP type alone would not tell
    // from text.
    rset->define_types[0] = oci::kDefineTimestampBytes;
    rset->tab->colwid[0] = gw_type_get_zr_colwidth(ZR_TYPE_TIMESTAMP, 11);
    gw_rset_set_rows(rset, rows);
    gw_rset_alloc_data(rset);
    gw_tab_t* tab = rset->tab;
    for (uint32_t r = 0; r < std::size(stamps); ++r) {
        const Stamp& t = stamps[r];
        oci::timestamp_bytes_put(t.year, t.month, t.day, t.hour, t.minute, t.second, t.nsec,
                                 tab->data[0] + tab->colwid[0] * r);
        tab->datlen[0][r] = oci::kTimestampBytesSize;
    }
    tab->indicators[0][rows - 1] = -1;
    // A full length under a NULL indicator: a loop that went by the length would pass this slot on
    // as a value.
    tab->datlen[0][rows - 1] = oci::kTimestampBytesSize;
    rset->row_cnt = static_cast<int32_t>(rows);
    EXPECT_EQ(gw_type_conv_to_zr_type(rset), 0);
    for (uint32_t r = 0; r < std::size(stamps); ++r) {
        const Stamp& t = stamps[r];
        zr_timestamp_t expected;
        zr_timestamp_from_fields(&expected, t.year, t.month, t.day, t.hour, t.minute, t.second,
                                 static_cast<int32_t>(t.nsec));
        const uint8_t* slot = tab->data[0] + tab->colwid[0] * r;
        EXPECT_EQ(tab->datlen[0][r], ZR_TIMESTAMP_SIZE) << t.year;
        EXPECT_EQ(Bytes(slot, slot + ZR_TIMESTAMP_SIZE), Bytes(expected.bytes, expected.bytes + ZR_TIMESTAMP_SIZE))
            << t.year << "-" << t.month << "-" << t.day;
    }
    EXPECT_EQ(tab->datlen[0][rows - 1], 0);
    region_alloc_delete(allocator);
}

}  // namespace
