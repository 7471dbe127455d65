// Hostile peers against the gateway program, with its time limits shortened
// through their one seam (ZRGW_TEST_LIMIT_DIVISOR 50: a started message and a
// reply 1.2 s, the requests before logon 1.2 s apart, the logon 1.2 s after
// the accept, the second port 0.6 s): a huge body announced and refused at
// its header with memory flat, a malformed body reported in the log only, a
// trickling and a silent peer closed while a logged-on idle session stays, a
// PINGing peer closed at the logon deadline, a reply never read, stalled
// second-port peers that delay nobody, and protocol errors logged once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "common/sys/zr_err_codes.h"
#include "dblink/dblink_error.h"
#include "gateway_process.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace zr_test {
namespace {

using Clock = std::chrono::steady_clock;
using zrmsg_test::Bytes;

constexpr int kLimitMs = 1200;         // message, reply and logon idle limits under the divisor
constexpr int kCloseWaitSec = 10;      // what a test waits at most for a close it expects

GatewayOptions limited_() { return GatewayOptions().pool(3, 8).set_env("ZRGW_TEST_LIMIT_DIVISOR", "50"); }

int64_t ms_since_(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

Bytes header_(uint32_t type, uint32_t body_size) {
    return zrmsg_test::cat({zrmsg_test::be32(type), zrmsg_test::be32(body_size), Bytes(8, 0)});
}

Reply round_trip_(DblinkClient& client, void (*fill)(zrmsg_t*)) {
    zrmsg_test::Record r;
    fill(r.get());
    return client.round_trip(*r.get());
}

void ping_(zrmsg_t* r) { zrmsg_set_zr_ping(r, 0); }
void logon_(zrmsg_t* r) { zrmsg_set_auth_req_with_ver(r, 2, 15, 0, "scott", "orcl", "tiger", 0, nullptr, 0, nullptr, 0); }
void wrong_logon_(zrmsg_t* r) {
    zrmsg_set_auth_req_with_ver(r, 2, 15, 0, "scott", "orcl", "wrong", 0, nullptr, 0, nullptr, 0);
}


TEST(GatewayPeerLimits, HugePingAnnouncementIsRefusedAtItsHeaderWithMemoryFlat) {
    GatewayProcess gateway(limited_());
    auto client = gateway.connect(kCloseWaitSec);
    const long before = gateway.resident_kib();
    const Clock::time_point start = Clock::now();
    client->send_raw(header_(ZRMSG_ZR_PING, 256u << 20));
    const Reply reply = client->receive();
    EXPECT_LT(ms_since_(start), 1000);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.errors().front().code, ERROR_GW_INVALID_PROTOCOL);
    EXPECT_TRUE(closed_by_gateway(*client));
    EXPECT_LT(gateway.resident_kib() - before, 4096);
    EXPECT_TRUE(gateway.wait_for_log("body of 268435456 bytes too large for type 129"));
}

// The log shows where the check failed and the body's first bytes; nothing
// reaches standard error.
TEST(GatewayPeerLimits, MalformedBodyIsReportedInTheLogOnly) {
    GatewayProcess gateway(limited_());
    auto client = gateway.connect(kCloseWaitSec);
    client->send_raw(zrmsg_test::cat({header_(ZRMSG_ZR_PING, 2), Bytes{0xAB, 0xCD}}));
    const Reply reply = client->receive();
    ASSERT_TRUE(reply.is_error());
    EXPECT_TRUE(gateway.wait_for_log("malformed body of type 129 at offset 0 of 2 bytes [ABCD]"));
    const ProgramResult result = gateway.stop(SIGTERM);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

// A logged-on session has no idle limit, so only the message limit can end
// this one: its request header comes one byte every 300 ms.
TEST(GatewayPeerLimits, TricklingPeerIsClosedByTheMessageLimit) {
    GatewayProcess gateway(limited_());
    auto client = gateway.connect(kCloseWaitSec);
    ASSERT_EQ(round_trip_(*client, logon_).type(), ZRMSG_DBLINK_LOGON_REPLY);
    const Bytes header = header_(ZRMSG_ZR_PING, 4);
    const Clock::time_point start = Clock::now();
    bool cut = false;
    for (size_t i = 0; i < header.size() && !cut; ++i) {
        try {
            client->send_raw(std::span<const uint8_t>(&header[i], 1));
        } catch (const DblinkError&) {
            cut = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(cut || closed_by_gateway(*client));
    EXPECT_GE(ms_since_(start), kLimitMs);
    EXPECT_TRUE(gateway.wait_for_log("TIME LIMIT EXPIRED, SESSION CLOSED"));
}

// The silent peer never logs on and is closed by the limit before logon; the
// logged-on session, idle for longer than that, is still served.
TEST(GatewayPeerLimits, SilentPeerIsClosedButALoggedOnIdleSessionStays) {
    // The logon deadline well behind the idle limit, which this test is about.
    GatewayProcess gateway(limited_().cfg("LOGON_TIMEOUT=600\n"));
    auto idle = gateway.connect(kCloseWaitSec);
    ASSERT_EQ(round_trip_(*idle, logon_).type(), ZRMSG_DBLINK_LOGON_REPLY);
    const Clock::time_point start = Clock::now();
    auto silent = gateway.connect(kCloseWaitSec);
    EXPECT_TRUE(closed_by_gateway(*silent));
    EXPECT_GE(ms_since_(start), kLimitMs);
    EXPECT_TRUE(gateway.wait_for_log("NO REQUEST WITHIN 1200 MS"));
    EXPECT_EQ(round_trip_(*idle, ping_).type(), ZRMSG_OK_REPLY);
}

// Requests before the logon do not move its deadline: a peer that PINGs well
// within every idle limit is still closed once LOGON_TIMEOUT (60 s, 1.2 s
// under the divisor) has passed since its accept, and logged once; a client
// that logged on meanwhile is still served.
// The same holds for a second-port connection whose logon was handed on to
// a worker and refused: it cannot keep the worker by PINGs either.
void expect_pinger_closed_at_logon_deadline(GatewayProcess& gateway, DblinkClient& pinger, DblinkClient& client,
                                            Clock::time_point start) {
    int answered = 0;
    bool closed = false;
    while (!closed && ms_since_(start) < kCloseWaitSec * 1000) {
        try {
            closed = round_trip_(pinger, ping_).type() != ZRMSG_OK_REPLY;
            ++answered;
        } catch (const DblinkError&) {
            closed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a tenth of the idle limit
    }
    EXPECT_TRUE(closed) << "the peer was never closed";
    EXPECT_GE(answered, 3);
    EXPECT_LT(ms_since_(start), 3 * kLimitMs);
    EXPECT_TRUE(gateway.wait_for_log("NO LOGON WITHIN 1200 MS"));
    EXPECT_EQ(gateway.log_count("NO LOGON WITHIN"), 1u);
    EXPECT_EQ(round_trip_(client, ping_).type(), ZRMSG_OK_REPLY);
}

TEST(GatewayPeerLimits, PingingPeerIsClosedAtTheLogonDeadline) {
    GatewayProcess gateway(limited_());
    const Clock::time_point start = Clock::now();
    auto pinger = gateway.connect(kCloseWaitSec);
    auto client = gateway.connect(kCloseWaitSec);
    ASSERT_EQ(round_trip_(*client, logon_).type(), ZRMSG_DBLINK_LOGON_REPLY);
    expect_pinger_closed_at_logon_deadline(gateway, *pinger, *client, start);
}

TEST(GatewayPeerLimits, HandedOnSecondPortPeerIsClosedAtTheLogonDeadline) {
    GatewayProcess gateway(limited_().cfg("LOGON_FAILURE_DELAY=0\n"));
    const Clock::time_point start = Clock::now();
    DblinkClient pinger("127.0.0.1", gateway.port() + 1, kCloseWaitSec);
    ASSERT_TRUE(round_trip_(pinger, wrong_logon_).is_error());
    auto client = gateway.connect(kCloseWaitSec);
    ASSERT_EQ(round_trip_(*client, logon_).type(), ZRMSG_DBLINK_LOGON_REPLY);
    expect_pinger_closed_at_logon_deadline(gateway, pinger, *client, start);
}

// The peer sends PINGs and never reads: once the socket buffers are full the
// gateway's reply waits, the reply limit passes and the session ends; the
// peer's sends then fail.
TEST(GatewayPeerLimits, ReplyNeverReadEndsTheSession) {
    GatewayProcess gateway(limited_());
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(gateway.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    Bytes pings;
    for (int i = 0; i < 4096; ++i) {
        const Bytes one = zrmsg_test::cat({header_(ZRMSG_ZR_PING, 4), zrmsg_test::be32(0)});
        pings.insert(pings.end(), one.begin(), one.end());
    }
    const Clock::time_point start = Clock::now();
    bool refused = false;
    while (!refused && ms_since_(start) < 20000) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        if ((p.revents & (POLLERR | POLLHUP)) != 0) break;
        refused = send(fd, pings.data(), pings.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN;
    }
    close(fd);
    EXPECT_LT(ms_since_(start), 20000) << "the session was never ended";
    EXPECT_TRUE(gateway.wait_for_log("TIME LIMIT EXPIRED, SESSION CLOSED"));
    auto next = gateway.connect(kCloseWaitSec);
    EXPECT_EQ(round_trip_(*next, ping_).type(), ZRMSG_OK_REPLY);
}

// The second port's one thread serves its connections side by side: one
// that sends nothing and one that stops inside a header hold up neither a
// PING nor a cancel behind them (all served before the 3 s limit of this
// test's divisor, which either stalled peer would otherwise have taken), and
// both are closed by that limit.
TEST(GatewayPeerLimits, StalledSecondPortPeersDelayNoOtherRequest) {
    constexpr int kLimitMs10 = 3000;  // the second port's limit under divisor 10
    GatewayProcess gateway(GatewayOptions().pool(3, 8).set_env("ZRGW_TEST_LIMIT_DIVISOR", "10"));
    DblinkClient silent("127.0.0.1", gateway.port() + 1, kCloseWaitSec);
    DblinkClient trickling("127.0.0.1", gateway.port() + 1, kCloseWaitSec);
    const Bytes header = header_(ZRMSG_ZR_PING, 4);
    trickling.send_raw(std::span<const uint8_t>(header.data(), 5));
    const Clock::time_point start = Clock::now();
    DblinkClient waiting("127.0.0.1", gateway.port() + 1, kCloseWaitSec);
    EXPECT_EQ(round_trip_(waiting, ping_).type(), ZRMSG_OK_REPLY);
    zrmsg_test::Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), 7, 0, 0);
    waiting.send(*cancel.get());
    EXPECT_EQ(round_trip_(waiting, ping_).type(), ZRMSG_OK_REPLY);
    EXPECT_LT(ms_since_(start), kLimitMs10);
    EXPECT_TRUE(closed_by_gateway(silent));
    EXPECT_TRUE(closed_by_gateway(trickling));
}

// Each PUT_DATA outside a put-data loop is a protocol error that the session
// survives; the log names the first and counts all at the session's end.
TEST(GatewayPeerLimits, ProtocolErrorsAreLoggedOncePerSessionWithACount) {
    GatewayProcess gateway(limited_());
    auto client = gateway.connect(kCloseWaitSec);
    ASSERT_EQ(round_trip_(*client, logon_).type(), ZRMSG_DBLINK_LOGON_REPLY);
    for (int i = 0; i < 3; ++i) {
        zrmsg_test::Record put;
        zrmsg_set_put_data(put.get(), 1, 0, 3, "abc");
        ASSERT_TRUE(client->round_trip(*put.get()).is_error());
    }
    client->close();
    ASSERT_TRUE(gateway.wait_for_log("PROTOCOL ERRORS IN SESSION: 3"));
    EXPECT_EQ(gateway.log_count("UNKNOWN REQUEST: 54"), 1u);
    EXPECT_EQ(gateway.log_count("ERROR_GW_INVALID_PROTOCOL occurred"), 1u);
}

}  // namespace
}  // namespace zr_test
