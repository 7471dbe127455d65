// Closing a connection whose peer sent bytes the gateway never read (the body
// of a refused request): over TCP such a close would reset the connection and
// could destroy the last reply before the peer reads it. The peer must get
// the reply and then an orderly end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_reply.h"
#include "gw_test_backend/session_slot.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;

// A connected pair of loopback TCP sockets: the gateway's end and the peer's.
struct LoopbackPair {
    int gateway = -1;
    int peer = -1;
    LoopbackPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        peer = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        gateway = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~LoopbackPair() {
        if (peer >= 0) close(peer);
    }
};

// Everything the peer receives until the stream ends; *end_errno is 0 for an
// orderly end, else the receive's error.
Bytes read_to_end(int fd, int* end_errno) {
    Bytes got;
    uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *end_errno = n == 0 ? 0 : errno;
            return got;
        }
        got.insert(got.end(), chunk, chunk + n);
    }
}

TEST(GwZrconnClose, PeerGetsTheLastReplyAndAnOrderlyEndDespiteUnreadBytes) {
    LoopbackPair pair;
    ASSERT_GE(pair.gateway, 0);
    zr_test::gw_backend::SessionSlot slot;
    gw_env_init(slot.get(), "vandrel");
    gw_zrconn_t* conn = slot.get()->env->conn;
    gw_zrconn_set_socket(conn, pair.gateway);

    const Bytes unread(32 * 1024, 0x5A);
    ASSERT_EQ(send(pair.peer, unread.data(), unread.size(), 0), static_cast<ssize_t>(unread.size()));
    gw_msg_ok_reply(&conn->send, "last words");
    gw_zrconn_send_reply(conn);
    int32_t close_rc = -1;
    std::thread closer([&] { close_rc = gw_zrconn_close(conn); });

    int end_errno = -1;
    const Bytes reply = read_to_end(pair.peer, &end_errno);
    close(pair.peer);  // lets the close's drain see the end at once
    pair.peer = -1;
    closer.join();

    EXPECT_EQ(end_errno, 0) << "the connection was reset";
    ASSERT_GE(reply.size(), size_t{ZRMSG_HEADER_SIZE});
    const zrmsg_header_t header = zrmsg_read_header(reply.data());
    EXPECT_EQ(header.type, uint32_t{ZRMSG_OK_REPLY});
    EXPECT_EQ(reply.size(), ZRMSG_HEADER_SIZE + size_t{header.body_size});
    EXPECT_EQ(close_rc, 0);
    EXPECT_EQ(conn->fd, -1);
}

}  // namespace
