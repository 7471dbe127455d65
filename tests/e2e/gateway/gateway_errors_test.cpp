// How the session loop answers errors: the codes that end a session against
// those that continue it, the records an ERROR reply carries, handler codes
// raised as themselves, a statement cancelled from another session, and an
// ERROR reply that cannot be sent because the server reset the connection.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "dblink/dblink_error.h"
#include "gateway_harness.h"
#include "gw_test_backend/script.h"

namespace {

using zr_test::DblinkError;
using zr_test::DblinkFault;
using zr_test::GatewayHarness;
using zr_test::Reply;
using zrmsg_test::Record;
namespace backend = zr_test::gw_backend;

class GatewayErrors : public testing::Test {
  protected:
    void TearDown() override { backend::clear_script(); }
    GatewayHarness gateway_;
};

struct EndingCase {
    const char* name;
    backend::Step (*step)(int32_t code);
    int32_t code;
    bool answered;  // an ERROR reply is sent
    bool ends;      // the session ends after it
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

backend::Step raise_(int32_t code) { return backend::raise(code); }

class SessionEndingCode : public GatewayErrors, public testing::WithParamInterface<EndingCase> {};

TEST_P(SessionEndingCode, EndsOrContinuesTheSession) {
    const EndingCase& c = GetParam();
    backend::script("stmt", c.step(c.code));
    auto client = gateway_.connect_logged_on();
    Record request = zr_test::execdir_request("stmt");
    client->send(*request.get());
    if (c.answered) {
        const Reply reply = client->receive();
        ASSERT_TRUE(reply.is_error());
        EXPECT_EQ(reply.errors().front().code, c.code);
    }
    Record ping = zr_test::ping_request();
    if (!c.ends) {
        EXPECT_EQ(client->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
        return;
    }
    try {
        client->round_trip(*ping.get());
        ADD_FAILURE() << "the session answered after " << c.code;
    } catch (const DblinkError& e) {
        // The gateway may close before the PING is written or before its reply.
        EXPECT_TRUE(e.fault() == DblinkFault::kClosed || e.fault() == DblinkFault::kIo) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SessionEndingCode,
    testing::Values(
        EndingCase{"OracleSystemError", backend::oracle_error, ERROR_GW_ORA_SYSTEM_ERROR, true, true},
        EndingCase{"OracleResourceError", backend::oracle_error, ERROR_GW_ORA_RESOURCE_ERROR, true, true},
        EndingCase{"OracleTwoTaskError", backend::oracle_error,
                   ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR, true, true},
        EndingCase{"AuthenticationFailed", raise_, ERROR_GW_AUTHENTFICATION_FAILED, true, true},
        EndingCase{"SocketFailureIsNotAnswered", raise_, ERROR_IO, false, true},
        EndingCase{"ClosedConnectionIsNotAnswered", raise_, ERROR_GW_CONN_CLOSED, false, true},
        EndingCase{"OtherOracleErrorContinues", backend::oracle_error, ERROR_GW_ORA_SQL_CONNECT_ERROR, true,
                   false},
        EndingCase{"RefusalContinues", raise_, ERROR_GW_CURSOR_OPEN_FAILED, true, false}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST_F(GatewayErrors, TwoRaisesGiveTwoRecordsNewestFirst) {
    backend::script("twice", backend::raise_twice(ERROR_GW_CURSOR_OPEN_FAILED, ERROR_GW_INVALID_LONG_POSITION));
    auto client = gateway_.connect_logged_on();
    Record request = zr_test::execdir_request("twice");
    const Reply reply = client->round_trip(*request.get());
    ASSERT_EQ(reply.errors().size(), 2u);
    EXPECT_EQ(reply.errors()[0].code, ERROR_GW_INVALID_LONG_POSITION);
    EXPECT_EQ(reply.errors()[1].code, ERROR_GW_CURSOR_OPEN_FAILED);
    // The stack is cleared after the reply: the same statement again gives its
    // own two records, not these two and two more.
    const Reply again = client->round_trip(*request.get());
    EXPECT_EQ(again.errors().size(), 2u);
}

TEST_F(GatewayErrors, UserErrorKeepsItsCodeAndMessage) {
    backend::script("raise app", backend::raise(-20042, "stock is empty"));
    auto client = gateway_.connect_logged_on();
    Record request = zr_test::execdir_request("raise app");
    const Reply reply = client->round_trip(*request.get());
    ASSERT_EQ(reply.errors().size(), 1u);
    EXPECT_EQ(reply.errors()[0].code, -20042);
    EXPECT_NE(reply.errors()[0].message.find("stock is empty"), std::string::npos);
}

// A handler's own gateway code is what the server sees, not an Oracle error
// left from an earlier failure nor the mapping's "success" code.
TEST_F(GatewayErrors, NegativeGatewayCodeFromAHandlerIsRaisedAsItself) {
    backend::script("oracle", backend::oracle_error(ERROR_GW_ORA_SQL_CONNECT_ERROR));
    backend::script("long", backend::gateway_code(ERROR_GW_INVALID_LONG_POSITION));
    backend::script("open", backend::gateway_code(ERROR_GW_CURSOR_OPEN_FAILED));
    auto client = gateway_.connect_logged_on();
    const std::pair<const char*, int32_t> cases[] = {{"oracle", ERROR_GW_ORA_SQL_CONNECT_ERROR},
                                                     {"long", ERROR_GW_INVALID_LONG_POSITION},
                                                     {"open", ERROR_GW_CURSOR_OPEN_FAILED}};
    for (const auto& [sql, code] : cases) {
        Record request = zr_test::execdir_request(sql);
        const Reply reply = client->round_trip(*request.get());
        ASSERT_EQ(reply.errors().size(), 1u) << sql;
        EXPECT_EQ(reply.errors()[0].code, code) << sql;
    }
    EXPECT_EQ(backend::live_cursors(), 0u);
}

// A STMTCANCEL from a second session stops the first session's statement:
// the first gets an ERROR reply with -12040 and goes on, the second gets no
// reply, and the cancelled statement's cursor is released.
TEST_F(GatewayErrors, CancelFromAnotherSessionStopsTheStatementAndReleasesItsCursor) {
    backend::script("long running", backend::wait_for_cancel());
    int32_t busy_thread = 0;
    auto busy = gateway_.connect_logged_on(&busy_thread);
    auto other = gateway_.connect_logged_on();
    Record request = zr_test::execdir_request("long running");
    busy->send(*request.get());

    Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), busy_thread, 0, 0);
    other->send(*cancel.get());
    const Reply cancelled = busy->receive();
    ASSERT_TRUE(cancelled.is_error());
    EXPECT_EQ(cancelled.errors().front().code, ERROR_STMT_CANCEL);
    EXPECT_EQ(backend::live_cursors(), 0u);

    Record ping = zr_test::ping_request();
    EXPECT_EQ(other->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(busy->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
}

// A raw connection for the one test that must reset it: it takes the
// greeting, logs on and answers the thread number of its session.
int32_t raw_logged_on(int32_t port, int32_t* thread_number) {
    int32_t fd = -1;
    EXPECT_EQ(zr_network_connect("127.0.0.1", port, 4, &fd, 0), 0);
    constexpr int32_t kGreetingBytes = 88;
    uint8_t greeting[kGreetingBytes];
    EXPECT_EQ(zr_sock_readn_nonb_ex(fd, greeting, kGreetingBytes, 5, 1), kGreetingBytes);
    Record logon = zr_test::logon_request();
    const zrmsg_test::Bytes request = zrmsg_test::encode(logon.get());
    EXPECT_EQ(zr_sock_writen_ex(fd, request.data(), static_cast<int32_t>(request.size()), 0, 1), 0);
    zrmsg_test::Bytes reply(ZRMSG_HEADER_SIZE);
    EXPECT_EQ(zr_sock_readn_nonb_ex(fd, reply.data(), ZRMSG_HEADER_SIZE, 5, 1), ZRMSG_HEADER_SIZE);
    const uint32_t body_size = zrmsg_read_header(reply.data()).body_size;
    reply.resize(ZRMSG_HEADER_SIZE + body_size);
    const auto body_bytes = static_cast<int32_t>(body_size);
    EXPECT_EQ(zr_sock_readn_nonb_ex(fd, reply.data() + ZRMSG_HEADER_SIZE, body_bytes, 5, 1), body_bytes);
    zrmsg_test::Decoded decoded;
    zrmsg_test::decode_wire(decoded, reply);
    EXPECT_EQ(decoded.get()->type, uint32_t{ZRMSG_DBLINK_LOGON_REPLY});
    *thread_number = decoded.as<zrmsg_dblink_logon_reply_t>()->f2;
    return fd;
}

// Closes `fd` with a reset instead of an orderly end.
void reset_connection(int32_t fd) {
    const linger abort_on_close = {1, 0};
    EXPECT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close), 0);
    (void)zr_network_close(fd);
}

// Waits until `count` cursors are live, at most two seconds.
bool live_cursors_reach(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (backend::live_cursors() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The server resets the connection while its statement runs; the statement
// then fails, and its ERROR reply cannot be sent. The failed send ends that
// session (its cursor released), and the gateway serves the others and the
// next connection.
TEST_F(GatewayErrors, ErrorReplyToAResetConnectionEndsThatSessionOnly) {
    backend::script("long running", backend::wait_for_cancel());
    int32_t busy_thread = 0;
    const int32_t busy = raw_logged_on(gateway_.port(), &busy_thread);
    auto other = gateway_.connect_logged_on();
    Record request = zr_test::execdir_request("long running");
    const zrmsg_test::Bytes wire = zrmsg_test::encode(request.get());
    ASSERT_EQ(zr_sock_writen_ex(busy, wire.data(), static_cast<int32_t>(wire.size()), 0, 1), 0);
    ASSERT_TRUE(live_cursors_reach(1)) << "the statement did not start";
    reset_connection(busy);

    Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), busy_thread, 0, 0);
    other->send(*cancel.get());
    EXPECT_TRUE(live_cursors_reach(0)) << "the failed statement kept its cursor";

    Record ping = zr_test::ping_request();
    EXPECT_EQ(other->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
    auto next = gateway_.connect_logged_on();
    EXPECT_EQ(next->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
}

}  // namespace
