/*
 * The per-call cost of the socket I/O: zr_sock_readn_ex and zr_sock_writen_ex
 * moving 16-byte messages (the gateway's smallest exchange) against a plain
 * read/write loop moving the same bytes, on sockets that never wait.
 *
 * A round trip over loopback costs two wake-ups, far more than the library
 * adds to a call, so nothing here waits for a peer. Reads: one end of a
 * stream socket pair is filled first (outside the timing), then the other end
 * reads it back 16 bytes a call. Writes: into an emptied pair, 16 bytes a
 * call, as many as its buffer holds; the pair is drained outside the timing.
 * Each pass runs the four variants (ours and plain, reads and writes), the
 * order flipping from pass to pass, each timed by this thread's CPU time; the
 * bytes each moves are checked equal to what was sent. Printed: CPU
 * nanoseconds per call of each (median) and the median and range of the
 * per-pass ratios of calls per CPU second (ours/plain).
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_passes.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"

namespace {

constexpr int kMessage = 16;
constexpr int kPasses = 15;

[[noreturn]] void die_(const char* what) {
    std::fprintf(stderr, "sock_bench: %s failed: %s\n", what, std::strerror(errno));
    std::exit(1);
}

bool plain_read_(int fd, uint8_t* buf, int n) {
    for (int got = 0; got < n;) {
        const ssize_t r = ::read(fd, buf + got, static_cast<size_t>(n - got));
        if (r <= 0) return false;
        got += static_cast<int>(r);
    }
    return true;
}

bool plain_write_(int fd, const uint8_t* buf, int n) {
    for (int put = 0; put < n;) {
        const ssize_t w = ::write(fd, buf + put, static_cast<size_t>(n - put));
        if (w <= 0) return false;
        put += static_cast<int>(w);
    }
    return true;
}

struct Ours {
    static void read(int fd, uint8_t* buf) {
        if (zr_sock_readn_ex(fd, buf, kMessage, 1) != kMessage) die_("zr_sock_readn_ex");
    }
    static void write(int fd, const uint8_t* buf) {
        if (zr_sock_writen_ex(fd, buf, kMessage, 0, 1) != 0) die_("zr_sock_writen_ex");
    }
};

struct Plain {
    static void read(int fd, uint8_t* buf) {
        if (!plain_read_(fd, buf, kMessage)) die_("read");
    }
    static void write(int fd, const uint8_t* buf) {
        if (!plain_write_(fd, buf, kMessage)) die_("write");
    }
};

// A stream socket pair: `in` is written, `out` read.
struct Pair {
    int in = -1;
    int out = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) die_("socketpair");
        in = fds[0];
        out = fds[1];
    }
    ~Pair() {
        ::close(in);
        ::close(out);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
};

// How many 16-byte writes an empty pair holds before a write would wait:
// half of what a non-blocking probe fits, so that no timed write waits.
int writes_per_fill_() {
    Pair probe;
    if (::fcntl(probe.in, F_SETFL, O_NONBLOCK) != 0) die_("fcntl");
    const uint8_t message[kMessage] = {};
    int fits = 0;
    while (::write(probe.in, message, kMessage) == kMessage) ++fits;
    if (fits < 2) die_("probe");
    return fits / 2;
}

// The bytes sent: message i holds i's bytes, so a lost or repeated message shows.
std::vector<uint8_t> stream_(int messages) {
    std::vector<uint8_t> bytes(static_cast<size_t>(messages) * kMessage);
    for (int i = 0; i < messages; ++i)
        for (int b = 0; b < kMessage; ++b)
            bytes[static_cast<size_t>(i) * kMessage + b] = static_cast<uint8_t>(i * 31 + b);
    return bytes;
}

// Reads `stream` back from a pair filled `fills` times, `per_fill` calls a
// fill; CPU seconds of the reads.
template <class Io>
double reads_(Pair& pair, const std::vector<uint8_t>& stream, int per_fill, int fills, std::vector<uint8_t>& got) {
    double seconds = 0;
    const size_t fill = static_cast<size_t>(per_fill) * kMessage;
    for (int f = 0; f < fills; ++f) {
        if (!plain_write_(pair.in, stream.data(), static_cast<int>(fill))) die_("fill");
        uint8_t* at = got.data() + static_cast<size_t>(f) * fill;
        const double start = zr_bench::thread_cpu_seconds();
        for (int i = 0; i < per_fill; ++i) Io::read(pair.out, at + static_cast<size_t>(i) * kMessage);
        seconds += zr_bench::thread_cpu_seconds() - start;
    }
    return seconds;
}

// Writes `per_fill` messages of `stream` into an emptied pair, `fills` times, draining after each; CPU seconds of the writes.
template <class Io>
double writes_(Pair& pair, const std::vector<uint8_t>& stream, int per_fill, int fills, std::vector<uint8_t>& got) {
    double seconds = 0;
    const size_t fill = static_cast<size_t>(per_fill) * kMessage;
    for (int f = 0; f < fills; ++f) {
        const double start = zr_bench::thread_cpu_seconds();
        for (int i = 0; i < per_fill; ++i) Io::write(pair.in, stream.data() + static_cast<size_t>(i) * kMessage);
        seconds += zr_bench::thread_cpu_seconds() - start;
        if (!plain_read_(pair.out, got.data() + static_cast<size_t>(f) * fill, static_cast<int>(fill))) die_("drain");
    }
    return seconds;
}

struct Variant {
    const char* name;
    double (*run)(Pair&, const std::vector<uint8_t>&, int, int, std::vector<uint8_t>&);
    int per_fill;
    int fills;
    std::vector<double> ns_per_call;
};

}  // namespace

int main() {
    zr_network_init();
    const int per_write_fill = writes_per_fill_();
    const int per_read_fill = 8192;  // 128 KiB, one write, well within the pair's buffer
    const std::vector<uint8_t> stream = stream_(per_read_fill > per_write_fill ? per_read_fill : per_write_fill);
    // Variants in pairs: ours, then the plain loop doing the same.
    Variant variants[] = {
        {"zr_sock_readn_ex", reads_<Ours>, per_read_fill, 40, {}},
        {"read", reads_<Plain>, per_read_fill, 40, {}},
        {"zr_sock_writen_ex", writes_<Ours>, per_write_fill, 2000, {}},
        {"write", writes_<Plain>, per_write_fill, 2000, {}},
    };
    Pair pair;
    std::vector<uint8_t> got;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int turn = 0; turn < 4; ++turn) {
            // Within each kind, ours goes first on even passes, the plain loop on odd ones.
            Variant& v = variants[turn ^ (pass & 1)];
            const size_t fill = static_cast<size_t>(v.per_fill) * kMessage;
            got.assign(fill * static_cast<size_t>(v.fills), 0);
            const double seconds = v.run(pair, stream, v.per_fill, v.fills, got);
            for (int f = 0; f < v.fills; ++f)
                if (std::memcmp(got.data() + static_cast<size_t>(f) * fill, stream.data(), fill) != 0) {
                    std::fprintf(stderr, "sock_bench: %s moved other bytes than were sent\n", v.name);
                    return 1;
                }
            v.ns_per_call.push_back(seconds * 1e9 / (static_cast<double>(v.per_fill) * v.fills));
        }
    }
    std::printf("16-byte calls on a socket pair that never waits, %d passes:\n", kPasses);
    for (const Variant& v : variants) std::printf("  %-18s %5d calls a fill, %4d fills a pass\n", v.name, v.per_fill, v.fills);
    for (int kind = 0; kind < 2; ++kind) {
        const Variant& ours = variants[2 * kind];
        const Variant& plain = variants[2 * kind + 1];
        std::vector<double> ratios;
        for (size_t pass = 0; pass < ours.ns_per_call.size(); ++pass)
            ratios.push_back(plain.ns_per_call[pass] / ours.ns_per_call[pass]);
        std::printf("%-18s %7.1f ns/call   %-6s %7.1f ns/call   ratio ours/plain %s\n", ours.name,
                    zr_bench::median(ours.ns_per_call), plain.name, zr_bench::median(plain.ns_per_call),
                    zr_bench::median_range(ratios).c_str());
    }
    return 0;
}
