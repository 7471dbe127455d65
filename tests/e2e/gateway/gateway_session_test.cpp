// The session loop over real sockets: dispatch of every request type, the
// requests that get no reply, logon before statements, and the replies that
// statements get from the scripted backend.
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

#include "common/sys/zr_err_codes.h"
#include "dblink/dblink_error.h"
#include "gateway_harness.h"
#include "gw_test_backend/script.h"

namespace {

using zr_test::DblinkClient;
using zr_test::GatewayHarness;
using zr_test::Reply;
using zrmsg_test::Record;
namespace backend = zr_test::gw_backend;

class GatewaySession : public testing::Test {
  protected:
    void TearDown() override { backend::clear_script(); }

    // The reply to one request must be an ERROR reply whose newest record has `code`.
    static void expect_error(DblinkClient& client, zrmsg_t& request, int32_t code) {
        const Reply reply = client.round_trip(request);
        ASSERT_TRUE(reply.is_error()) << reply.type_name();
        EXPECT_EQ(reply.errors().front().code, code);
    }

    GatewayHarness gateway_;
};

TEST_F(GatewaySession, PingIsAnsweredWithAnEmptyOkReply) {
    auto client = gateway_.connect();
    Record ping = zr_test::ping_request();
    const Reply reply = client->round_trip(*ping.get());
    EXPECT_EQ(reply.as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY).f0.len, 0);
}

// PUT_DATA outside a put-data loop, a request type the gateway accepts at
// the header but has no handler for, gets -130001, and the session goes on.
TEST_F(GatewaySession, PutDataAsARequestIsRefusedAndTheSessionGoesOn) {
    auto client = gateway_.connect_logged_on();
    Record put;
    zrmsg_set_put_data(put.get(), 1, 0, 3, "abc");
    expect_error(*client, *put.get(), ERROR_GW_INVALID_PROTOCOL);
    Record ping = zr_test::ping_request();
    EXPECT_EQ(client->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
}

// SESSKILL and STMTCANCEL send nothing back: the next reply on the
// connection is the PING's.
TEST_F(GatewaySession, SesskillAndStmtcancelAreAnsweredByNothing) {
    auto client = gateway_.connect();
    Record kill;
    zrmsg_set_sesskill(kill.get(), 999, 0, 0);
    Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), 999, 0, 0);
    Record ping = zr_test::ping_request();
    client->send(*kill.get());
    client->send(*cancel.get());
    client->send(*ping.get());
    EXPECT_EQ(client->receive().type(), ZRMSG_OK_REPLY);
}

// A cancel that fails is answered by nothing all the same, and leaves
// nothing on the session's error stack: the next reply is the next
// request's, carrying its own error alone.
TEST_F(GatewaySession, FailedCancelIsAnsweredByNothing) {
    backend::fail_cancels(ERROR_NOT_IMPLEMENTED);
    auto client = gateway_.connect_logged_on();
    Record cancel;
    zrmsg_set_stmtcancel(cancel.get(), 999, 0, 0);
    client->send(*cancel.get());
    Record put;
    zrmsg_set_put_data(put.get(), 1, 0, 3, "abc");
    const Reply reply = client->round_trip(*put.get());
    ASSERT_TRUE(reply.is_error()) << reply.type_name();
    ASSERT_EQ(reply.errors().size(), 1u);
    EXPECT_EQ(reply.errors().front().code, ERROR_GW_INVALID_PROTOCOL);
}

