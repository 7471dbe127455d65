// The connection's receive over a socket pair: messages cut short by the
// peer, refused headers, buffer growth that follows the bytes and not the
// size word, buffers given back after a large message, an ERROR reply whose
// send fails; and the raise function reaching the session's error stack
// through the thread table.
#include "gateway/session/gw_conn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_limits.h"
#include "gateway/session/gw_session.h"
#include "gw_test_backend/session_slot.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;
using zrmsg_test::Record;

// A session environment on this thread's slot with one end of a socket pair
// attached; the test writes requests to the other end.
class ConnFixture : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        gw_env_init(slot_.get(), "vandrel");
        conn_ = slot_.get()->env->conn;
        gw_zrconn_set_socket(conn_, fds_[0]);
        // A logged-on session: every request type is admitted, and no idle
        // limit runs between requests.
        slot_.get()->env->dblink->logged_on = 1;
    }
    void TearDown() override {
        if (peer_open_) close(fds_[1]);
    }

    void write_peer(const Bytes& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_peer() {
        close(fds_[1]);
        peer_open_ = false;
    }
    // The code gw_zrconn_recv raises, 0 when it received a message.
    int32_t receive() {
        int32_t raised = 0;
        client_try([&] { gw_zrconn_recv(conn_); }, [&](int32_t code) { raised = code; });
        return raised;
    }

    zr_test::gw_backend::SessionSlot slot_;
    int fds_[2] = {-1, -1};
    bool peer_open_ = true;
    gw_zrconn_t* conn_ = nullptr;
};

// Bytes the array's region allocator holds from the heap.
uint64_t heap_bytes_of(const gw_array_t& array) {
    return reinterpret_cast<const CLI_alloc_t*>(array.allocator)->total_size;
}

Bytes put_data_wire(size_t text_len) {
    const std::string text(text_len, 'd');
    Record r;
    zrmsg_set_put_data(r.get(), 1, 0, static_cast<int32_t>(text.size()), text.c_str());
    return zrmsg_test::encode(r.get());
}

Bytes ping_wire() {
    Record r;
    zrmsg_set_zr_ping(r.get(), 7);
    return zrmsg_test::encode(r.get());
}

TEST_F(ConnFixture, HeaderCutShortIsAClosedConnection) {
    const Bytes wire = ping_wire();
    write_peer(Bytes(wire.begin(), wire.begin() + 9));
    close_peer();
    EXPECT_EQ(receive(), ERROR_GW_CONN_CLOSED);
    EXPECT_EQ(conn_->recv.ready, 0);
}

// The body's missing bytes must not be taken from the previous request left
// in the buffer.
TEST_F(ConnFixture, BodyCutShortIsAClosedConnectionNotStaleBytes) {
    const Bytes wire = ping_wire();
    write_peer(wire);
    ASSERT_EQ(receive(), 0);
    gw_zrconn_reset(conn_);
    write_peer(Bytes(wire.begin(), wire.end() - 2));
    close_peer();
    EXPECT_EQ(receive(), ERROR_GW_CONN_CLOSED);
    EXPECT_EQ(conn_->recv.ready, 0);
}

// Requests that come in one write, a small one read ahead with the next
// one's header, are served one by one and in order.
TEST_F(ConnFixture, RequestsReadAheadTogetherAreServedInOrder) {
    Record second;
    zrmsg_set_zr_ping(second.get(), 8);
    write_peer(zrmsg_test::cat({ping_wire(), put_data_wire(5000), zrmsg_test::encode(second.get())}));
    const auto received_ping = [&]() -> int32_t {
        if (receive() != 0 || conn_->recv.record->type != ZRMSG_ZR_PING) return -1;
        return reinterpret_cast<const zrmsg_zr_ping_t*>(conn_->recv.record)->f0;
    };
    EXPECT_EQ(received_ping(), 7);
    gw_zrconn_reset(conn_);
    ASSERT_EQ(receive(), 0);
    EXPECT_EQ(conn_->recv.record->type, uint32_t{ZRMSG_PUT_DATA});
    gw_zrconn_reset(conn_);
    close_peer();  // a close after the last request does not lose it
    EXPECT_EQ(received_ping(), 8);
}

