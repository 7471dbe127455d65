// The server's SQL-standard interval text read into Oracle's interval text:
// one leading sign covers every field of a value whose fields share it, and
// a value of mixed signs carries a sign on each field.
#include <gtest/gtest.h>

#include <string>

#include "oci/oci_datetime.h"

namespace {

struct IntervalCase {
    const char* server;
    bool year_month;
    const char* oracle;   // leading precision 3, three fraction digits
};

TEST(OciIntervalText, ServerTextReadsAsOraclesInterval) {
    const IntervalCase cases[] = {
        {"0", true, "+000-00"},
        {"1-2", true, "+001-02"},
        {"-1-2", true, "-001-02"},
        {"0", false, "+000 00:00:00.000"},
        {"3 4:05:06.789", false, "+003 04:05:06.789"},
        {"-3 4:05:06", false, "-003 04:05:06.000"},
        {"-4:05:06.5", false, "-000 04:05:06.500"},
        {"-7 0:00:00", false, "-007 00:00:00.000"},
        {"100:00:00", false, "+004 04:00:00.000"},
        {"+1-2 -3 +4:05:06", false, "+417 04:05:06.000"},
        {"-1-2 +3 -4:05:06", false, "-417 04:05:06.000"},
        {"+0-0 +3 -0:00:00.000001", false, "+002 23:59:59.999"},
        {"+1-2 -3 +4:05:06", true, "+001-02"},
    };
    for (const IntervalCase& c : cases) {
        oci::Interval value;
        ASSERT_TRUE(oci::interval_parse_server(c.server, c.year_month, value)) << c.server;
        EXPECT_EQ(oci::interval_to_oracle(value, c.year_month, 3, 3), c.oracle) << c.server;
    }
}

// Fields past the server's own (32-bit months and days, 64-bit
// microseconds) are not its text and are refused rather than wrapped; the
// extremes the server writes still read.
TEST(OciIntervalText, FieldsPastTheServersRangeAreRefused) {
    struct RangeCase {
        const char* server;
        bool year_month;
        const char* oracle;   // nullptr: refused; leading precision 9, six fraction digits
    };
    const RangeCase cases[] = {
        {"-178956970-8", true, "-178956970-08"},
        {"178956970-7", true, "+178956970-07"},
        {"178956970-8", true, nullptr},
        {"999999999999999999-0", true, nullptr},
        {"2147483648 0:00:00", false, nullptr},
        {"-2147483648 0:00:00", false, "-2147483648 00:00:00.000000"},
        {"2562047788:00:54.775807", false, "+106751991 04:00:54.775807"},
        {"2562047788:00:54.775808", false, nullptr},
        {"999999999999999999:00:00", false, nullptr},
        {"+2562047788:00:54.775807 +0:00:00.000001", false, nullptr},
    };
    for (const RangeCase& c : cases) {
        oci::Interval value;
        const bool read = oci::interval_parse_server(c.server, c.year_month, value);
        ASSERT_EQ(read, c.oracle != nullptr) << c.server;
        if (read) {
            EXPECT_EQ(oci::interval_to_oracle(value, c.year_month, 9, 6), c.oracle) << c.server;
        }
    }
}

}  // namespace
