// A scripted stand-in for the gateway, for the dblink client's own tests.
//
// It listens on a loopback port and serves one connection on a thread of its
// own: it writes the greeting bytes, then for each canned reply reads one whole
// request (16-byte header and the body it announces, kept for the test) and
// writes the reply bytes as they are, well formed or not. After the script it
// closes the connection, or with `hold` first waits until the client closes.
// Every wait is bounded (kWaitSec), so a broken test cannot hang the suite;
// the thread uses only non-raising socket calls.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "zrmsg_test_util.h"

namespace dblink_test {

using zrmsg_test::Bytes;

class FakeGateway {
  public:
    static constexpr int32_t kWaitSec = 5;

    FakeGateway(Bytes greeting, std::vector<Bytes> replies, bool hold = false)
        : greeting_(std::move(greeting)), replies_(std::move(replies)), hold_(hold) {
        int32_t error = 0;
        EXPECT_EQ(zr_listen_port("127.0.0.1", 0, 4, &listener_, &error, 1), 0) << error;
        port_ = zr_network_get_port_from_fd(listener_);
        thread_ = std::thread([this] { serve_(); });
    }
    ~FakeGateway() {
        join_();
        zr_network_close(listener_);
    }
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;

    int32_t port() const { return port_; }

    // The requests read, whole; waits for the script to end first.
    const std::vector<Bytes>& requests() {
        join_();
        return requests_;
    }

  private:
    void join_() {
        if (thread_.joinable())
            thread_.join();
    }

    bool read_(int32_t fd, uint8_t* buffer, int32_t size) {
        return zr_sock_readn_nonb_ex(fd, buffer, size, kWaitSec, 1) == size;
    }

    bool read_request_(int32_t fd) {
        Bytes request(ZRMSG_HEADER_SIZE);
        if (!read_(fd, request.data(), ZRMSG_HEADER_SIZE))
            return false;
        const uint32_t body_size = uint32_t{request[4]} << 24 | uint32_t{request[5]} << 16 |
                                   uint32_t{request[6]} << 8 | request[7];
        if (body_size > (1u << 20))
            return false;
        request.resize(ZRMSG_HEADER_SIZE + body_size);
        if (!read_(fd, request.data() + ZRMSG_HEADER_SIZE, static_cast<int32_t>(body_size)))
            return false;
        requests_.push_back(std::move(request));
        return true;
    }

    void serve_() {
        if (zr_sock_wait_readable_timeo(listener_, kWaitSec) != 1)
            return;
        const int32_t fd = accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return;
        bool ok = zr_sock_writen_ex(fd, greeting_.data(), static_cast<int32_t>(greeting_.size()), 0,
                                    1) == 0;
        for (const Bytes& reply : replies_) {
            ok = ok && read_request_(fd) &&
                 zr_sock_writen_ex(fd, reply.data(), static_cast<int32_t>(reply.size()), 0, 1) == 0;
        }
        if (ok && hold_) {
            // Until the client closes: it may still send, which is read and kept.
            while (read_request_(fd)) {
            }
        }
        zr_network_close(fd);
    }

    Bytes greeting_;
    std::vector<Bytes> replies_;
    bool hold_;
    int32_t listener_ = -1;
    int32_t port_ = -1;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

}  // namespace dblink_test
