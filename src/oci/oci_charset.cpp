/*
 * Character-set ids to iconv names, and the conversion loop.
 *
 * The table holds the Oracle ids of the gateway's character-set rows; iconv
 * (not zrgw's own character-set library) converts, so end-to-end tests
 * cross-check one against the other. A conversion never fails on data: an
 * unconvertible or invalid input sequence is replaced and skipped, the way
 * an Oracle client substitutes its replacement character.
 */
#include "oci_charset.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace oci {

namespace {

constexpr bool kLittleEndian_ = std::endian::native == std::endian::little;
// OCI's UTF-16 id 1000 is in the host's byte order.
constexpr const char* kUtf16Host_ = kLittleEndian_ ? "UTF-16LE" : "UTF-16BE";

constexpr CharsetInfo kCharsets_[] = {
    {1, "ASCII", 1, true},           {31, "ISO-8859-1", 1, true},     {32, "ISO-8859-2", 1, true},
    {35, "ISO-8859-5", 1, true},     {36, "ISO-8859-6", 1, true},     {37, "ISO-8859-7", 1, true},
    {39, "ISO-8859-9", 1, true},     {41, "TIS-620", 1, true},        {44, "TCVN", 1, false},
    {46, "ISO-8859-15", 1, true},    {152, "CP866", 1, true},         {171, "CP1251", 1, true},
    {174, "CP1253", 1, true},        {178, "CP1252", 1, true},        {196, "KOI8-R", 1, true},
    {560, "CP1256", 1, true},        {830, "EUC-JP", 3, true},        {832, "CP932", 2, true},
    {837, "EUC-JP", 3, true},        {838, "CP932", 2, true},         {840, "EUC-KR", 2, true},
    {846, "CP949", 2, true},         {852, "CP936", 2, true},         {865, "BIG5", 2, true},
    {867, "CP950", 2, true},         {868, "BIG5-HKSCS", 2, true},    {871, "UTF-8", 3, true},
    {873, "UTF-8", 4, true},         {1000, kUtf16Host_, 2, false},   {2000, "UTF-16BE", 2, false},
};

}  // namespace

const CharsetInfo* charset_find(ub2 id) {
    for (const CharsetInfo& row : kCharsets_)
        if (row.id == id) return &row;
    return nullptr;
}

bool charset_is_ascii_compatible(ub2 id) {
    const CharsetInfo* row = charset_find(id);
    return row != nullptr && row->ascii_compatible;
}

bool is_ascii(std::string_view text) {
    // Eight bytes at a time: fetched values are mostly short ASCII text.
    const char* p = text.data();
    size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; left > 0; ++p, --left)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

std::string_view charset_blank(ub2 id) {
    if (id == 1000 && kLittleEndian_) return std::string_view("\x20\0", 2);
    if (charset_is_utf16(id)) return std::string_view("\0\x20", 2);
    return " ";   // every other set of the table is ASCII-compatible
}

CharsetConverters::~CharsetConverters() {
    for (auto& entry : cache_) iconv_close(entry.second);
}

iconv_t CharsetConverters::get_(ub2 from, ub2 to) {
    auto found = cache_.find({from, to});
    if (found != cache_.end()) return found->second;
    const CharsetInfo* src = charset_find(from);
    const CharsetInfo* dst = charset_find(to);
    if (src == nullptr || dst == nullptr) return reinterpret_cast<iconv_t>(-1);
    iconv_t cd = iconv_open(dst->iconv_name, src->iconv_name);
    if (cd != reinterpret_cast<iconv_t>(-1)) cache_.emplace(std::make_pair(from, to), cd);
    return cd;
}

namespace {

// Whether `in` reads the same in `to` as in `from`: its bytes are copied.
bool copies_(ub2 from, ub2 to, std::string_view in) {
    return from == to || (charset_is_utf8(from) && charset_is_utf8(to)) ||
           (charset_is_ascii_compatible(from) && charset_is_ascii_compatible(to) && is_ascii(in));
}

}  // namespace

bool CharsetConverters::convert(ub2 from, ub2 to, std::string_view in, std::string& out) {
    if (copies_(from, to, in)) {
        out.append(in);
        return true;
    }
    return convert_through_iconv(from, to, in, out);
}

bool CharsetConverters::convert_through_iconv(ub2 from, ub2 to, std::string_view in, std::string& out) {
    return iconv_(from, to, in, out, nullptr);
}

bool CharsetConverters::convert_piece(ub2 from, ub2 to, std::string_view in, std::string& out, size_t& taken) {
    taken = in.size();
    // Copied text is cut nowhere the next piece does not mend: its bytes
    // follow on.
    if (copies_(from, to, in)) {
        out.append(in);
        return true;
    }
    return iconv_(from, to, in, out, &taken);
}

// The conversion loop; with `taken`, a character cut by the end of the
// input stops it (its bytes not taken) instead of being replaced.
bool CharsetConverters::iconv_(ub2 from, ub2 to, std::string_view in, std::string& out, size_t* taken) {
    iconv_t cd = get_(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    // The replacement is '?' in every target, in the target's encoding: one
    // character for a character the target lacks and for bytes that are no
    // character of the source alike, as the gateway's own conversions have.
    const std::string_view replacement = (to == 1000 && kLittleEndian_) ? std::string_view("?\0", 2)
                                         : charset_is_utf16(to)          ? std::string_view("\0?", 2)
                                                                         : std::string_view("?", 1);

    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buffer[4096];
    while (src_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer, sizeof buffer - dst_left);
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EINVAL && taken != nullptr) break;
        // EILSEQ: a character the target lacks or an invalid source byte;
        // EINVAL: a character cut by the end of the input. Skip one unit.
        size_t unit = charset_is_utf16(from) ? 2 : 1;
        if (charset_is_utf8(from))
            while (unit < src_left && (static_cast<unsigned char>(src[unit]) & 0xC0) == 0x80) ++unit;
        if (unit > src_left) unit = src_left;
        src += unit;
        src_left -= unit;
        out.append(replacement);
    }
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, sizeof buffer - dst_left);
    if (taken != nullptr) *taken = in.size() - src_left;
    return true;
}

}  // namespace oci