TEST_F(ConnFixture, ReplyTypeIsRefusedAtTheHeaderAndLeavesTheStreamOutOfStep) {
    Record r;
    zrmsg_set_ok_reply(r.get(), "x");
    write_peer(zrmsg_test::encode(r.get()));
    EXPECT_EQ(receive(), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(conn_->out_of_step, 1);
    EXPECT_EQ(conn_->recv.msg.used, 0u);  // the body was not read
}

// The receive array grows to exactly a body larger than twice its capacity,
// and to twice its capacity for a body just above it.
TEST_F(ConnFixture, ReceiveBufferGrowsToTheBodyThenDoubles) {
    const auto put = [&](size_t text_len) {
        const Bytes wire = put_data_wire(text_len);
        std::thread writer([&] { write_peer(wire); });
        EXPECT_EQ(receive(), 0);
        writer.join();
        gw_zrconn_reset(conn_);
        return static_cast<uint32_t>(wire.size() - ZRMSG_HEADER_SIZE);
    };
    const uint32_t first = put(200000);  // above twice the initial 64 KiB
    EXPECT_EQ(conn_->recv.msg.capacity, first);
    put(first + 10);
    EXPECT_EQ(conn_->recv.msg.capacity, 2 * first);
}

// A size word alone reserves nothing: a header that claims 200 MiB and then
// brings a few bytes grows the receive array by one step at most.
TEST_F(ConnFixture, ClaimedBodySizeDoesNotReserveMemoryBeforeTheBytesArrive) {
    Bytes wire = zrmsg_test::cat({zrmsg_test::be32(ZRMSG_PUT_DATA), zrmsg_test::be32(200u << 20),
                                  Bytes(8, 0), Bytes(10, 'x')});
    write_peer(wire);
    close_peer();
    EXPECT_EQ(receive(), ERROR_GW_CONN_CLOSED);
    EXPECT_LE(conn_->recv.msg.capacity, uint32_t{GW_BODY_STEP_MIN});
    EXPECT_LE(heap_bytes_of(conn_->recv.msg), uint64_t{2 * GW_BODY_STEP_MIN});
}

// A large request is received whole, and the reset gives its buffer back:
// the session keeps no more than a small request needs, and the next request
// is received as usual.
TEST_F(ConnFixture, ResetGivesBackTheBufferOfALargeRequest) {
    const Bytes large = put_data_wire(3u << 20);
    std::thread writer([&] { write_peer(large); });
    EXPECT_EQ(receive(), 0);
    writer.join();
    EXPECT_EQ(conn_->recv.msg.used, large.size() - ZRMSG_HEADER_SIZE);
    EXPECT_GT(heap_bytes_of(conn_->recv.msg), uint64_t{3u << 20});

    gw_zrconn_reset(conn_);
    EXPECT_LE(conn_->recv.msg.capacity, uint32_t{GW_ARRAY_KEEP_CAPACITY});
    EXPECT_LT(heap_bytes_of(conn_->recv.msg), uint64_t{GW_ARRAY_KEEP_CAPACITY});

    write_peer(ping_wire());
    ASSERT_EQ(receive(), 0);
    EXPECT_EQ(conn_->recv.record->type, uint32_t{ZRMSG_ZR_PING});
    EXPECT_EQ(reinterpret_cast<const zrmsg_zr_ping_t*>(conn_->recv.record)->f0, 7);
}

// Every attached socket waits in poll (so the time limits hold), sends at
// once and is kept alive while its session idles.
TEST(ConnSocket, AttachedSocketIsNonBlockingWithNoDelayAndKeepalive) {
    int32_t pair[2];
    ASSERT_EQ(zr_network_socketpair(pair, 0, 1 << 16, 1 << 16), 0);
    zr_test::gw_backend::SessionSlot slot;
    gw_env_init(slot.get(), "vandrel");
    gw_zrconn_set_socket(slot.get()->env->conn, pair[0]);
    const auto option = [&](int level, int name) {
        int value = -1;
        socklen_t len = sizeof value;
        EXPECT_EQ(getsockopt(pair[0], level, name, &value, &len), 0);
        return value;
    };
    EXPECT_NE(fcntl(pair[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), GW_KEEPALIVE_IDLE_SEC);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), GW_KEEPALIVE_INTERVAL_SEC);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), GW_KEEPALIVE_COUNT);
    close(pair[1]);
}

