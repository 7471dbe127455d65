// The end-to-end stand-in for the listener; see gateway_harness.h.
#include "gateway_harness.h"

#include <sys/socket.h>

#include <cerrno>

#include "common/net/zr_network.h"
#include "gateway/session/gw_env.h"
#include "gateway/session/gw_session.h"
#include "gw_test_backend/session_slot.h"

namespace zr_test {

namespace {

constexpr const char* kProgname = "vandrel";

// Body of one session thread. The slot lives on this thread's stack, so it outlasts the request
// loop, which is entered only when the worker's initialisation succeeds.
void serve_session_(int32_t fd) {
    gw_backend::SessionSlot slot;
    if (gw_wthr_init(slot.get(), fd, GW_ENV_MODE_WORKER, kProgname)) gw_process_request(slot.get());
}

}  // namespace

GatewayHarness::GatewayHarness() {
    int32_t error = 0;
    // Port 0 lets the system pick a free port, so harnesses can run side by side; the number is
    // read back below. Throwing here is harmless to the thread member, which has not been started
    // yet.
    if (zr_listen_port("127.0.0.1", 0, 4, &listen_fd_, &error, 16) != 0)
        throw std::runtime_error("gateway harness: cannot listen");
    port_ = zr_network_get_port_from_fd(listen_fd_);
    acceptor_ = std::thread([this] { accept_loop_(); });
}

GatewayHarness::~GatewayHarness() {
    // Wakes the blocked accept; the loop then ends.
    (void)zr_network_shutdown(listen_fd_);
    // The acceptor is joined before the mutex is taken, since it may need that mutex to store a
    // last session, and before the descriptor is closed, so that accept never sees a reused
    // number. After the join the session list no longer grows. Joining the sessions blocks until
    // each one ends, so a client left connected can hang the destructor.
    acceptor_.join();
    (void)zr_network_close(listen_fd_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& session : sessions_) session.join();
}

void GatewayHarness::accept_loop_() {
    for (;;) {
        const int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) {
            // A signal only interrupts the wait; any other failure, including the one caused by
            // the destructor's shutdown, ends the loop.
            if (errno == EINTR) continue;
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_.emplace_back(serve_session_, fd);
    }
}

std::unique_ptr<DblinkClient> GatewayHarness::connect() {
    auto client = std::make_unique<DblinkClient>("127.0.0.1", port_);
    // The greeting arrives unasked, so it is consumed here; otherwise the first round trip would
    // read it as its reply.
    client->expect_connect_greeting();
    return client;
}

std::unique_ptr<DblinkClient> GatewayHarness::connect_logged_on(int32_t* thread_number) {
    auto client = connect();
    zrmsg_test::Record logon = logon_request();
    const Reply reply = client->round_trip(*logon.get());
    const auto& logged_on = reply.as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    if (thread_number != nullptr) *thread_number = logged_on.f2;
    return client;
}

zrmsg_test::Record ping_request() {
    zrmsg_test::Record r;
    zrmsg_set_zr_ping(r.get(), 0);
    return r;
}

zrmsg_test::Record execdir_request(const char* sql) {
    zrmsg_test::Record r;
    zrmsg_set_execdir(r.get(), 0, 0, sql);
    return r;
}

zrmsg_test::Record logon_request(int32_t flags) {
    zrmsg_test::Record r;
    zrmsg_set_auth_req_with_ver(r.get(), 2, 15, 0, "scott", "orcl", "tiger", 0, nullptr, 0, nullptr, flags);
    return r;
}

}  // namespace zr_test
