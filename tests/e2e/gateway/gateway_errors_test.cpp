// How the session loop answers errors: the codes that end a session against
// those that continue it, the records an ERROR reply carries, handler codes
// raised as themselves, and a statement cancelled from another session.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "common/zr_err_codes.h"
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
    // The stack is cleared after the reply: the next error comes alone.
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

}  // namespace
