/*
 * Character-set conversion of zrstr against glibc iconv in one run, through
 * the table's cells as the gateway converts:
 *   - UTF-8 to UTF-16 (big-endian) and back over 10 MB of mixed text (ASCII
 *     words, Latin, Cyrillic, Greek, CJK, Hangul, characters beyond U+FFFF);
 *   - UTF-8 to CP1252 and back over 10 MB of Western European text;
 *   - UTF-8 to KOI8-R and back over 10 MB of Russian text;
 *   - UTF-8 to GBK and to ZHT16MSWIN950 (code page 950) and back over 10 MB
 *     of Chinese text each (hanzi words with some ASCII words and digits).
 *   - UTF-8 to JA16SJIS and JA16EUC and back over 10 MB of Japanese text,
 *     against iconv WINDOWS-31J and EUC-JP.
 * The texts are generated once (fixed seed) in runs of words separated by
 * blanks. Each zrstr output is checked equal to iconv's before timing.
 *
 * Each pass converts the text once with zrstr and once with iconv (one
 * iconv() call), in alternating order, so a change in the machine's load
 * falls on both alike. Printed per conversion: the median throughput of
 * each, counted in bytes of the UTF-8 text in both directions, and the
 * median and range of the passes' ratios zrstr/iconv (above 1: zrstr is
 * faster).
 */
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "zrstr/zrstr_charset.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr size_t kTextBytes = size_t{10} << 20;
constexpr uint32_t kSeed = 0xC0DE2024;
constexpr int kPasses = 15;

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

// A script: `count` code points from `first`, or the listed ones.
struct Script {
    uint32_t first;
    uint32_t count;
    int weight;
    std::vector<uint32_t> listed = {};
};

// Runs of 3 to 12 characters from one script, separated by blanks.
Bytes utf8_text_(const std::vector<Script>& scripts) {
    std::vector<int> weights;
    for (const Script& s : scripts)
        weights.push_back(s.weight);
    std::mt19937 rng(kSeed);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> run(3, 12);
    Bytes out;
    out.reserve(kTextBytes + 64);
    while (out.size() < kTextBytes) {
        const Script& s = scripts[static_cast<size_t>(pick(rng))];
        for (int n = run(rng); n > 0; --n) {
            const uint32_t i = rng() % (s.listed.empty() ? s.count : s.listed.size());
            append_utf8_(out, s.listed.empty() ? s.first + i : s.listed[i]);
        }
        out.push_back(' ');
    }
    return out;
}

const Bytes& mixed_text_() {
    static const Bytes text = utf8_text_({{'a', 26, 40},
                                          {0x00C0, 64, 10},
                                          {0x0410, 64, 10},
                                          {0x0391, 25, 5},
                                          {0x4E00, 5000, 15},
                                          {0xAC00, 2000, 10},
                                          {0x1F600, 80, 5},
                                          {0x20000, 500, 5}});
    return text;
}

// Western European words: ASCII letters with accented letters and the
// CP1252 extras (euro sign, quotes, oe ligature) mixed in.
const Bytes& western_text_() {
    static const Bytes text =
        utf8_text_({{'a', 26, 70},
                    {'A', 26, 5},
                    {0x00C0, 64, 20},
                    {0, 0, 5, {0x20AC, 0x201C, 0x201D, 0x2019, 0x0153, 0x0160, 0x2026}}});
    return text;
}

// Russian words: Cyrillic letters with some ASCII and digits.
const Bytes& russian_text_() {
    static const Bytes text = utf8_text_({{0x0430, 32, 70},
                                          {0x0410, 32, 10},
                                          {'0', 10, 5},
                                          {'a', 26, 10},
                                          {0, 0, 5, {0x0451, 0x0401}}});
    return text;
}

// Chinese words: the characters that `charset` (an iconv name) has at the
// pairs of leads lead_first to lead_last, with some ASCII words and digits.
// GBK's GB 2312 level-1 hanzi and Big5's frequent hanzi make texts of the two
// sets in common use.
Bytes chinese_text_(const char* charset, int lead_first, int lead_last) {
    std::vector<uint32_t> listed;
    const iconv_t cd = iconv_open("UCS-4BE", charset);
    for (int lead = lead_first; lead <= lead_last; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            uint8_t unit[4];
            char* src = pair;
            char* dst = reinterpret_cast<char*>(unit);
            size_t src_left = 2, dst_left = 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && dst_left == 0)
                listed.push_back(uint32_t{unit[1]} << 16 | uint32_t{unit[2]} << 8 | unit[3]);
        }
    }
    iconv_close(cd);
    return utf8_text_({{0, 0, 85, listed}, {'a', 26, 10}, {'0', 10, 5}});
}

const Bytes& gbk_text_() {
    static const Bytes text = chinese_text_("GBK", 0xB0, 0xD7);
    return text;
}

