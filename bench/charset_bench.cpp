/*
 * Character-set conversion of zrstr against glibc iconv in one process:
 * UTF-8 to UTF-16 (big-endian) and back over 10 MB of mixed text, followed by
 * the throughputs and their ratios.
 *
 * The text is generated once (fixed seed) from runs of ASCII words, Latin,
 * Cyrillic, Greek, CJK, Hangul and characters beyond U+FFFF, so every UTF-8
 * length and surrogate pairs occur. zrstr converts through the table's cells
 * (UTF8 row cell 4, UTF16 row cell 3), as the gateway does; iconv converts
 * the same bytes with one iconv() call per pass. Both outputs are checked to
 * be equal before timing. Throughput is counted in bytes of the UTF-8 text,
 * in both directions, so the four figures compare directly.
 */
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zrstr/zrstr_charset.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kTextBytes = size_t{10} << 20;
constexpr uint32_t kSeed = 0xC0DE2024;
constexpr char kZrstrToUtf16[] = "zrstr UTF-8 to UTF-16";
constexpr char kIconvToUtf16[] = "iconv UTF-8 to UTF-16";
constexpr char kZrstrToUtf8[] = "zrstr UTF-16 to UTF-8";
constexpr char kIconvToUtf8[] = "iconv UTF-16 to UTF-8";

void append_utf8_(Bytes& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
}

// Runs of 3 to 12 characters from one script, separated by blanks.
const Bytes& utf8_text_() {
    static const Bytes text = [] {
        struct Script {
            uint32_t first;
            uint32_t count;
            int weight;
        };
        const Script scripts[] = {
            {'a', 26, 40},     {0x00C0, 64, 10}, {0x0410, 64, 10}, {0x0391, 25, 5},
            {0x4E00, 5000, 15}, {0xAC00, 2000, 10}, {0x1F600, 80, 5}, {0x20000, 500, 5},
        };
        std::vector<int> weights;
        for (const Script& s : scripts) weights.push_back(s.weight);
        std::mt19937 rng(kSeed);
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        std::uniform_int_distribution<int> run(3, 12);
        Bytes out;
        out.reserve(kTextBytes + 64);
        while (out.size() < kTextBytes) {
            const Script& s = scripts[pick(rng)];
            for (int n = run(rng); n > 0; --n) append_utf8_(out, s.first + rng() % s.count);
            out.push_back(' ');
        }
        return out;
    }();
    return text;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "charset_bench: iconv_open(%s, %s) failed\n", to, from);
            std::exit(1);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    size_t convert(const Bytes& in, Bytes& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        size_t src_left = in.size();
        char* dst = reinterpret_cast<char*>(out.data());
        size_t dst_left = out.size();
        if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
            std::fprintf(stderr, "charset_bench: iconv failed\n");
            std::exit(1);
        }
        return out.size() - dst_left;
    }

private:
    iconv_t cd_;
};

size_t zrstr_convert_(int32_t src, int32_t dst, const Bytes& in, Bytes& out) {
    int32_t read = 0;
    int32_t written = 0;
    const int32_t flags = zrstr_charsets[src].convert_to[dst](
        src, in.data(), static_cast<int32_t>(in.size()), dst, out.data(),
        static_cast<int32_t>(out.size()), &read, &written);
    if (flags != 0 || read != static_cast<int32_t>(in.size())) {
        std::fprintf(stderr, "charset_bench: zrstr conversion stopped (flags %d)\n", flags);
        std::exit(1);
    }
    return static_cast<size_t>(written);
}

const Bytes& utf16_text_() {
    static const Bytes text = [] {
        Bytes out(utf8_text_().size() * 2);
        out.resize(Iconv("UTF-16BE", "UTF-8").convert(utf8_text_(), out));
        return out;
    }();
    return text;
}

void check_same_output_() {
    Bytes a(utf8_text_().size() * 2), b(a.size());
    a.resize(zrstr_convert_(ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, utf8_text_(), a));
    if (a != utf16_text_()) {
        std::fprintf(stderr, "charset_bench: zrstr and iconv differ (UTF-8 to UTF-16)\n");
        std::exit(1);
    }
    b.resize(zrstr_convert_(ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, utf16_text_(), b));
    if (b != utf8_text_()) {
        std::fprintf(stderr, "charset_bench: zrstr and iconv differ (UTF-16 to UTF-8)\n");
        std::exit(1);
    }
}

void set_rate_(benchmark::State& state) {
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(utf8_text_().size()) / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}

void zrstr_to_utf16_(benchmark::State& state) {
    Bytes out(utf8_text_().size() * 2);
    for (auto _ : state) benchmark::DoNotOptimize(zrstr_convert_(ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, utf8_text_(), out));
    set_rate_(state);
}

void iconv_to_utf16_(benchmark::State& state) {
    Iconv cd("UTF-16BE", "UTF-8");
    Bytes out(utf8_text_().size() * 2);
    for (auto _ : state) benchmark::DoNotOptimize(cd.convert(utf8_text_(), out));
    set_rate_(state);
}

void zrstr_to_utf8_(benchmark::State& state) {
    Bytes out(utf8_text_().size() + 16);
    for (auto _ : state) benchmark::DoNotOptimize(zrstr_convert_(ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, utf16_text_(), out));
    set_rate_(state);
}

void iconv_to_utf8_(benchmark::State& state) {
    Iconv cd("UTF-8", "UTF-16BE");
    Bytes out(utf8_text_().size() + 16);
    for (auto _ : state) benchmark::DoNotOptimize(cd.convert(utf16_text_(), out));
    set_rate_(state);
}

// The console report, keeping each benchmark's throughput for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("MB/s");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && it != run.counters.end())
                mb_per_sec_[run.benchmark_name()] = it->second.value;
        }
    }

    void print_ratio(const char* ours, const char* theirs) const {
        auto a = mb_per_sec_.find(ours);
        auto b = mb_per_sec_.find(theirs);
        if (a == mb_per_sec_.end() || b == mb_per_sec_.end()) return;
        std::printf("%-24s %9.1f MB/s\n", ours, a->second);
        std::printf("%-24s %9.1f MB/s\n", theirs, b->second);
        std::printf("ratio zrstr/iconv: %.3f\n", a->second / b->second);
    }

private:
    std::map<std::string, double> mb_per_sec_;
};

}  // namespace

int main(int argc, char** argv) {
    check_same_output_();
    benchmark::RegisterBenchmark(kZrstrToUtf16, zrstr_to_utf16_)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kIconvToUtf16, iconv_to_utf16_)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kZrstrToUtf8, zrstr_to_utf8_)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kIconvToUtf8, iconv_to_utf8_)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("text: %zu bytes of UTF-8, %zu bytes of UTF-16\n", utf8_text_().size(),
                utf16_text_().size());
    reporter.print_ratio(kZrstrToUtf16, kIconvToUtf16);
    reporter.print_ratio(kZrstrToUtf8, kIconvToUtf8);
    benchmark::Shutdown();
    return 0;
}
