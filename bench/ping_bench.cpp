/*
 * PING round trips through the gateway process against the loopback floor.
 *
 * The gateway program (the test-backend build vandrel_test_backend of the
 * same build directory, or $ZRGW_GATEWAY_PROGRAM) runs as a child on two free ports
 * with a throw-away home. The floor is a plain echo server over loopback: a
 * thread per connection that reads each request (header and body) and writes
 * the same bytes back, so it pays the same two wake-ups per round trip and
 * nothing else. With 1 and with 64 concurrent clients, each pass measures
 * both back to back; the ratio printed is the median of the passes' ratios of
 * round trips per second (gateway / floor). Goal: at least 0.8.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zrmsg/zrmsg.h"
#include "free_ports.h"
#include "zrmsg_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPasses = 5;
constexpr int kRoundTripsPerClient1 = 20000;
constexpr int kRoundTripsPerClient64 = 2000;

// The running gateway child, which die_ ends: std::exit skips ~Gateway.
pid_t gateway_pid_ = -1;

[[noreturn]] void die_(const char* what) {
    std::fprintf(stderr, "ping_bench: %s failed: %s\n", what, std::strerror(errno));
    if (gateway_pid_ > 0) {
        ::kill(gateway_pid_, SIGKILL);
        ::waitpid(gateway_pid_, nullptr, 0);
    }
    std::exit(1);
}

bool read_exact_(int fd, uint8_t* buf, size_t n) {
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool write_all_(int fd, const uint8_t* buf, size_t n) {
    for (size_t put = 0; put < n;) {
        const ssize_t w = ::send(fd, buf + put, n - put, MSG_NOSIGNAL);
        if (w <= 0) return false;
        put += static_cast<size_t>(w);
    }
    return true;
}

// One whole message (header and body) into `buf`: false at end of stream.
bool read_message_(int fd, std::vector<uint8_t>& buf) {
    buf.resize(ZRMSG_HEADER_SIZE);
    if (!read_exact_(fd, buf.data(), ZRMSG_HEADER_SIZE)) return false;
    const zrmsg_header_t header = zrmsg_read_header(buf.data());
    buf.resize(ZRMSG_HEADER_SIZE + header.body_size);
    return read_exact_(fd, buf.data() + ZRMSG_HEADER_SIZE, header.body_size);
}

int connect_(int port) {
    const int fd = zr_test::loopback_connect(port);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

int listen_any_port_(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 256) != 0) die_("listen");
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// The echo floor: every accepted connection echoes each message it reads.
class EchoServer {
  public:
    EchoServer() : listen_fd_(listen_any_port_(&port_)) {
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listen_fd_, nullptr, nullptr);
                if (fd < 0) return;
                const int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::thread([fd] {
                    std::vector<uint8_t> buf;
                    while (read_message_(fd, buf) && write_all_(fd, buf.data(), buf.size())) {
                    }
                    ::close(fd);
                }).detach();
            }
        });
    }
    ~EchoServer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        acceptor_.join();
        ::close(listen_fd_);
    }
    int port() const { return port_; }

  private:
    int port_ = 0;
    int listen_fd_;
    std::thread acceptor_;
};

// The gateway program as a child process on a throw-away home.
class Gateway {
  public:
    explicit Gateway(const std::string& program) {
        char pattern[] = "/tmp/ping_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) die_("mkdtemp");
        home_ = pattern;
        port_ = zr_test::free_port_pair();
        std::filesystem::create_directories(home_ + "/oracle/config");
        std::ofstream(home_ + "/oracle/config/zrgw.cfg")
            << "LISTENER_PORT=" << port_ << "\nMIN_POOL_SIZE=80\nMAX_POOL_SIZE=100\nLOG_LVL=0\n";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) die_("fork");
        if (pid_ == 0) {
            // The gateway must not outlive the bench, however the bench ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::setenv("ZRGW_HOME", home_.c_str(), 1);
            ::setenv("ZRGW_ERR_FILE", (home_ + "/gateway.err").c_str(), 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        gateway_pid_ = pid_;
        for (int tries = 0; tries < 500; ++tries) {
            const int fd = connect_(port_);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        die_("gateway start");
    }
    ~Gateway() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        gateway_pid_ = -1;
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    int port() const { return port_; }

  private:
    std::string home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

std::vector<uint8_t> ping_bytes_() {
    zrmsg_test::Record ping;
    zrmsg_set_zr_ping(ping.get(), 0);
    std::vector<uint8_t> wire(static_cast<size_t>(zrmsg_get_msg_raw_size(ping.get())));
    zrmsg_serialize(nullptr, ping.get(), wire.data(), static_cast<int64_t>(wire.size()));
    return wire;
}

// Round trips per second of `clients` concurrent clients on `port`.
double measure_(int port, bool greeted, int clients, int per_client) {
    const std::vector<uint8_t> ping = ping_bytes_();
    std::vector<int> fds;
    std::vector<uint8_t> buf;
    for (int i = 0; i < clients; ++i) {
        const int fd = connect_(port);
        if (fd < 0) die_("connect");
        if (greeted && !read_message_(fd, buf)) die_("greeting");
        fds.push_back(fd);
    }
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int fd : fds) {
        threads.emplace_back([&, fd] {
            std::vector<uint8_t> reply;
            for (int n = 0; n < per_client; ++n) {
                if (!write_all_(fd, ping.data(), ping.size()) || !read_message_(fd, reply)) {
                    failed = true;
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int fd : fds) ::close(fd);
    if (failed) die_("round trip");
    return static_cast<double>(clients) * per_client / seconds;
}

double median_(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string default_program_() {
    if (const char* program = std::getenv("ZRGW_GATEWAY_PROGRAM")) return program;
    // The build puts benchmarks in bench/ under the build directory.
    const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const std::filesystem::path& candidate : {dir / "vandrel_test_backend", dir.parent_path() / "vandrel_test_backend"})
        if (std::filesystem::exists(candidate)) return candidate.string();
    return "vandrel_test_backend";
}

}  // namespace

int main() {
    EchoServer floor;
    Gateway gateway(default_program_());
    std::printf("%-8s %16s %16s %8s\n", "clients", "gateway rt/s", "floor rt/s", "ratio");
    for (const int clients : {1, 64}) {
        const int per_client = clients == 1 ? kRoundTripsPerClient1 : kRoundTripsPerClient64;
        std::vector<double> ours, plain, ratios;
        for (int pass = 0; pass < kPasses; ++pass) {
            ours.push_back(measure_(gateway.port(), true, clients, per_client));
            plain.push_back(measure_(floor.port(), false, clients, per_client));
            ratios.push_back(ours.back() / plain.back());
        }
        std::printf("%-8d %16.0f %16.0f %8.2f\n", clients, median_(ours), median_(plain), median_(ratios));
    }
    return 0;
}
