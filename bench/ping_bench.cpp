/*
 * PING round trips through the gateway process against a plain echo process.
 *
 * Two gateways run as children, each on two free ports with a throw-away
 * home and the same pool and log level:
 *   - "scripted": the test-backend build vandrel_test_backend of the same
 *     build directory (or $ZRGW_GATEWAY_PROGRAM); its clients do not log on;
 *   - "vandrel": the gateway over the Oracle backend, started with the
 *     end-to-end tests' process helper, every client logged on to a real
 *     database (the cluster as bench_db.h finds it; a private one has its
 *     own 250 connections, room for one pass's 64 sessions while the last
 *     pass's still close) before any timing.
 * The baseline is a plain echo server, also a child process: a thread per
 * connection that reads each request (header and body) and writes the same
 * bytes back, so it pays the same wake-ups per round trip and nothing else,
 * and all servers stand in the same place against the benchmark's clients.
 * With 1 and with 64 concurrent clients, each pass measures all three, in an
 * order that rotates from pass to pass; every reply is checked equal to the
 * first (a gateway) or to the request (echo). Printed: the median round trips
 * per second of each, the median and range of the per-pass ratios (gateway /
 * echo), and the CPU time per round trip of each server process (user and
 * system, every thread, from /proc/<pid>/stat) and of the clients, over all
 * passes. Goal: a throughput ratio of at least 0.8.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "bench_passes.h"
#include "free_ports.h"
#include "gateway_process/gateway_process.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPasses = 7;
constexpr int kRoundTripsPerClient1 = 20000;
constexpr int kRoundTripsPerClient64 = 2000;
constexpr int kMaxClients = 64;
// Both gateways' pools: every client a thread of its own from the start.
constexpr int32_t kMinPool = 80, kMaxPool = 100;

// The running server children, which die_ ends: std::exit skips their destructors.
std::vector<pid_t> children_;

[[noreturn]] void die_(const char* what) {
    std::fprintf(stderr, "ping_bench: %s failed: %s\n", what, std::strerror(errno));
    for (const pid_t pid : children_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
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

// Forks a server child that the bench's end, however it comes, also ends:
// 0 in the child, its pid in the parent.
pid_t fork_server_() {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) die_("fork");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        return 0;
    }
    children_.push_back(pid);
    return pid;
}

// Ends a server child with SIGTERM.
void end_server_(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
}

// The echo baseline, a child process: every accepted connection echoes each
// message it reads. Made before any thread of the bench exists.
class EchoServer {
  public:
    EchoServer() {
        const int listen_fd = listen_any_port_(&port_);
        pid_ = fork_server_();
        if (pid_ == 0) {
            for (;;) {
                const int fd = ::accept(listen_fd, nullptr, nullptr);
                if (fd < 0) ::_exit(0);
                const int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::thread([fd] {
                    std::vector<uint8_t> buf;
                    while (read_message_(fd, buf) && write_all_(fd, buf.data(), buf.size())) {
                    }
                    ::close(fd);
                }).detach();
            }
        }
        ::close(listen_fd);
    }
    ~EchoServer() { end_server_(pid_); }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    int port_ = 0;
    pid_t pid_ = -1;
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
            << "LISTENER_PORT=" << port_ << "\nMIN_POOL_SIZE=" << kMinPool << "\nMAX_POOL_SIZE=" << kMaxPool
            << "\nLOG_LVL=0\n";
        pid_ = fork_server_();
        if (pid_ == 0) {
            ::setenv("ZRGW_HOME", home_.c_str(), 1);
            ::setenv("ZRGW_ERR_FILE", (home_ + "/gateway.err").c_str(), 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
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
        end_server_(pid_);
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    std::string home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

std::vector<uint8_t> ping_bytes_() {
    zrmsg_test::Record ping;
    zrmsg_set_zr_ping(ping.get(), 0);
    return zrmsg_test::encode(ping.get());
}

double process_cpu_(pid_t pid) {
    const double seconds = zr_bench::process_cpu_seconds(pid);
    if (seconds < 0) die_("reading /proc/<pid>/stat");
    return seconds;
}

// CPU seconds of this process (every thread: the clients).
double self_cpu_() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// One server as the clients see it, and what each pass measured of it.
struct Server {
    const char* name;
    int port;
    pid_t pid;
    bool greeted;                 // a gateway greets each connection
    std::vector<uint8_t> logon;   // sent by each client before its PINGs; empty: none
    std::vector<uint8_t> reply;   // what every PING must bring back
    std::vector<double> rate;     // round trips per second, one a pass
    // CPU seconds and round trips summed over the passes: the kernel counts
    // a process's CPU time in clock ticks, too coarse for one pass.
    double server_cpu = 0;
    double client_cpu = 0;
    double trips = 0;
};

int open_client_(const Server& server) {
    const int fd = connect_(server.port);
    if (fd < 0) die_("connect");
    std::vector<uint8_t> message;
    if (server.greeted && !read_message_(fd, message)) die_("greeting");
    if (!server.logon.empty()) {
        if (!write_all_(fd, server.logon.data(), server.logon.size()) || !read_message_(fd, message))
            die_("logon");
        // Upper 16 bits of a type are not the type's.
        if ((zrmsg_read_header(message.data()).type & 0xFFFF) != ZRMSG_DBLINK_LOGON_REPLY)
            die_("logon (a reply other than DBLINK_LOGON)");
    }
    return fd;
}

// The reply the server gives to one PING.
std::vector<uint8_t> first_reply_(const Server& server, const std::vector<uint8_t>& ping) {
    const int fd = open_client_(server);
    std::vector<uint8_t> reply;
    if (!write_all_(fd, ping.data(), ping.size()) || !read_message_(fd, reply)) die_("first round trip");
    ::close(fd);
    return reply;
}

// `clients` concurrent clients, `per_client` round trips each; records the
// rate and the CPU time per round trip of the server and of the clients.
void measure_(Server& server, const std::vector<uint8_t>& ping, int clients, int per_client) {
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) fds.push_back(open_client_(server));
    std::atomic<bool> failed{false};
    const double server_start = process_cpu_(server.pid);
    const double client_start = self_cpu_();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int fd : fds) {
        threads.emplace_back([&, fd] {
            std::vector<uint8_t> reply;
            for (int n = 0; n < per_client; ++n) {
                if (!write_all_(fd, ping.data(), ping.size()) || !read_message_(fd, reply) || reply != server.reply) {
                    failed = true;
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double trips = static_cast<double>(clients) * per_client;
    server.server_cpu += process_cpu_(server.pid) - server_start;
    server.client_cpu += self_cpu_() - client_start;
    server.trips += trips;
    server.rate.push_back(trips / seconds);
    for (int fd : fds) ::close(fd);
    if (failed) die_("round trip (or a reply other than expected)");
}

std::string default_program_() {
    if (const char* program = std::getenv("ZRGW_GATEWAY_PROGRAM")) return program;
    // The build puts benchmarks in bench/ under the build directory.
    const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const std::filesystem::path& candidate : {dir / "vandrel_test_backend", dir.parent_path() / "vandrel_test_backend"})
        if (std::filesystem::exists(candidate)) return candidate.string();
    return "vandrel_test_backend";
}

int run_() {
    EchoServer echo;  // forked first, while the bench has one thread
    Gateway scripted(default_program_());
    // Each session of the real gateway holds a server connection: the
    // private cluster takes 250, room for one pass's sessions still closing
    // while the next pass logs on.
    std::unique_ptr<zr_bench::Cluster> cluster;
    const std::string conninfo = zr_bench::bench_conninfo(cluster);
    zr_test::GatewayProcess vandrel(zr_test::GatewayOptions{}.pool(kMinPool, kMaxPool).cfg("LOG_LVL=0\n"));
    const std::vector<uint8_t> ping = ping_bytes_();
    std::printf("%-8s %-8s %12s %18s %14s %14s\n", "clients", "server", "rt/s", "ratio gw/echo", "server us/rt",
                "client us/rt");
    for (const int clients : {1, kMaxClients}) {
        const int per_client = clients == 1 ? kRoundTripsPerClient1 : kRoundTripsPerClient64;
        constexpr int kServers = 3;
        constexpr int kEcho = kServers - 1;
        Server servers[kServers] = {{"scripted", scripted.port(), scripted.pid(), true, {}, {}, {}},
                                    {"vandrel", vandrel.port(), vandrel.pid(), true, zr_bench::logon_wire(conninfo), {}, {}},
                                    {"echo", echo.port(), echo.pid(), false, {}, ping, {}}};
        for (int s = 0; s < kEcho; ++s) servers[s].reply = first_reply_(servers[s], ping);
        for (int pass = 0; pass < kPasses; ++pass)
            for (int turn = 0; turn < kServers; ++turn)   // each server in each place in turn
                measure_(servers[(pass + turn) % kServers], ping, clients, per_client);
        for (const Server& server : servers) {
            std::vector<double> ratios;
            for (int pass = 0; pass < kPasses; ++pass) ratios.push_back(server.rate[pass] / servers[kEcho].rate[pass]);
            std::printf("%-8d %-8s %12.0f %18s %14.2f %14.2f\n", clients, server.name, zr_bench::median(server.rate),
                        &server != &servers[kEcho] ? zr_bench::median_range(ratios).c_str() : "",
                        server.server_cpu * 1e6 / server.trips, server.client_cpu * 1e6 / server.trips);
        }
    }
    return 0;
}

}  // namespace

int main() {
    try {
        return run_();
    } catch (const std::exception& e) {  // the process helper throws when a gateway does not start
        std::fprintf(stderr, "ping_bench: %s\n", e.what());
        die_("starting a gateway");
    }
}
