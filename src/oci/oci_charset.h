/*
 * Oracle character-set ids and their conversions through glibc iconv.
 *
 * An environment names its client character set by Oracle id (846 CP949,
 * 871 UTF8, 873 AL32UTF8, 2000 AL16UTF16 big-endian, 1000 OCI's UTF-16 in host
 * order, and the other ids of the gateway's character-set table). The server
 * side is always UTF-8: the layer connects with client_encoding UTF8.
 * Converters are made on first use and kept by their owner (one per
 * direction and id pair); a converter is used by one thread at a time.
 */
#pragma once

#include <iconv.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "oci/oci.h"

namespace oci {

// The database side of every conversion: Oracle's AL32UTF8.
inline constexpr ub2 kServerCharsetId = 873;

struct CharsetInfo {
    ub2 id;
    const char* iconv_name;
    ub1 max_bytes;   // bytes of the widest character
    // Every byte below 0x80 is that ASCII character, both ways, so ASCII
    // text needs no conversion (false for UTF-16 and for TCVN, whose C0
    // positions hold letters).
    bool ascii_compatible;
};

// The row of a character-set id, or nullptr when the layer does not know it.
const CharsetInfo* charset_find(ub2 id);

// True when text in `id` is UTF-8 and needs no conversion to or from the server.
inline bool charset_is_utf8(ub2 id) { return id == 871 || id == 873; }
// True for the two UTF-16 ids: 1000 in the host's byte order, 2000 big-endian.
// Their code units, terminators included, are two bytes.
inline bool charset_is_utf16(ub2 id) { return id == 1000 || id == 2000; }
// True when `id` is a known set whose ASCII bytes are ASCII (see CharsetInfo).
bool charset_is_ascii_compatible(ub2 id);
// True when every byte of `text` is below 0x80.
bool is_ascii(std::string_view text);

// Bytes of one code unit of text in `id`: what a cut or a terminator keeps whole.
inline size_t charset_unit(ub2 id) { return charset_is_utf16(id) ? 2 : 1; }
// The blank (U+0020) in the encoding and byte order of `id`.
std::string_view charset_blank(ub2 id);

// Converters between character sets, kept for reuse. Not thread-safe.
class CharsetConverters {
public:
    CharsetConverters() = default;
    ~CharsetConverters();
    CharsetConverters(const CharsetConverters&) = delete;
    CharsetConverters& operator=(const CharsetConverters&) = delete;

    // Appends `in` converted from `from` to `to` to `out`. Characters the
    // target cannot hold become '?' (U+003F in the target's encoding); bytes
    // that are not valid in `from` are replaced the same way. False when
    // either id is unknown. ASCII text between ASCII-compatible sets is copied.
    bool convert(ub2 from, ub2 to, std::string_view in, std::string& out);
    // The same through iconv whatever the text: what the copy must equal.
    bool convert_through_iconv(ub2 from, ub2 to, std::string_view in, std::string& out);
    // As convert, for text that comes in pieces: a character cut by the end
    // of `in` is left for the next piece, not replaced; `taken` gets the
    // bytes of `in` converted. The last piece goes through convert.
    bool convert_piece(ub2 from, ub2 to, std::string_view in, std::string& out, size_t& taken);

private:
    iconv_t get_(ub2 from, ub2 to);
    bool iconv_(ub2 from, ub2 to, std::string_view in, std::string& out, size_t* taken);
    std::map<std::pair<ub2, ub2>, iconv_t> cache_;
};

}  // namespace oci
