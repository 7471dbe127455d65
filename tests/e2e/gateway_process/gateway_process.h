// The gateway program as a child process for end-to-end tests.
//
// A GatewayProcess makes a fresh gateway home (ZRGW_HOME) with a zrgw.cfg on
// two free ports and the caller's extra lines, points the fatal error file
// into it (ZRGW_ERR_FILE), starts the program with standard output and error
// sent to files there, and waits until both ports listen. Every wait is
// bounded. The destructor kills a child that still runs and reaps it, so no
// test leaves a process behind, whatever path it takes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dblink/dblink_client.h"
#include "temp_dir.h"

namespace zr_test {

struct GatewayOptions {
    int32_t min_pool = 3;
    int32_t max_pool = 8;
    std::string extra_cfg;                     // appended to zrgw.cfg
    std::map<std::string, std::string> env;    // added to the child's environment
    std::vector<std::string> args;             // command-line arguments
    bool write_home = true;                    // false: no ZRGW_HOME, no zrgw.cfg
    bool wait_ready = true;                    // wait until both ports listen
    uint64_t descriptor_limit = 0;             // soft and hard RLIMIT_NOFILE; 0: inherited

    GatewayOptions& pool(int32_t min, int32_t max) { min_pool = min; max_pool = max; return *this; }
    GatewayOptions& cfg(std::string lines) { extra_cfg = std::move(lines); return *this; }
    GatewayOptions& set_env(const std::string& name, std::string value) { env[name] = std::move(value); return *this; }
    GatewayOptions& arguments(std::vector<std::string> list) { args = std::move(list); return *this; }
    GatewayOptions& no_home() { write_home = false; return *this; }
    GatewayOptions& descriptors(uint64_t limit) { descriptor_limit = limit; return *this; }
};

// A finished run: exit status (or 128 + signal), standard output and error,
// and the fatal error file.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
    std::string fatal;  // the fatal error file
};

// The address sanitizer keeps freed memory in its quarantine and maps its
// shadow: there resident memory measures the sanitizer, not the gateway, and
// the tests that read it check the accesses only.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kResidentMemoryMeasures = false;
#else
constexpr bool kResidentMemoryMeasures = true;
#endif

class GatewayProcess {
  public:
    explicit GatewayProcess(GatewayOptions options = {});
    ~GatewayProcess();
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    int32_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    const TempDir& home() const { return home_; }

    // A client on the main port that has taken its CONNECT greeting.
    std::unique_ptr<DblinkClient> connect(int32_t timeout_sec = DblinkClient::kDefaultTimeoutSec);

    // Sends `signo` and waits for the end: the result; status -1 when the
    // program did not end within `timeout_ms`.
    ProgramResult stop(int signo, int timeout_ms = 10000);
    // Waits for the end without a signal.
    ProgramResult wait(int timeout_ms = 10000);

    // Every log line so far, of every thread's file (backups included).
    std::string logs() const;
    // How many times the logs hold `text` ("\n": their lines).
    size_t log_count(const std::string& text) const;
    // Waits until the logs hold `text`: true, or false after `timeout_ms`.
    bool wait_for_log(const std::string& text, int timeout_ms = 5000) const;
    // Names of the log files (without directories).
    std::vector<std::string> log_files() const;
    // The program's open socket descriptors now.
    int open_sockets() const;
    // The program's resident memory now and its peak (VmRSS, VmHWM of
    // /proc/<pid>/status), in KiB; -1 when unreadable.
    long resident_kib() const;
    long peak_resident_kib() const;
    // Lowers the peak to the resident memory now (clear_refs 5), so the
    // next peak is that of what runs from here on; false when the kernel
    // refuses.
    bool reset_peak_resident() const;
    std::string fatal_file() const;

  private:
    ProgramResult result_() const;

    TempDir home_{"gw_process"};
    int32_t port_ = 0;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A PING round trip on `client`: the reply.
Reply ping(DblinkClient& client);
// Logs on as the scripted backend accepts anyone: the thread number serving
// the session, from the DBLINK_LOGON reply.
int32_t logon(DblinkClient& client);

// True when the gateway closed the client's connection: the next receive,
// within the client's time-out, finds the end of the stream (or a reset)
// instead of a message.
bool closed_by_gateway(DblinkClient& client);

// Runs the program to its end with `options` (no readiness wait): the result;
// status -1 when it did not end within `timeout_ms` (it is killed then).
ProgramResult run_gateway(GatewayOptions options, int timeout_ms = 10000);


}  // namespace zr_test
