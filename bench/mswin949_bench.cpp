/*
 * MSWIN949 (code page 949, the gateway's default character set) to UTF-8 and
 * back through the character-set table's cells, against glibc iconv CP949 in
 * the same process.
 *
 * The text is 10 MB of code page 949 made once (fixed seed): mostly Hangul
 * words over all 11,172 syllables (both KS X 1001 and the extension areas),
 * with ASCII blanks, digits and punctuation, and some Hanja and symbols.
 * Each pass converts the whole text with zrstr and with iconv, in both
 * directions, the order of the two alternating from pass to pass; both
 * outputs are checked equal before timing. Throughput is counted in bytes of
 * the code page 949 text. Printed: the median MB/s of each variant and the
 * median and range of the per-pass ratios zrstr/iconv.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_passes.h"
#include "iconv_converter.h"
#include "zrstr/zrstr_charset.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kTextBytes = size_t{10} << 20;
constexpr uint32_t kSeed = 0x949C0DE;
constexpr int kPasses = 15;

[[noreturn]] void fail_(const char* what) {
    std::fprintf(stderr, "mswin949_bench: %s\n", what);
    std::exit(1);
}

// The baseline: all of in through iconv into out, which is large enough.
size_t iconv_convert_(zr_test::Iconv& cd, const Bytes& in, Bytes& out) {
    size_t written = 0;
    if (!cd.convert_into(in.data(), in.size(), out.data(), out.size(), &written)) fail_("iconv failed");
    return written;
}

size_t zrstr_convert_(int32_t src, int32_t dst, const Bytes& in, Bytes& out) {
    int32_t read = 0;
    int32_t written = 0;
    const int32_t flags = zrstr_charsets[src].convert_to[dst](src, in.data(), static_cast<int32_t>(in.size()), dst,
                                                              out.data(), static_cast<int32_t>(out.size()), &read,
                                                              &written);
    if (flags != 0 || read != static_cast<int32_t>(in.size())) fail_("zrstr conversion stopped");
    return static_cast<size_t>(written);
}

void append_utf8_(Bytes& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
}

// Words of 2 to 6 Hangul syllables, a few Hanja or symbols, ASCII between.
Bytes utf8_text_() {
    const uint32_t others[] = {0x4E00, 0x6F22, 0x5B57, 0x3001, 0x3002, 0x2605, 0xFF01, 0x00B7};
    const char ascii[] = " .,0123456789\n";
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> run(2, 6);
    Bytes out;
    out.reserve(kTextBytes * 3 / 2);
    while (out.size() < kTextBytes * 3 / 2) {
        for (int n = run(rng); n > 0; --n) append_utf8_(out, 0xAC00 + rng() % 11172);
        const uint32_t pick = rng() % 16;
        if (pick == 0) append_utf8_(out, others[rng() % 8]);
        out.push_back(static_cast<uint8_t>(ascii[pick % (sizeof ascii - 1)]));
    }
    return out;
}

// CPU time of this thread, as the other interleaved benchmarks time.
template <typename Convert>
double time_(Convert convert) {
    const double start = zr_bench::thread_cpu_seconds();
    convert();
    return zr_bench::thread_cpu_seconds() - start;
}

struct Direction {
    const char* name;
    std::vector<double> ours_mb, iconv_mb, ratio;
};

void report_(const Direction& d) {
    std::printf("%-22s zrstr %8.1f MB/s  iconv %8.1f MB/s  ratio median %s\n", d.name,
                zr_bench::median(d.ours_mb), zr_bench::median(d.iconv_mb),
                zr_bench::median_range(d.ratio).c_str());
}

}  // namespace

int main() {
    const Bytes utf8 = utf8_text_();
    Bytes cp949(utf8.size());
    zr_test::Iconv to_cp949("CP949", "UTF-8"), to_utf8("UTF-8", "CP949");
    if (!to_cp949.ok() || !to_utf8.ok()) fail_("iconv_open failed");
    cp949.resize(iconv_convert_(to_cp949, utf8, cp949));

    Bytes a(utf8.size() + 16), b(utf8.size() + 16);
    a.resize(zrstr_convert_(ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF8, cp949, a));
    if (a != utf8) fail_("zrstr and iconv differ (MSWIN949 to UTF-8)");
    b.resize(zrstr_convert_(ZRSTR_CS_UTF8, ZRSTR_CS_MSWIN949, utf8, b));
    if (b != cp949) fail_("zrstr and iconv differ (UTF-8 to MSWIN949)");

    Bytes out(utf8.size() + 16);
    const double mb = static_cast<double>(cp949.size()) / 1e6;
    Direction into{"MSWIN949 to UTF-8", {}, {}, {}}, back{"UTF-8 to MSWIN949", {}, {}, {}};
    for (int pass = 0; pass < kPasses; ++pass) {
        for (Direction* d : {&into, &back}) {
            const bool to_utf8_side = d == &into;
            auto ours = [&] {
                if (to_utf8_side)
                    zrstr_convert_(ZRSTR_CS_MSWIN949, ZRSTR_CS_UTF8, cp949, out);
                else
                    zrstr_convert_(ZRSTR_CS_UTF8, ZRSTR_CS_MSWIN949, utf8, out);
            };
            auto theirs = [&] {
                if (to_utf8_side)
                    iconv_convert_(to_utf8, cp949, out);
                else
                    iconv_convert_(to_cp949, utf8, out);
            };
            double t_ours, t_theirs;
            if (pass % 2 == 0) {
                t_ours = time_(ours);
                t_theirs = time_(theirs);
            } else {
                t_theirs = time_(theirs);
                t_ours = time_(ours);
            }
            d->ours_mb.push_back(mb / t_ours);
            d->iconv_mb.push_back(mb / t_theirs);
            d->ratio.push_back(t_theirs / t_ours);
        }
    }
    std::printf("text: %zu bytes of MSWIN949, %zu bytes of UTF-8, %d passes\n", cp949.size(), utf8.size(), kPasses);
    report_(into);
    report_(back);
    return 0;
}
