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
 *   - UTF-8 to each multi-byte set (MSWIN949, EUCKR, ZHT16BIG5,
 *     ZHT16MSWIN950, GBK, JA16SJIS, SJIS, JA16EUC) and back over 10 MB of
 *     real text: the translated messages of the installed gettext
 *     catalogues of the set's language (the .mo files under
 *     /usr/share/locale/<lang>/LC_MESSAGES), repeated; where none are
 *     installed, the generated text of the language instead, which the
 *     output says;
 *   - UTF-8 to UTF-16 and CP1252 and back over 10 MB of mostly ASCII text
 *     (95% of the words), where the ASCII runs dominate;
 *   - UTF-8 to UTF-16 and back in short strings of 8 to 64 bytes, one call
 *     each (the size of most column values), over the mixed and the mostly
 *     ASCII text: what a call costs besides its characters.
 * The generated texts are made once (fixed seed) in runs of words separated
 * by blanks. Each zrstr output is checked equal to iconv's before timing.
 * The real text is the messages that iconv and ICU (where it has the set)
 * convert alike both ways: there zrstr must convert each alike too, but for
 * the characters the set maps otherwise (Oracle's mapping of a few code
 * points, which the unit tests' sweeps list); the output names those and
 * how much of the text holds none of them, the text that is timed.
 *
 * ICU (ucnv_convertEx between two cached converters, libicu-dev, by its own
 * name of the set where iconv's is not one ICU maps alike) is a second
 * baseline wherever it converts the same bytes. The UTF-8/UTF-16
 * conversions also run the generic conversion through UCS-4 that their
 * cells replaced ("before").
 *
 * Usage: charset_bench [text]: only the conversions whose names hold text.
 *
 * Each pass converts the text once with zrstr and once with each baseline
 * (one call per string: one iconv() call for the whole text), in an order
 * that turns from pass to pass, so a change in the machine's load falls on
 * all alike; each is timed by the thread's CPU time. Printed per conversion: the median throughput of each, counted
 * in bytes of the UTF-8 text in both directions, and the median and range of
 * the passes' ratios zrstr/baseline (above 1: zrstr is faster).
 */
#include <iconv.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench_passes.h"
#include "zrstr/zrstr_charset.h"

#include <unicode/ucnv.h>

namespace {

using Bytes = std::vector<uint8_t>;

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
// CP1252 extras (euro sign, quotes, oe ligature) mixed in; ascii, accented
// and extras are the words of each kind in 100.
Bytes western_words_(int ascii, int accented, int extras) {
    return utf8_text_({{'a', 26, ascii - 5},
                       {'A', 26, 5},
                       {0x00C0, 64, accented},
                       {0, 0, extras, {0x20AC, 0x201C, 0x201D, 0x2019, 0x0153, 0x0160, 0x2026}}});
}

const Bytes& western_text_() {
    static const Bytes text = western_words_(75, 20, 5);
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

// Chinese (or Korean) words: the characters that `charset` (an iconv name)
// has at the pairs of leads lead_first to lead_last, with some ASCII words
// and digits. GBK's GB 2312 level-1 hanzi, Big5's frequent hanzi and the
// Hangul of KS X 1001 make texts of the sets in common use.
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

const Bytes& korean_text_() {
    static const Bytes text = chinese_text_("EUC-KR", 0xB0, 0xC8);
    return text;
}

// Words of ASCII letters, 95 in 100 of them, with accented Latin, CJK and
// Hangul words among them.
const Bytes& mostly_ascii_text_() {
    static const Bytes text = utf8_text_({{'a', 26, 80},
                                          {'A', 26, 10},
                                          {'0', 10, 5},
                                          {0x00C0, 64, 2},
                                          {0x4E00, 5000, 2},
                                          {0xAC00, 2000, 1}});
    return text;
}

// Western European words, 95 in 100 of them ASCII.
const Bytes& western_ascii_text_() {
    static const Bytes text = western_words_(95, 4, 1);
    return text;
}

// The text as it goes through the conversions: one string, or strings of a
// few bytes each converted one call apiece.
struct Strings {
    Bytes bytes;
    std::vector<size_t> lens;
};

// The UTF-8 text cut into strings of 8 to 64 bytes at character boundaries.
Strings short_strings_(const Bytes& utf8) {
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<size_t> len(8, 64);
    Strings out{utf8, {}};
    for (size_t at = 0; at < utf8.size();) {
        size_t end = std::min(at + len(rng), utf8.size());
        while (end < utf8.size() && (utf8[end] & 0xC0) == 0x80)
            ++end;
        out.lens.push_back(end - at);
        at = end;
    }
    return out;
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

    size_t convert(const Bytes& in, Bytes& out) { return convert(in.data(), in.size(), out.data(), out.size()); }

    size_t convert(const uint8_t* in, size_t in_len, uint8_t* out, size_t room) {
        size_t written = 0;
        if (!try_convert(in, in_len, out, room, &written)) {
            std::fprintf(stderr, "charset_bench: iconv failed\n");
            std::exit(1);
        }
        return written;
    }

    // False where iconv refuses the text (a character the target lacks).
    bool try_convert(const uint8_t* in, size_t in_len, uint8_t* out, size_t room, size_t* written) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
        size_t src_left = in_len;
        char* dst = reinterpret_cast<char*>(out);
        size_t dst_left = room;
        const bool ok = iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) &&
                        iconv(cd_, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1);
        *written = room - dst_left;
        return ok;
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

// Real text: the translated messages of the installed gettext catalogues of
// a language, in each multi-byte set of that language.

// The 32-bit word at `at` of a catalogue, in the catalogue's byte order.
uint32_t mo_word_(std::string_view mo, size_t at, bool swapped) {
    uint32_t word;
    std::memcpy(&word, mo.data() + at, sizeof word);
    return swapped ? __builtin_bswap32(word) : word;
}

// The translations of one GNU gettext catalogue (.mo), each plural form on
// its own, without the header entry (the empty msgid); none when the file is
// no catalogue or its header names a charset other than UTF-8. A catalogue:
// magic, revision, count, then the offsets of the tables of originals and of
// translations, whose entries are (length, offset) pairs of 32-bit words.
std::vector<std::string> mo_translations_(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string_view mo(bytes);
    if (mo.size() < 20) return {};
    const uint32_t magic = mo_word_(mo, 0, false);
    if (magic != 0x950412DE && magic != 0xDE120495) return {};
    const bool swapped = magic != 0x950412DE;
    const uint32_t count = mo_word_(mo, 8, swapped);
    const size_t originals = mo_word_(mo, 12, swapped);
    const size_t translations = mo_word_(mo, 16, swapped);
    const auto string_at = [&](size_t table, uint32_t i, std::string_view* out) {
        const size_t at = table + size_t{8} * i;
        if (at > mo.size() || mo.size() - at < 8) return false;
        const size_t len = mo_word_(mo, at, swapped);
        const size_t offset = mo_word_(mo, at + 4, swapped);
        if (offset > mo.size() || len > mo.size() - offset) return false;
        *out = mo.substr(offset, len);
        return true;
    };
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view id, text;
        if (!string_at(originals, i, &id) || !string_at(translations, i, &text)) return {};
        if (id.empty()) {
            std::string header(text);
            std::transform(header.begin(), header.end(), header.begin(),
                           [](char c) { return static_cast<char>(std::tolower(c)); });
            if (header.find("charset=utf-8") == std::string::npos) return {};
            continue;
        }
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find('\0', at), text.size());
            if (end > at) out.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    return out;
}

// The messages of a language's catalogues, in the order of their file names.
struct Catalogues {
    int files = 0;
    std::vector<std::string> messages;
};

Catalogues catalogues_(const char* lang) {
    const std::filesystem::path dir = std::filesystem::path("/usr/share/locale") / lang / "LC_MESSAGES";
    std::vector<std::filesystem::path> paths;
    std::error_code err;
    for (const auto& entry : std::filesystem::directory_iterator(dir, err))
        if (entry.path().extension() == ".mo") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    Catalogues out;
    for (const auto& path : paths) {
        std::vector<std::string> messages = mo_translations_(path);
        if (messages.empty()) continue;
        ++out.files;
        for (std::string& m : messages) out.messages.push_back(std::move(m));
    }
    return out;
}

// ICU's conversion between two sets through its UTF-16 pivot, with the
// pivot buffer of ucnv_convert's size; opened() is false where ICU does not
// know a set by the name given. A character without a code or bytes without
// a character stop the conversion (no substitution), so that a conversion
// ICU cannot make alike is seen.
class Icu {
  public:
    Icu(const char* to, const char* from) {
        UErrorCode err = U_ZERO_ERROR;
        to_ = ucnv_open(to, &err);
        from_ = ucnv_open(from, &err);
        ucnv_setFromUCallBack(to_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setToUCallBack(from_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        if (U_FAILURE(err)) close_();
    }
    ~Icu() { close_(); }
    Icu(const Icu&) = delete;
    Icu& operator=(const Icu&) = delete;

    bool opened() const { return to_ != nullptr && from_ != nullptr; }

    size_t convert(const uint8_t* in, size_t in_len, uint8_t* out, size_t room) {
        size_t written = 0;
        if (!try_convert(in, in_len, out, room, &written)) {
            std::fprintf(stderr, "charset_bench: ICU failed\n");
            std::exit(1);
        }
        return written;
    }

    // False where ICU stops (a character or bytes it has no conversion for).
    bool try_convert(const uint8_t* in, size_t in_len, uint8_t* out, size_t room, size_t* written) {
        ucnv_reset(to_);
        ucnv_reset(from_);
        UChar pivot[1024];
        UChar* pivot_source = pivot;
        UChar* pivot_target = pivot;
        const char* src = reinterpret_cast<const char*>(in);
        char* dst = reinterpret_cast<char*>(out);
        UErrorCode err = U_ZERO_ERROR;
        ucnv_convertEx(to_, from_, &dst, dst + room, &src, src + in_len, pivot, &pivot_source,
                       &pivot_target, pivot + 1024, true, true, &err);
        *written = static_cast<size_t>(dst - reinterpret_cast<char*>(out));
        return U_SUCCESS(err);
    }

  private:
    void close_() {
        if (to_ != nullptr) ucnv_close(to_);
        if (from_ != nullptr) ucnv_close(from_);
        to_ = from_ = nullptr;
    }

    UConverter* to_ = nullptr;
    UConverter* from_ = nullptr;
};

// One direction of a conversion by each baseline that knows the set.
struct Baselines {
    Iconv iconv;
    Icu icu;  // not opened where ICU has no such set
};

// The bytes that every baseline converts `in` into, alike and without
// stopping; false where one stops or two differ.
bool baselines_agree_(const Bytes& in, Baselines& b, Bytes* out) {
    out->assign(in.size() * 2 + 8, 0);
    Bytes theirs(out->size());
    size_t written = 0, their_len = 0;
    if (!b.iconv.try_convert(in.data(), in.size(), out->data(), out->size(), &written)) return false;
    out->resize(written);
    return !b.icu.opened() ||
           (b.icu.try_convert(in.data(), in.size(), theirs.data(), theirs.size(), &their_len) &&
            their_len == written && std::equal(out->begin(), out->end(), theirs.begin()));
}

// `cell`'s conversion of `in` from `src` into `dst`, whole and without a
// replacement, its length in `written`; false where it replaces or stops.
bool zrstr_try_convert_(zrstr_convert_fn cell, int32_t src, int32_t dst, const uint8_t* in, size_t in_len,
                        uint8_t* out, size_t room, size_t* written) {
    int32_t read = 0, wrote = 0;
    const int32_t flags =
        cell(src, in, static_cast<int32_t>(in_len), dst, out, static_cast<int32_t>(room), &read, &wrote);
    *written = static_cast<size_t>(wrote);
    return flags == 0 && read == static_cast<int32_t>(in_len);
}

// zrstr's conversion of `in` from `src` into `dst`, as zrstr_try_convert_.
bool zrstr_converts_(const Bytes& in, int32_t src, int32_t dst, Bytes* out) {
    out->assign(in.size() * 2 + 8, 0);
    size_t written = 0;
    const bool whole = zrstr_try_convert_(zrstr_charsets[src].convert_to[dst], src, dst, in.data(), in.size(),
                                          out->data(), out->size(), &written);
    out->resize(written);
    return whole;
}

// The characters of a UTF-8 message that zrstr converts into `cs` or back
// otherwise than the baselines do, each on its own.
std::set<uint32_t> differing_characters_(const std::string& message, int32_t cs, Baselines& to) {
    std::set<uint32_t> differ;
    for (size_t at = 0; at < message.size();) {
        size_t end = at + 1;
        while (end < message.size() && (static_cast<uint8_t>(message[end]) & 0xC0) == 0x80) ++end;
        const Bytes one(message.begin() + static_cast<ptrdiff_t>(at), message.begin() + static_cast<ptrdiff_t>(end));
        Bytes ours, theirs, back;
        if (baselines_agree_(one, to, &theirs) &&
            (!zrstr_converts_(one, ZRSTR_CS_UTF8, cs, &ours) || ours != theirs ||
             !zrstr_converts_(theirs, cs, ZRSTR_CS_UTF8, &back) || back != one)) {
            uint32_t cp = one[0] & (0xFF >> (one.size() + (one.size() > 1 ? 1 : 0)));
            for (size_t i = 1; i < one.size(); ++i) cp = cp << 6 | (one[i] & 0x3F);
            differ.insert(cp);
        }
        at = end;
    }
    return differ;
}

// The messages the baselines convert into the set `cs` alike and back: the
// corpus on which they agree, and on which zrstr must write the same bytes
// both ways. `kept` gets those zrstr converts alike too; `differ` the
// characters it converts otherwise (the set's own mapping of them, which the
// unit tests' sweeps list), in the messages it leaves out.
struct AgreedCorpus {
    std::vector<const std::string*> kept;
    size_t agreed = 0;  // messages the baselines agree on
    std::set<uint32_t> differ;
};

AgreedCorpus agreed_corpus_(const std::vector<std::string>& messages, int32_t cs, Baselines& to, Baselines& from) {
    AgreedCorpus corpus;
    for (const std::string& message : messages) {
        const Bytes utf8(message.begin(), message.end());
        Bytes encoded, decoded, ours, back;
        if (!baselines_agree_(utf8, to, &encoded) || !baselines_agree_(encoded, from, &decoded) ||
            decoded != utf8)
            continue;
        ++corpus.agreed;
        if (zrstr_converts_(utf8, ZRSTR_CS_UTF8, cs, &ours) && ours == encoded &&
            zrstr_converts_(encoded, cs, ZRSTR_CS_UTF8, &back) && back == utf8) {
            corpus.kept.push_back(&message);
            continue;
        }
        const std::set<uint32_t> differ = differing_characters_(message, cs, to);
        if (differ.empty()) {  // alike character by character, not as a whole: a fault
            std::fprintf(stderr, "charset_bench: zrstr converts \"%s\" otherwise than iconv and ICU (set %s)\n",
                         message.c_str(), zrstr_charsets[cs].name);
            std::exit(1);
        }
        corpus.differ.insert(differ.begin(), differ.end());
    }
    return corpus;
}

// A multi-byte set, the language of its real text and the generated text
// that stands in for it where the language has no catalogue.
struct RealSet {
    const char* name;
    int32_t cs;
    const char* iconv_name;
    const char* icu_name;  // nullptr where ICU has no such set
    const char* lang;
    const Bytes& (*generated)();
};

// About 10 MB of the set's language in UTF-8: the messages iconv and ICU
// convert alike (zrstr checked to convert them alike too), each ended by a
// newline, over and over. Prints where it came from.
const Bytes& real_text_(const RealSet& set) {
    static std::map<std::string, Bytes> texts;
    Bytes& text = texts[set.name];
    if (!text.empty()) return text;
    Catalogues cat = catalogues_(set.lang);
    const bool real = !cat.messages.empty();
    if (!real) {  // the generated text's words stand in for messages
        const Bytes& g = set.generated();
        for (size_t at = 0; at < g.size();) {
            const size_t end = std::find(g.begin() + static_cast<ptrdiff_t>(at), g.end(), ' ') - g.begin();
            cat.messages.emplace_back(g.begin() + static_cast<ptrdiff_t>(at), g.begin() + static_cast<ptrdiff_t>(end));
            at = end + 1;
        }
    }
    const char* icu_name = set.icu_name != nullptr ? set.icu_name : "no such set";
    Baselines to{{set.iconv_name, "UTF-8"}, {icu_name, "UTF-8"}};
    Baselines from{{"UTF-8", set.iconv_name}, {"UTF-8", icu_name}};
    size_t all = 0;
    for (const std::string& m : cat.messages) all += m.size() + 1;
    const AgreedCorpus corpus = agreed_corpus_(cat.messages, set.cs, to, from);
    Bytes kept;
    for (const std::string* m : corpus.kept) {
        kept.insert(kept.end(), m->begin(), m->end());
        kept.push_back(real ? '\n' : ' ');
    }
    if (kept.empty()) {
        std::fprintf(stderr, "charset_bench: no %s text that iconv%s and zrstr convert alike\n", set.name,
                     to.icu.opened() ? ", ICU" : "");
        std::exit(1);
    }
    if (real)
        std::printf("(%s: %d %s catalogues, %.2f MB of messages; %s on %zu of %zu, zrstr on %zu of "
                    "those, %.0f%% of the bytes)\n",
                    set.name, cat.files, set.lang, static_cast<double>(all) / 1e6,
                    to.icu.opened() ? "iconv and ICU agree" : "iconv converts both ways",
                    corpus.agreed, cat.messages.size(), corpus.kept.size(),
                    100.0 * static_cast<double>(kept.size()) / static_cast<double>(all));
    else
        std::printf("(%s: no %s catalogues installed: generated text instead)\n", set.name, set.lang);
    if (!corpus.differ.empty()) {
        std::printf("(%s: zrstr's own mapping of", set.name);
        for (const uint32_t cp : corpus.differ) std::printf(" U+%04X", cp);
        std::printf(" differs from theirs; messages holding them left out)\n");
    }
    text.reserve(kTextBytes + kept.size());
    while (text.size() < kTextBytes) text.insert(text.end(), kept.begin(), kept.end());
    return text;
}


size_t zrstr_convert_(zrstr_convert_fn cell, int32_t src, int32_t dst, const uint8_t* in,
                      size_t in_len, uint8_t* out, size_t room) {
    size_t written = 0;
    if (!zrstr_try_convert_(cell, src, dst, in, in_len, out, room, &written)) {
        std::fprintf(stderr, "charset_bench: zrstr conversion stopped or replaced a character\n");
        std::exit(1);
    }
    return written;
}

// Converts every string with one call of convert(in, in_len, out, room);
// returns the bytes written, one string after the other.
template <class Convert>
size_t convert_strings_(const Strings& in, Bytes& out, Convert convert) {
    size_t at = 0;
    size_t written = 0;
    for (const size_t len : in.lens) {
        written += convert(in.bytes.data() + at, len, out.data() + written, out.size() - written);
        at += len;
    }
    return written;
}

struct Conversion {
    const char* name;
    int32_t src;
    int32_t dst;
    const char* iconv_to;
    const char* iconv_from;
    const Bytes& utf8;  // the text in UTF-8: what throughput counts
    bool from_utf8;     // else the text is converted into the set first and back
    bool short_calls = false;  // strings of 8 to 64 bytes, else the whole text in one call
    zrstr_convert_fn before = nullptr;  // the cell this one replaced: a third baseline
    const char* icu_to = nullptr;       // ICU's names of the sets, where not iconv's
    const char* icu_from = nullptr;
};

// Whether ICU converts every string of the input without stopping.
bool icu_converts_all_(Icu& icu, const Strings& in, size_t room) {
    Bytes out(room);
    size_t at = 0;
    for (const size_t len : in.lens) {
        size_t written = 0;
        if (!icu.try_convert(in.bytes.data() + at, len, out.data(), out.size(), &written)) return false;
        at += len;
    }
    return true;
}

// The conversion's input: the UTF-8 text, or each of its strings converted
// into the source set on its own.
Strings input_(const Conversion& c) {
    Strings utf8 = c.short_calls ? short_strings_(c.utf8) : Strings{c.utf8, {c.utf8.size()}};
    if (c.from_utf8)
        return utf8;
    Strings in{Bytes(c.utf8.size() * 2), {}};
    Iconv into(c.iconv_from, "UTF-8");
    size_t at = 0;
    size_t written = 0;
    for (const size_t len : utf8.lens) {
        const size_t n = into.convert(utf8.bytes.data() + at, len, in.bytes.data() + written,
                                      in.bytes.size() - written);
        in.lens.push_back(n);
        at += len;
        written += n;
    }
    in.bytes.resize(written);
    return in;
}

// Times of the variants, each converting all strings once a pass; variant 0
// is zrstr, the others its baselines.
struct Timings {
    std::vector<std::vector<double>> seconds;
    void print(const char* name, size_t utf8_bytes, const std::vector<const char*>& names) const {
        const double mb = static_cast<double>(utf8_bytes) / 1e6;
        std::printf("%-28s", name);
        for (size_t v = 0; v < seconds.size(); ++v) {
            std::vector<double> rate, ratio;
            for (size_t pass = 0; pass < seconds[v].size(); ++pass) {
                rate.push_back(mb / seconds[v][pass]);
                ratio.push_back(seconds[v][pass] / seconds[0][pass]);
            }
            std::printf(" %s %7.1f MB/s", names[v], zr_bench::median(rate));
            if (v > 0)
                std::printf(" (ratio %.2f, %.2f-%.2f)", zr_bench::median(ratio),
                            *std::min_element(ratio.begin(), ratio.end()),
                            *std::max_element(ratio.begin(), ratio.end()));
        }
        std::printf("\n");
    }
};

void run_(const Conversion& c) {
    const Strings input = input_(c);
    Iconv cd(c.iconv_to, c.iconv_from);
    const auto ours = [&](const uint8_t* in, size_t len, uint8_t* out, size_t room) {
        return zrstr_convert_(zrstr_charsets[c.src].convert_to[c.dst], c.src, c.dst, in, len,
                              out, room);
    };
    const auto theirs = [&](const uint8_t* in, size_t len, uint8_t* out, size_t room) {
        return cd.convert(in, len, out, room);
    };
    using Variant = std::function<size_t(const Strings&, Bytes&)>;
    std::vector<Variant> variants = {
        [&](const Strings& in, Bytes& out) { return convert_strings_(in, out, ours); },
        [&](const Strings& in, Bytes& out) { return convert_strings_(in, out, theirs); },
    };
    std::vector<const char*> names = {"zrstr", "iconv"};
    Icu icu(c.icu_to != nullptr ? c.icu_to : c.iconv_to, c.icu_from != nullptr ? c.icu_from : c.iconv_from);
    const auto icu_convert = [&](const uint8_t* in, size_t len, uint8_t* out, size_t room) {
        return icu.convert(in, len, out, room);
    };
    if (icu.opened() && !icu_converts_all_(icu, input, input.bytes.size() * 4 + 16))
        std::printf("(%s: ICU has no conversion for some of the text, left out)\n", c.name);
    else if (icu.opened()) {
        variants.push_back(
            [&](const Strings& in, Bytes& out) { return convert_strings_(in, out, icu_convert); });
        names.push_back("ICU");
    }
    const auto before = [&](const uint8_t* in, size_t len, uint8_t* out, size_t room) {
        return zrstr_convert_(c.before, c.src, c.dst, in, len, out, room);
    };
    if (c.before != nullptr) {
        variants.push_back(
            [&](const Strings& in, Bytes& out) { return convert_strings_(in, out, before); });
        names.push_back("before");
    }

    const size_t room = input.bytes.size() * 4 + 16;
    std::vector<Bytes> outs(variants.size(), Bytes(room));
    Bytes expected;
    for (size_t v = 0; v < variants.size();) {
        Bytes out(room);
        out.resize(variants[v](input, out));
        if (v == 0) {
            expected = out;
        } else if (out != expected) {
            if (std::strcmp(names[v], "ICU") != 0) {
                std::fprintf(stderr, "charset_bench: zrstr and %s differ (%s)\n", names[v], c.name);
                std::exit(1);
            }
            std::printf("(%s: ICU converts differently, left out)\n", c.name);
            variants.erase(variants.begin() + static_cast<ptrdiff_t>(v));
            names.erase(names.begin() + static_cast<ptrdiff_t>(v));
            continue;
        }
        ++v;
    }

    Timings t{std::vector<std::vector<double>>(variants.size())};
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t turn = 0; turn < variants.size(); ++turn) {
            const size_t v = (turn + static_cast<size_t>(pass)) % variants.size();
            const double start = zr_bench::thread_cpu_seconds();
            variants[v](input, outs[v]);
            t.seconds[v].push_back(zr_bench::thread_cpu_seconds() - start);
        }
    }
    t.print(c.name, c.utf8.size(), names);
}

}  // namespace

int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    const Conversion conversions[] = {
        {"UTF-8 to UTF-16", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, "UTF-16BE", "UTF-8", mixed_text_(),
         true, false, zrstr_convert_via_ucs4},
        {"UTF-16 to UTF-8", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, "UTF-8", "UTF-16BE", mixed_text_(),
         false, false, zrstr_convert_via_ucs4},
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
        if (std::strstr(c.name, only) != nullptr) run_(c);

    const Conversion ascii_and_short[] = {
        {"mostly ASCII UTF-8 to UTF-16", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, "UTF-16BE", "UTF-8",
         mostly_ascii_text_(), true, false, zrstr_convert_via_ucs4},
        {"mostly ASCII UTF-16 to UTF-8", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, "UTF-8", "UTF-16BE",
         mostly_ascii_text_(), false, false, zrstr_convert_via_ucs4},
        {"mostly ASCII UTF-8 to CP1252", ZRSTR_CS_UTF8, ZRSTR_CS_WE8MSWIN1252, "CP1252", "UTF-8",
         western_ascii_text_(), true},
        {"mostly ASCII CP1252 to UTF-8", ZRSTR_CS_WE8MSWIN1252, ZRSTR_CS_UTF8, "UTF-8", "CP1252",
         western_ascii_text_(), false},
        {"short UTF-8 to UTF-16", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, "UTF-16BE", "UTF-8",
         mixed_text_(), true, true, zrstr_convert_via_ucs4},
        {"short UTF-16 to UTF-8", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, "UTF-8", "UTF-16BE",
         mixed_text_(), false, true, zrstr_convert_via_ucs4},
        {"short ASCII UTF-8 to UTF-16", ZRSTR_CS_UTF8, ZRSTR_CS_UTF16, "UTF-16BE", "UTF-8",
         mostly_ascii_text_(), true, true, zrstr_convert_via_ucs4},
        {"short ASCII UTF-16 to UTF-8", ZRSTR_CS_UTF16, ZRSTR_CS_UTF8, "UTF-8", "UTF-16BE",
         mostly_ascii_text_(), false, true, zrstr_convert_via_ucs4},
    };
    const RealSet real_sets[] = {
        {"MSWIN949", ZRSTR_CS_MSWIN949, "CP949", "windows-949-2000", "ko", korean_text_},
        {"EUCKR", ZRSTR_CS_EUCKR, "EUC-KR", "EUC-KR", "ko", korean_text_},
        {"ZHT16BIG5", ZRSTR_CS_ZHT16BIG5, "BIG5", "Big5", "zh_TW", big5_text_},
        {"ZHT16MSWIN950", ZRSTR_CS_ZHT16MSWIN950, "CP950", "windows-950-2000", "zh_TW", big5_text_},
        {"GBK", ZRSTR_CS_GBK, "GBK", "GBK", "zh_CN", gbk_text_},
        {"JA16SJIS", ZRSTR_CS_JA16SJIS, "WINDOWS-31J", "windows-31j", "ja", japanese_text_},
        {"SJIS", ZRSTR_CS_SJIS, "SHIFT_JISX0213", nullptr, "ja", japanese_text_},
        {"JA16EUC", ZRSTR_CS_JA16EUC, "EUC-JP", "EUC-JP", "ja", japanese_text_},
    };
    std::printf("real text: translated messages of the installed catalogues, about 10 MB a set\n");
    for (const RealSet& set : real_sets) {
        const std::string to = std::string("real UTF-8 to ") + set.name;
        const std::string from = std::string("real ") + set.name + " to UTF-8";
        if (std::strstr(to.c_str(), only) != nullptr)
            run_({to.c_str(), ZRSTR_CS_UTF8, set.cs, set.iconv_name, "UTF-8", real_text_(set), true,
                  false, nullptr, set.icu_name, "UTF-8"});
        if (std::strstr(from.c_str(), only) != nullptr)
            run_({from.c_str(), set.cs, ZRSTR_CS_UTF8, "UTF-8", set.iconv_name, real_text_(set), false,
                  false, nullptr, "UTF-8", set.icu_name});
    }

    std::printf("mostly ASCII text; short strings of 8 to 64 bytes of UTF-8, one call each\n");
    for (const Conversion& c : ascii_and_short)
        if (std::strstr(c.name, only) != nullptr) run_(c);
    return 0;
}