// A malformed body is a protocol error of the session (counted, logged once
// in the thread's log), never a report on standard error.
TEST_F(ConnFixture, MalformedBodiesAreCountedAndNothingGoesToStandardError) {
    const Bytes wire = zrmsg_test::cat({zrmsg_test::be32(ZRMSG_ZR_PING), zrmsg_test::be32(2), Bytes(8, 0), Bytes(2, 0)});
    testing::internal::CaptureStderr();
    write_peer(wire);
    EXPECT_EQ(receive(), ERROR_GW_INVALID_PROTOCOL);
    gw_zrconn_reset(conn_);
    write_peer(wire);
    EXPECT_EQ(receive(), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(conn_->protocol_errors, 2u);
    EXPECT_EQ(conn_->out_of_step, 1);
}

// The body's bytes are taken from the process budget while the request is
// served and given back by the reset.
TEST_F(ConnFixture, BodyBytesAreHeldFromTheBudgetUntilTheReset) {
    const Bytes wire = put_data_wire(1000);
    write_peer(wire);
    ASSERT_EQ(receive(), 0);
    EXPECT_EQ(conn_->budget_taken, wire.size() - ZRMSG_HEADER_SIZE);
    gw_zrconn_reset(conn_);
    EXPECT_EQ(conn_->budget_taken, 0u);
}

// The peer is gone when the ERROR reply is sent: the send's failure becomes
// the code the loop acts on (ERROR_IO ends the session), and both buffers
// are empty afterwards.
TEST_F(ConnFixture, ErrorReplyThatCannotBeSentAnswersErrorIo) {
    zr_err_stack_t* stack = &slot_.get()->env->dblink->err_stack;
    close_peer();
    EXPECT_EQ(gw_process_error(stack, ERROR_GW_CURSOR_OPEN_FAILED, conn_), ERROR_IO);
    EXPECT_EQ(conn_->out_of_step, 1);  // the peer never got its answer: the session must end
    EXPECT_EQ(conn_->send.ready, 0);
    EXPECT_EQ(conn_->send.msg.used, 0u);
    zr_err_stack_clear(stack);
}

// Raises on a session's thread land on its dblink's stack, newest first; a
// user error keeps its own code.
TEST_F(ConnFixture, RaisesReachTheSessionStackThroughTheThreadTable) {
    zr_err_stack_t* stack = &slot_.get()->env->dblink->err_stack;
    EXPECT_EQ(gw_get_thread_err_stack(), stack);
    client_try([] { gw_throw_err(__FILE__, __LINE__, "first", nullptr, 0, ERROR_GW_CURSOR_OPEN_FAILED); },
               [](int32_t) {});
    client_try([] { gw_throw_err(__FILE__, __LINE__, "second", nullptr, 0, -20042, "stock is empty"); },
               [](int32_t) {});
    ASSERT_EQ(zr_err_stack_count(stack), 2u);
    EXPECT_EQ(zr_err_stack_nth(stack, 0)->code, -20042);
    EXPECT_STREQ(zr_err_stack_nth(stack, 0)->function, "second");
    EXPECT_EQ(zr_err_stack_nth(stack, 1)->code, ERROR_GW_CURSOR_OPEN_FAILED);
}

}  // namespace
