// The gateway program as a child process; see gateway_process.h.
#include "gateway_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "dblink/dblink_error.h"
#include "free_ports.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

#ifndef ZRGW_GATEWAY_PROGRAM
#error "ZRGW_GATEWAY_PROGRAM names the gateway program under test"
#endif

namespace zr_test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Pause between two looks in the start-up wait, reap_ and wait_for_log.
constexpr int kPollMs = 10;

// Whether /proc/net/tcp lists `port` in the LISTEN state.
bool listening_(int32_t port) {
    // The kernel's table shows readiness without connecting, so the wait itself takes no worker
    // and leaves no session in the log. This table holds IPv4 sockets only.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char wanted[16];
    // The table prints ports as four upper-case hex digits, so 1521 becomes ":05F1 ".
    std::snprintf(wanted, sizeof wanted, ":%04X ", static_cast<unsigned>(port));
    while (std::getline(in, line)) {
        // "sl local_address rem_address st ...": local address ends with ":PORT".
        const size_t at = line.find(wanted);
        // With the usual column widths the local port's colon is at offset 14 and the remote
        // port's at 28, so the bound of 20 rejects a connection whose far end has this port. State
        // 0A is LISTEN.
        if (at != std::string::npos && at < 20 && line.find(" 0A ", at) != std::string::npos) return true;
    }
    return false;
}

