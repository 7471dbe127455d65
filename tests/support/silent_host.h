// A host that takes TCP connections and never answers them: a listening
// socket on a free loopback port that never accepts, so connects complete
// in the kernel's backlog and wait for ever. For tests of what a connect to
// such a host may hold up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace zr_test {

class SilentHost {
public:
    SilentHost() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("silent host: no listening socket");
        }
        port_ = ntohs(at.sin_port);
    }
    ~SilentHost() { ::close(fd_); }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    // An easy-connect string that names it, with `database`.
    std::string connect_string(const std::string& database) const {
        return "//127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

private:
    int fd_;
    int port_ = 0;
};

}  // namespace zr_test
