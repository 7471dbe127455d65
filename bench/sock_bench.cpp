/*
 * Request round trips over loopback TCP: a 16-byte request and a 16-byte
 * reply, the shape of the gateway's smallest exchange, sent with
 * zr_sock_writen_ex and received with zr_sock_readn_ex, against the same
 * exchange with a plain write/read loop, in one run.
 *
 * Each pass measures both variants back to back, so a change in the
 * machine's load falls on both alike; the ratio reported is the median of
 * the passes' ratios (one noisy pass cannot move it), next to the median
 * rate of each variant.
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
constexpr int kPasses = 9;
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
        const std::vector<double>& ours = rates_of_(kOursName);
        const std::vector<double>& plain = rates_of_(kPlainName);
        std::vector<double> ratios;
        for (size_t pass = 0; pass < std::min(ours.size(), plain.size()); ++pass) {
            if (ours[pass] > 0 && plain[pass] > 0) ratios.push_back(ours[pass] / plain[pass]);
        }
        if (ratios.empty()) return;
        std::printf("%-28s %12.0f round trips/s (median)\n", kOursName, median_(ours));
        std::printf("%-28s %12.0f round trips/s (median)\n", kPlainName, median_(plain));
        std::printf("ratio zr_sock/plain: %.3f (median of %zu passes)\n", median_(ratios), ratios.size());
    }

private:
    const std::vector<double>& rates_of_(const std::string& name) const {
        static const std::vector<double> kNone;
        auto it = rates_.find(name);
        return it != rates_.end() ? it->second : kNone;
    }

    static double median_(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t mid = v.size() / 2;
        return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    }

    std::map<std::string, std::vector<double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    zr_network_init();
    // Each pass registers both variants, which run back to back in that
    // order; the order flips from pass to pass so neither always goes first.
    for (int pass = 0; pass < kPasses; ++pass) {
        const bool ours_first = pass % 2 == 0;
        benchmark::RegisterBenchmark(ours_first ? kOursName : kPlainName,
                                     ours_first ? round_trips_<OursIo> : round_trips_<PlainIo>)
            ->MinTime(0.5)
            ->UseRealTime();
        benchmark::RegisterBenchmark(ours_first ? kPlainName : kOursName,
                                     ours_first ? round_trips_<PlainIo> : round_trips_<OursIo>)
            ->MinTime(0.5)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio();
    benchmark::Shutdown();
    return 0;
}