// Everything that allocates, such as paths, arguments and environment, is built before the fork,
// since the child may not allocate between fork and exec.
pid_t spawn_(const GatewayOptions& options, const TempDir& home, int32_t port) {
    if (options.write_home) {
        fs::create_directories(home.join("oracle/config"));
        // The stream closes at the end of this block, so the file is complete before the child
        // starts. The caller's extra_cfg comes after the settings written here and may repeat one
        // of them, as the port-in-use test does with LISTENER_PORT.
        std::ofstream cfg(home.join("oracle/config/zrgw.cfg"));
        cfg << "LISTENER_PORT=" << port << "\nMIN_POOL_SIZE=" << options.min_pool
            << "\nMAX_POOL_SIZE=" << options.max_pool << "\nLOG_LVL=3\n" << options.extra_cfg;
    }
    std::vector<std::string> args{ZRGW_GATEWAY_PROGRAM};
    args.insert(args.end(), options.args.begin(), options.args.end());
    // The environment: the caller's, without any gateway home, plus ours.
    std::map<std::string, std::string> env_map;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        // Splitting at the first equals sign keeps later ones in the value: A=b=c gives A and b=c.
        if (equals != std::string::npos) env_map[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const char* name : {"ZRGW_HOME", "KQGW_HOME", "ZR_HOME", "KQ_HOME"}) env_map.erase(name);
    if (options.write_home) env_map["ZRGW_HOME"] = home.path();
    env_map["ZRGW_ERR_FILE"] = home.join("gateway.err");
    // Applied last, so a test can override anything above, even put back a home variable that was
    // just erased.
    for (const auto& [name, value] : options.env) env_map[name] = value;
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env_map) env_text.push_back(name + "=" + value);
    // These arrays point into the strings of env_text and args, so neither vector may change from
    // here until execve. Both end with the null pointer that execve requires.
    std::vector<char*> envp, argv;
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = home.join("stdout"), err = home.join("stderr");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) return pid;
    // The child: only async-signal-safe calls until exec. It must not outlive
    // the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come. The child then
    // already has another parent, which this comparison detects. The signal is tied to the thread
    // that forked, so that thread must live as long as the gateway is needed.
    if (::getppid() != parent) ::_exit(127);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // A descriptor opened as 1 or 2 is already in its place, and closing it would lose the output.
    for (const int fd : {out_fd, err_fd})
        if (fd > 2) ::close(fd);
    // Set after the output files are open, so a very low limit cannot stop them from opening. Zero
    // leaves the inherited limit.
    if (options.descriptor_limit != 0) {
        const rlimit limit{options.descriptor_limit, options.descriptor_limit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Waits for `pid` at most `timeout_ms`: its status as an exit code (128 +
// signal for a killed one), or -1.
int reap_(pid_t pid, int timeout_ms) {
    // A timeout of 0 makes one check without sleeping, which the start-up loop uses to notice an
    // early exit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        // A child can be reaped only once, so the caller must keep this value. Signal 11 gives
        // 139.
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

// A "<name>: <n> kB" line of /proc/<pid>/status, in KiB; -1 when absent.
long status_kib_(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = name + ":";
    for (std::string line; std::getline(status, line);) {
        // The colon in the prefix makes the whole name match. stol skips the blanks before the
        // number and stops at " kB".
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

}  // namespace

GatewayProcess::GatewayProcess(GatewayOptions options) : port_(zr_test::free_port_pair()) {
    pid_ = spawn_(options, home_, port_);
    // A start-up that is meant to fail may never listen, so run_gateway turns this wait off.
    if (!options.wait_ready) return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!(listening_(port_) && listening_(port_ + 1))) {
        // The destructor does not run when a constructor throws, so the child has to be ended here
        // before the exception leaves.
        if (Clock::now() >= deadline || reap_(pid_, 0) >= 0) {
            ::kill(pid_, SIGKILL);
            reap_(pid_, 5000);
            pid_ = -1;
            throw std::runtime_error("gateway did not start: " + read_file(home_.join("stderr")));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

GatewayProcess::~GatewayProcess() {
    // A negative status_ means the child was not reaped yet. After reaping, its pid may belong to
    // another process and must not be signalled.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        reap_(pid_, 10000);
    }
}

std::unique_ptr<DblinkClient> GatewayProcess::connect(int32_t timeout_sec) {
    auto client = std::make_unique<DblinkClient>("127.0.0.1", port_, timeout_sec);
    // Reading the greeting here makes the next message received the answer to the caller's first
    // request. The second port sends none, so tests connect to it with DblinkClient directly.
    client->expect_connect_greeting();
    return client;
}

ProgramResult GatewayProcess::result_() const {
    return {status_, read_file(home_.join("stdout")), read_file(home_.join("stderr")), fatal_file()};
}

ProgramResult GatewayProcess::stop(int signo, int timeout_ms) {
    ::kill(pid_, signo);
    // On a timeout the result has status -1 and the process is still there: wait may be called
    // again, and the destructor kills it at the latest.
    return wait(timeout_ms);
}

ProgramResult GatewayProcess::wait(int timeout_ms) {
    if (status_ < 0) status_ = reap_(pid_, timeout_ms);
    return result_();
}

std::vector<std::string> GatewayProcess::log_files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    const fs::path dir = home_.join("oracle/log");
    // The gateway may not have created its log directory yet, which counts as no logs.
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
        if (entry.is_regular_file() && entry.path().extension() == ".log") names.push_back(entry.path().filename());
    return names;
}

std::string GatewayProcess::logs() const {
    std::string text;
    std::error_code ignored;
    const fs::path dir = home_.join("oracle/log");
    if (!fs::exists(dir)) return text;
    // Files are joined in directory order, not by time, so positions in the text compare only
    // within one file.
    for (const auto& entry : fs::recursive_directory_iterator(dir, ignored))
        if (entry.is_regular_file()) text += read_file(entry.path());
    return text;
}

size_t GatewayProcess::log_count(const std::string& text) const {
    const std::string all = logs();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
}

bool GatewayProcess::wait_for_log(const std::string& text, int timeout_ms) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The whole log is searched each time, so a line written before the call also matches. Waiting
    // for a repeated event needs a text that differs.
    while (logs().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

int GatewayProcess::open_sockets() const {
    std::error_code ignored;
    int count = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ignored);
         it != fs::directory_iterator(); it.increment(ignored)) {
        // A descriptor closed since the listing yields an empty path and is not counted.
        const fs::path target = fs::read_symlink(it->path(), ignored);
        if (target.string().rfind("socket:", 0) == 0) ++count;
    }
    return count;
}

long GatewayProcess::resident_kib() const { return status_kib_(pid_, "VmRSS"); }

long GatewayProcess::peak_resident_kib() const { return status_kib_(pid_, "VmHWM"); }

// Writing 5 to clear_refs lowers the peak to the present resident size, so peak_resident_kib then
// covers only what follows.
bool GatewayProcess::reset_peak_resident() const {
    std::ofstream clear("/proc/" + std::to_string(pid_) + "/clear_refs");
    clear << "5";
    // Without the flush a refused write would surface only in the destructor, after the result was
    // returned.
    clear.flush();
    return clear.good();
}

std::string GatewayProcess::fatal_file() const { return read_file(home_.join("gateway.err")); }

Reply ping(DblinkClient& client) {
    zrmsg_test::Record request;
    zrmsg_set_zr_ping(request.get(), 0);
    return client.round_trip(*request.get());
}

int32_t logon(DblinkClient& client) {
    zrmsg_test::Record request;
    zrmsg_set_auth_req_with_ver(request.get(), 2, 15, 0, "scott", "orcl", "tiger", 0, nullptr, 0, nullptr, 0);
    return client.round_trip(*request.get()).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY).f2;
}

bool closed_by_gateway(DblinkClient& client) {
    try {
        // This takes one message off the connection, and a reply still pending gives false, so
        // callers read expected replies first.
        client.receive();
        return false;
    } catch (const DblinkError& e) {
        // Any other fault gives false, so the client's timeout must exceed the limit being tested,
        // as 10 s does for 1.2 s.
        return e.fault() == DblinkFault::kClosed || e.fault() == DblinkFault::kIo || e.fault() == DblinkFault::kCut;
    }
}

ProgramResult run_gateway(GatewayOptions options, int timeout_ms) {
    options.wait_ready = false;
    GatewayProcess process(std::move(options));
    // The output is read while the process object and its home still exist. A program still
    // running at the timeout gives status -1 and is killed on return.
    ProgramResult result = process.wait(timeout_ms);
    return result;
}

}  // namespace zr_test
