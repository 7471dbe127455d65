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

}  // namespace
