// Runs the gateway's session loop for end-to-end tests: a loopback listening
// socket on a free port and an accept thread that serves each connection on
// a thread of its own, as a worker does (CONNECT greeting, then the session
// loop over the scripted test backend). The real listener and thread pool
// are not involved; this is only their smallest stand-in.
//
// The destructor stops accepting and joins every session thread; close the
// clients first (sessions end when their peer closes).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dblink/dblink_client.h"
#include "zrmsg_test_util.h"

namespace zr_test {

class GatewayHarness {
  public:
    GatewayHarness();
    ~GatewayHarness();
    GatewayHarness(const GatewayHarness&) = delete;
    GatewayHarness& operator=(const GatewayHarness&) = delete;

    int32_t port() const { return port_; }
    // A client connected to the gateway that has taken its CONNECT greeting.
    std::unique_ptr<DblinkClient> connect();
    // connect(), then a logon; the DBLINK_LOGON reply's thread number is
    // stored in *thread_number when given.
    std::unique_ptr<DblinkClient> connect_logged_on(int32_t* thread_number = nullptr);

  private:
    void accept_loop_();

    int32_t listen_fd_ = -1;
    int32_t port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> sessions_;
};

// Requests used throughout the tests.
zrmsg_test::Record ping_request();
zrmsg_test::Record execdir_request(const char* sql);
zrmsg_test::Record logon_request(int32_t flags = 0);

}  // namespace zr_test