struct RequestCase {
    const char* name;
    Record (*make)();
    uint32_t reply_type;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

Record commit_() { Record r; zrmsg_set_commit(r.get()); return r; }
Record lob_length_() { Record r; zrmsg_set_lob_length(r.get(), 3, "loc"); return r; }
Record begin_gtx_() { Record r; zrmsg_set_begin_gtx(r.get(), "xid"); return r; }
Record sesskey_() { Record r; zrmsg_set_request_sesskey(r.get()); return r; }
Record execdir_() { return zr_test::execdir_request("update t set a = 1"); }
Record close_unknown_() { Record r; zrmsg_set_close_csr(r.get(), 7); return r; }
Record long_read_unknown_() { Record r; static const char id[4] = {0, 0, 0, 9}; zrmsg_set_long_read(r.get(), 100, 4, id); return r; }
Record batchupdate2_() {
    Record r;
    zrmsg_set_prepare_batchupdate2(r.get(), "insert", 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr);
    return r;
}

class RequestBeforeLogon : public GatewaySession, public testing::WithParamInterface<RequestCase> {};
class RequestAfterLogon : public GatewaySession, public testing::WithParamInterface<RequestCase> {};

const RequestCase kSessionRequests[] = {
    {"Commit", commit_, ZRMSG_OK_REPLY},
    {"LobLength", lob_length_, ZRMSG_OK_REPLY},
    {"BeginGtx", begin_gtx_, ZRMSG_OK_REPLY},
    {"ExecDirect", execdir_, ZRMSG_EXECUTE_COUNT_REPLY},
    {"CloseOfAnUnknownCursor", close_unknown_, ZRMSG_OK_REPLY},
};

// Statement, transaction and LOB requests need an Oracle session: before the
// logon their header alone is answered (the body is never read) and the
// session ends, its byte stream out of step.
TEST_P(RequestBeforeLogon, IsRefusedAtItsHeaderAndTheSessionEnds) {
    auto client = gateway_.connect();
    Record request = GetParam().make();
    const zrmsg_test::Bytes wire = zrmsg_test::encode(request.get());
    client->send_raw(std::span<const uint8_t>(wire.data(), ZRMSG_HEADER_SIZE));
    const Reply reply = client->receive();
    ASSERT_TRUE(reply.is_error()) << reply.type_name();
    EXPECT_EQ(reply.errors().front().code, ERROR_GW_INVALID_PROTOCOL);
    EXPECT_THROW(client->receive(), zr_test::DblinkError);
}

TEST_P(RequestAfterLogon, IsDispatchedToItsHandler) {
    auto client = gateway_.connect_logged_on();
    Record request = GetParam().make();
    EXPECT_EQ(client->round_trip(*request.get()).type(), GetParam().reply_type);
}

auto case_name = [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Requests, RequestBeforeLogon, testing::ValuesIn(kSessionRequests), case_name);
INSTANTIATE_TEST_SUITE_P(Requests, RequestAfterLogon, testing::ValuesIn(kSessionRequests), case_name);

TEST_F(GatewaySession, SessionKeyRequestIsAnsweredWithoutLogon) {
    auto client = gateway_.connect();
    Record request = sesskey_();
    EXPECT_EQ(client->round_trip(*request.get()).type(), ZRMSG_SESSKEY_REPLY);
}

struct RefusalCase {
    const char* name;
    Record (*make)();
    int32_t code;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedRequest : public GatewaySession, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRequest, GetsItsErrorAndTheSessionGoesOn) {
    auto client = gateway_.connect_logged_on();
    Record request = GetParam().make();
    expect_error(*client, *request.get(), GetParam().code);
    Record ping = zr_test::ping_request();
    EXPECT_EQ(client->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(backend::live_cursors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedRequest,
    testing::Values(RefusalCase{"BatchUpdate2HasNoCursor", batchupdate2_, ERROR_GW_CURSOR_OPEN_FAILED},
                    RefusalCase{"LongReadOfAnUnknownCursor", long_read_unknown_, ERROR_GW_INVALID_PROTOCOL}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A result set: EXECUTE RSET reply, then the rows behind the FETCH reply;
// the cursor is pooled in between and gone after the last rows.
TEST_F(GatewaySession, FetchSendsTheRowBlockBehindItsReply) {
    backend::script("select a from t", backend::rows({"abc", "de"}));
    auto client = gateway_.connect_logged_on();
    Record query = zr_test::execdir_request("select a from t");
    const Reply described = client->round_trip(*query.get());
    const auto& rset = described.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
    EXPECT_EQ(backend::live_cursors(), 1u);

    Record fetch;
    zrmsg_set_fetch(fetch.get(), rset.f2, 0);
    const Reply fetched = client->round_trip(*fetch.get());
    ASSERT_EQ(fetched.rows().rows.size(), 2u);
    EXPECT_EQ(fetched.rows().rows[0][0].text(), "abc");
    EXPECT_EQ(fetched.rows().rows[1][0].text(), "de");
    EXPECT_EQ(backend::live_cursors(), 0u);
}

TEST_F(GatewaySession, FailedFetchSendsOnlyTheErrorReplyWithoutItsRowBlock) {
    backend::script("select b from t", backend::rows_then_fail({"packed"}, ERROR_GW_INVALID_LONG_POSITION));
    auto client = gateway_.connect_logged_on();
    Record query = zr_test::execdir_request("select b from t");
    const int32_t cursor = client->round_trip(*query.get())
                               .as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY)
                               .f2;
    Record fetch;
    zrmsg_set_fetch(fetch.get(), cursor, 0);
    expect_error(*client, *fetch.get(), ERROR_GW_INVALID_LONG_POSITION);
    // A row block left on the wire would be read as the next reply's header.
    Record ping = zr_test::ping_request();
    EXPECT_EQ(client->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(backend::live_cursors(), 0u);
}

// A PREPARE_EXECUTE that succeeds is answered once (its reply goes out early,
// the loop sends nothing more); one that fails after building its reply is
// answered by the ERROR reply alone.
TEST_F(GatewaySession, PrepareExecuteGetsExactlyOneReply) {
    backend::script("insert ok", backend::count(5));
    backend::script("insert bad", backend::reply_then_fail(ERROR_GW_ORA_SQL_CONNECT_ERROR));
    auto client = gateway_.connect_logged_on();
    Record ok;
    zrmsg_set_prepare_execute(ok.get(), "insert ok", 0, 0, 0, nullptr);
    const Reply counted = client->round_trip(*ok.get());
    EXPECT_EQ(counted.as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY).f2, 5);

    Record bad;
    zrmsg_set_prepare_execute(bad.get(), "insert bad", 0, 0, 0, nullptr);
    expect_error(*client, *bad.get(), ERROR_GW_ORA_SQL_CONNECT_ERROR);
    Record ping = zr_test::ping_request();
    EXPECT_EQ(client->round_trip(*ping.get()).type(), ZRMSG_OK_REPLY);
}

}  // namespace
