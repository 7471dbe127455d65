// The gateway's branch id: the XID record's fields, the data bytes (gtrid,
// then process id and thread number little-endian, the rest zero), and the
// gtrid lengths refused before anything reaches Oracle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "gw_oracle/gw_trans.h"

namespace {

TEST(GwXid, GtridThenProcessIdThenThreadNumberLittleEndian) {
    XID xid;
    // The 0x5A fill makes untouched bytes visible: the zero check at the end can pass only if
    // gw_xid clears the tail itself.
    std::memset(&xid, 0x5A, sizeof xid);
    ASSERT_EQ(gw_xid(&xid, "abc", 3, 0x01020304u, 0xA0B0C0D0u), 0);
    EXPECT_EQ(xid.formatID, 1000);
    EXPECT_EQ(xid.gtrid_length, 3);
    EXPECT_EQ(xid.bqual_length, 8);
    // The 3 gtrid bytes are followed by 4 of process id and 4 of thread number, 11 in all.
    // 0x01020304 is stored low byte first as 04 03 02 01, and those last 8 bytes are the
    // bqual_length checked above.
    const unsigned char expected[] = {'a', 'b', 'c', 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(xid.data, expected, sizeof expected), 0);
    for (size_t i = sizeof expected; i < XIDDATASIZE; ++i) EXPECT_EQ(xid.data[i], 0) << i;
}

TEST(GwXid, GtridOf1To64BytesIsTakenEmptyOrLongerIsRefused) {
    // c_str() adds a terminator, so the case that claims 65 bytes still points at 65 readable
    // ones.
    const std::string longest(64, 'g');
    struct Case {
        const char* gtrid;
        int32_t len;
        int32_t result;
    } const cases[] = {
        {"g", 1, 0},
        {longest.c_str(), 64, 0},
        {"", 0, ERROR_GW_INVALID_PROTOCOL},
        {nullptr, 0, ERROR_GW_INVALID_PROTOCOL},
        {longest.c_str(), 65, ERROR_GW_INVALID_PROTOCOL},
        {longest.c_str(), -1, ERROR_GW_INVALID_PROTOCOL},
    };
    for (const Case& c : cases) {
        XID xid;
        std::memset(&xid, 0x5A, sizeof xid);
        EXPECT_EQ(gw_xid(&xid, c.gtrid, c.len, 7, 2), c.result) << c.len;
        if (c.result == 0) {
            EXPECT_EQ(xid.gtrid_length, c.len);
            EXPECT_EQ(std::memcmp(xid.data, c.gtrid, static_cast<size_t>(c.len)), 0);
            // The low byte of process id 7 follows the gtrid directly, at index 1 for "g" and
            // index 64 for the longest.
            EXPECT_EQ(static_cast<unsigned char>(xid.data[c.len]), 7);
        } else {
            EXPECT_EQ(static_cast<unsigned char>(xid.data[0]), 0x5A) << "refused, yet written";
        }
    }
}

}  // namespace
