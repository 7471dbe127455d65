/*
 * Request round trips over loopback TCP: a 16-byte request and a 16-byte
 * reply, the shape of the gateway's smallest exchange, sent with
 * zr_sock_writen_ex and received with zr_sock_readn_ex, against the same
 * exchange with a plain write/read loop, in one run; then both rates and
 * the ratio of their medians over alternating passes.
 *
 * Each benchmark gets its own connected pair (TCP_NODELAY on both ends) and
 * an echo thread that answers every 16-byte request with 16 bytes using plain
 * read and write, so the two variants differ only in the client's calls. The
 * cost the socket I/O adds per call is its descriptor check and its loop; the
 * round trip itself is two wake-ups over the loopback.
 */
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/zr_network.h"
#include "common/zr_sock.h"

namespace {

constexpr int kMessage = 16;
constexpr int kPasses = 5;
constexpr char kOursName[] = "zr_sock round trip";
constexpr char kPlainName[] = "plain read/write round trip";

[[noreturn]] void die_(const char* what) {
    std::fprintf(stderr, "sock_bench: %s failed\n", what);
    std::abort();
}

// Reads exactly n bytes with plain read; false at end of stream.
bool plain_read_(int fd, char* buf, int n) {
    for (int got = 0; got < n;) {
        const ssize_t r = read(fd, buf + got, static_cast<size_t>(n - got));
        if (r <= 0) return false;
        got += static_cast<int>(r);
    }
    return true;
}

bool plain_write_(int fd, const char* buf, int n) {
    for (int put = 0; put < n;) {
        const ssize_t w = write(fd, buf + put, static_cast<size_t>(n - put));
        if (w <= 0) return false;
        put += static_cast<int>(w);
    }
    return true;
}

// A connected pair with an echo thread on one end; the other end is the
// client's.
class EchoPair {
public:
    EchoPair() {
        if (zr_network_socketpair(fds_, 0, 1 << 16, 1 << 16) != 0) die_("zr_network_socketpair");
        zr_network_set_nodelay(fds_[0], 1);
        zr_network_set_nodelay(fds_[1], 1);
        echo_ = std::thread([fd = fds_[1]] {
            char buf[kMessage];
            while (plain_read_(fd, buf, kMessage) && plain_write_(fd, buf, kMessage)) {
            }
        });
    }
    ~EchoPair() {
        shutdown(fds_[0], SHUT_WR);  // the echo thread sees end of stream
        echo_.join();
        close(fds_[0]);
        close(fds_[1]);
    }
    EchoPair(const EchoPair&) = delete;
    EchoPair& operator=(const EchoPair&) = delete;

    int client() const { return fds_[0]; }

private:
    int32_t fds_[2] = {-1, -1};
    std::thread echo_;
};

struct OursIo {
    static void round_trip(int fd, char* request, char* reply) {
        if (zr_sock_writen_ex(fd, request, kMessage, 0, 1) != 0) die_("zr_sock_writen_ex");
        if (zr_sock_readn_ex(fd, reply, kMessage, 1) != kMessage) die_("zr_sock_readn_ex");
    }
};

struct PlainIo {
    static void round_trip(int fd, char* request, char* reply) {
        if (!plain_write_(fd, request, kMessage)) die_("write");
        if (!plain_read_(fd, reply, kMessage)) die_("read");
    }
};

template <class Io>
void round_trips_(benchmark::State& state) {
    EchoPair pair;
    char request[kMessage] = "0123456789abcde";
    char reply[kMessage];
    for (auto _ : state) {
        Io::round_trip(pair.client(), request, reply);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["trips/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The console report, keeping each benchmark's rate for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("trips/s");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end())
                rates_[run.run_name.function_name].push_back(it->second.value);
        }
    }

    void print_ratio() const {
        const double ours = median_(kOursName);
        const double plain = median_(kPlainName);
        if (ours <= 0 || plain <= 0) return;
        std::printf("%-28s %12.0f round trips/s (median)\n", kOursName, ours);
        std::printf("%-28s %12.0f round trips/s (median)\n", kPlainName, plain);
        std::printf("ratio zr_sock/plain: %.3f\n", ours / plain);
    }

private:
    double median_(const std::string& name) const {
        auto it = rates_.find(name);
        if (it == rates_.end()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    std::map<std::string, std::vector<double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    zr_network_init();
    // Alternating passes, so that a change in the machine's load falls on
    // both variants alike; the ratio compares their medians.
    for (int pass = 0; pass < kPasses; ++pass) {
        benchmark::RegisterBenchmark(kOursName, round_trips_<OursIo>)->MinTime(0.5)->UseRealTime();
        benchmark::RegisterBenchmark(kPlainName, round_trips_<PlainIo>)->MinTime(0.5)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