const Bytes& big5_text_() {
    static const Bytes text = chinese_text_("CP950", 0xA4, 0xC5);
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

// Japanese words: hiragana, katakana, the JIS X 0208 level-1 kanji of rows
// 16-46 (read out of EUC-JP by iconv), ASCII and punctuation; nothing that
// code page 932 and JIS X 0208 map differently.
const Bytes& japanese_text_() {
    static const Bytes text = [] {
        Bytes euc;
        for (int row = 0xB0; row <= 0xCE; ++row) {
            for (int cell = 0xA1; cell <= 0xFE; ++cell) {
                euc.push_back(static_cast<uint8_t>(row));
                euc.push_back(static_cast<uint8_t>(cell));
            }
        }
        Bytes utf32(euc.size() * 2);
        utf32.resize(Iconv("UTF-32BE", "EUC-JP").convert(euc, utf32));
        std::vector<uint32_t> kanji;
        for (size_t i = 0; i + 3 < utf32.size(); i += 4)
            kanji.push_back(static_cast<uint32_t>(utf32[i + 1] << 16 | utf32[i + 2] << 8 | utf32[i + 3]));
        return utf8_text_({{0x3041, 83, 40},
                           {0x30A1, 86, 15},
                           {0, 0, 30, kanji},
                           {'a', 26, 10},
                           {0, 0, 5, {0x3001, 0x3002, 0x300C, 0x300D, 0x30FC}}});
    }();
    return text;
}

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

struct Conversion {
    const char* name;
    int32_t src;
    int32_t dst;
    const char* iconv_to;
    const char* iconv_from;
    const Bytes& utf8;  // the text in UTF-8: what throughput counts
    bool from_utf8;     // else the text is converted into the set first and back
};

double median_(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void run_(const Conversion& c) {
    Iconv cd(c.iconv_to, c.iconv_from);
    const Bytes input = [&] {
        if (c.from_utf8)
            return c.utf8;
        Bytes in(c.utf8.size() * 2);
        in.resize(Iconv(c.iconv_from, "UTF-8").convert(c.utf8, in));
        return in;
    }();
    Bytes ours(input.size() * 4 + 16), theirs(ours.size());
    ours.resize(zrstr_convert_(c.src, c.dst, input, ours));
    theirs.resize(cd.convert(input, theirs));
    if (ours != theirs) {
        std::fprintf(stderr, "charset_bench: zrstr and iconv differ (%s)\n", c.name);
        std::exit(1);
    }
    ours.resize(input.size() * 4 + 16);
    theirs.resize(ours.size());

    std::vector<double> ours_rate, theirs_rate, ratios;
    const double mb = static_cast<double>(c.utf8.size()) / 1e6;
    for (int pass = 0; pass < kPasses; ++pass) {
        double ours_s = 0, theirs_s = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == (pass % 2 == 0)) {
                zrstr_convert_(c.src, c.dst, input, ours);
                ours_s = seconds_(start);
            } else {
                cd.convert(input, theirs);
                theirs_s = seconds_(start);
            }
        }
        ours_rate.push_back(mb / ours_s);
        theirs_rate.push_back(mb / theirs_s);
        ratios.push_back(theirs_s / ours_s);
    }
    std::printf("%-22s zrstr %8.1f MB/s  iconv %8.1f MB/s  ratio %.2f (range %.2f-%.2f)\n", c.name,
                median_(ours_rate), median_(theirs_rate), median_(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

int main() {
    const Conversion conversions[] = {
        {"UTF-8 to UTF-16", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, "UTF-16BE", "UTF-8", mixed_text_(),
         true},
        {"UTF-16 to UTF-8", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, "UTF-8", "UTF-16BE", mixed_text_(),
         false},
        {"UTF-8 to CP1252", ZRSTR_CS_UTF8, ZRSTR_CS_WE8MSWIN1252, "CP1252", "UTF-8",
         western_text_(), true},
        {"CP1252 to UTF-8", ZRSTR_CS_WE8MSWIN1252, ZRSTR_CS_UTF8, "UTF-8", "CP1252",
         western_text_(), false},
        {"UTF-8 to KOI8-R", ZRSTR_CS_UTF8, ZRSTR_CS_CL8KOI8R, "KOI8-R", "UTF-8", russian_text_(),
         true},
        {"KOI8-R to UTF-8", ZRSTR_CS_CL8KOI8R, ZRSTR_CS_UTF8, "UTF-8", "KOI8-R", russian_text_(),
         false},
        {"UTF-8 to GBK", ZRSTR_CS_UTF8, ZRSTR_CS_GBK, "GBK", "UTF-8", gbk_text_(), true},
        {"GBK to UTF-8", ZRSTR_CS_GBK, ZRSTR_CS_UTF8, "UTF-8", "GBK", gbk_text_(), false},
        {"UTF-8 to ZHT16MSWIN950", ZRSTR_CS_UTF8, ZRSTR_CS_ZHT16MSWIN950, "CP950", "UTF-8",
         big5_text_(), true},
        {"ZHT16MSWIN950 to UTF-8", ZRSTR_CS_ZHT16MSWIN950, ZRSTR_CS_UTF8, "UTF-8", "CP950",
         big5_text_(), false},
        {"UTF-8 to JA16SJIS", ZRSTR_CS_UTF8, ZRSTR_CS_JA16SJIS, "WINDOWS-31J", "UTF-8",
         japanese_text_(), true},
        {"JA16SJIS to UTF-8", ZRSTR_CS_JA16SJIS, ZRSTR_CS_UTF8, "UTF-8", "WINDOWS-31J",
         japanese_text_(), false},
        {"UTF-8 to JA16EUC", ZRSTR_CS_UTF8, ZRSTR_CS_JA16EUC, "EUC-JP", "UTF-8", japanese_text_(),
         true},
        {"JA16EUC to UTF-8", ZRSTR_CS_JA16EUC, ZRSTR_CS_UTF8, "UTF-8", "EUC-JP", japanese_text_(),
         false},
    };
    std::printf("%d interleaved passes over 10 MB of UTF-8 each; throughput in bytes of UTF-8\n",
                kPasses);
    for (const Conversion& c : conversions)
        run_(c);
    return 0;
}
