// Hostile input on one connection: a refused type, an oversized body size, a
// malformed body and a message cut short each end that session only (after
// an ERROR reply where the write direction still works), and the gateway goes
// on serving the next connection.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "dblink/dblink_error.h"
#include "gateway_harness.h"

namespace {

using zr_test::DblinkError;
using zr_test::DblinkFault;
using zr_test::GatewayHarness;
using zr_test::Reply;
using zrmsg_test::Bytes;
using zrmsg_test::Record;

Bytes header(uint32_t type, uint32_t body_size) {
    Bytes h(ZRMSG_HEADER_SIZE, 0);
    for (int i = 0; i < 4; ++i) {
        h[i] = static_cast<uint8_t>(type >> (24 - 8 * i));
        h[4 + i] = static_cast<uint8_t>(body_size >> (24 - 8 * i));
    }
    return h;
}

Bytes with_body(Bytes wire, std::initializer_list<uint8_t> body) {
    wire.insert(wire.end(), body);
    return wire;
}

// A well-formed LONG_READ whose text is too short to carry a cursor id.
Bytes short_long_read() {
    Record r;
    zrmsg_set_long_read(r.get(), 100, 2, "ab");
    return zrmsg_test::encode(r.get());
}

struct HostileCase {
    const char* name;
    Bytes wire;
    bool answered;  // an ERROR reply with -130001 comes before the close
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class HostileInput : public testing::TestWithParam<HostileCase> {
  protected:
    GatewayHarness gateway_;
};

TEST_P(HostileInput, ClosesThatSessionOnlyAndTheNextConnectionIsServed) {
    const HostileCase& c = GetParam();
    auto bad = gateway_.connect();
    auto good = gateway_.connect();
    bad->send_raw(c.wire);
    if (c.answered) {
        const Reply reply = bad->receive();
        ASSERT_TRUE(reply.is_error());
        EXPECT_EQ(reply.errors().front().code, ERROR_GW_INVALID_PROTOCOL);
    } else {
        // A cut message can only be noticed when the writer closes.
        bad->close();
    }
    if (bad->connected()) {
        try {
            bad->receive();
            ADD_FAILURE() << "the session went on after " << c.name;
        } catch (const DblinkError& e) {
            // Closing with request bytes unread resets the connection.
            EXPECT_TRUE(e.fault() == DblinkFault::kClosed || e.fault() == DblinkFault::kIo) << e.what();
        }
    }
    Record ping = zr_test::ping_request();
    EXPECT_EQ(good->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
    auto next = gateway_.connect();
    EXPECT_EQ(next->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    testing::Values(
        // An OK reply (75) is not a request; its body would follow unread.
        HostileCase{"ReplyTypeAsRequest", with_body(header(ZRMSG_OK_REPLY, 4), {0, 0, 0, 0}), true},
        // A size word far beyond any request; no body follows.
        HostileCase{"OversizedBody", header(ZRMSG_ZR_PING, 0xFFFFFFF0u), true},
        // A PING body is one i32: eight bytes are refused before any is read.
        HostileCase{"BodyLargerThanItsTypeCarries", header(ZRMSG_ZR_PING, 8), true},
        // A statement text over the text limit, announced before logon.
        HostileCase{"TextBodyOverItsLimit", header(ZRMSG_AUTH_REQ_WITH_VER, (1u << 20) + 4), true},
        // A PING body is one i32; two bytes do not hold it.
        HostileCase{"MalformedBody", with_body(header(ZRMSG_ZR_PING, 2), {0, 0}), true},
        HostileCase{"LongReadWithoutCursorId", short_long_read(), true},
        HostileCase{"HeaderCutShort", Bytes{0, 0, 0, 129, 0, 0}, false},
        HostileCase{"BodyCutShort", with_body(header(ZRMSG_ZR_PING, 4), {0, 0}), false}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
