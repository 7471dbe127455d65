// Fuzz target for the character-set cells between the rows that are built
// (ASCII, EUCKR, MSWIN949, UTF8, UTF16, ISO2022-KR, the single-byte rows
// CP1252, TIS-620 and US8ICL, GBK and the Big5 rows, and the Japanese rows)
// and the string operations of the double-byte rows, of TIS-620, whose 0x0E
// units take two bytes, and of EUC-JP, whose characters take up to three. An
// input is: source row, target row, two bytes of
// output size, then the text. The text and the output are blocks of exactly
// their size, so a sanitizer sees any access past them.
//
// Every conversion must stay inside its lengths, report only its two flags,
// read everything unless it says it stopped, and write a prefix of what the
// same conversion writes into a large output (an ISO-2022-KR writer ends each
// output in ASCII, so for that target only the lengths are checked). The
// direct cells between UTF8 and UTF16 must give exactly what the generic
// conversion through UCS-4 gives. A violation traps.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zrstr/zrstr_charset.h"

namespace {

constexpr int32_t kRows[] = {ZRSTR_CS_ASCII,        ZRSTR_CS_EUCKR,        ZRSTR_CS_MSWIN949,
                             ZRSTR_CS_UTF8,         ZRSTR_CS_UTF16,        ZRSTR_CS_ISO2022KR,
                             ZRSTR_CS_WE8MSWIN1252, ZRSTR_CS_TH8TISASCII, ZRSTR_CS_US8ICL,
                             ZRSTR_CS_GBK,          ZRSTR_CS_ZHT16HKSCS,   ZRSTR_CS_ZHT16BIG5,
                             ZRSTR_CS_ZHT16MSWIN950,
                             ZRSTR_CS_SJIS,         ZRSTR_CS_JA16SJIS,     ZRSTR_CS_JA16SJISTILDE,
                             ZRSTR_CS_JA16EUC,      ZRSTR_CS_JA16EUCTILDE, ZRSTR_CS_SJISTILDE};
// Rows whose string operations are checked (US8ICL's raise, the stream's too).
constexpr int32_t kStringRows[] = {
    ZRSTR_CS_EUCKR,      ZRSTR_CS_MSWIN949,      ZRSTR_CS_TH8TISASCII,   ZRSTR_CS_GBK,
    ZRSTR_CS_ZHT16HKSCS, ZRSTR_CS_ZHT16BIG5,     ZRSTR_CS_ZHT16MSWIN950, ZRSTR_CS_SJIS,
    ZRSTR_CS_JA16SJIS,   ZRSTR_CS_JA16SJISTILDE, ZRSTR_CS_JA16EUC,       ZRSTR_CS_JA16EUCTILDE,
    ZRSTR_CS_SJISTILDE};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr size_t kHeader = 4;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

struct Output {
    std::vector<uint8_t> bytes;
    int32_t flags, read, written;
};

Output convert(int32_t src, int32_t dst, const uint8_t* text, int32_t len, int32_t size,
               zrstr_convert_fn cell) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[size > 0 ? size : 1]);
    int32_t read = -1, written = -1;
    const int32_t flags = cell(src, text, len, dst, out.get(), size, &read, &written);
    require((flags & ~(ZRSTR_CONV_PARTIAL | ZRSTR_CONV_REPLACED)) == 0);
    require(read >= 0 && read <= len && written >= 0 && written <= size);
    require(read == len || (flags & ZRSTR_CONV_PARTIAL));
    return {std::vector<uint8_t>(out.get(), out.get() + written), flags, read, written};
}

bool same(const Output& a, const Output& b) {
    return a.flags == b.flags && a.read == b.read && a.bytes == b.bytes;
}

// The string operations of a row whose characters take one or two bytes, or
// up to max_char_len.
void string_operations(const zrstr_charset_t& row, const uint8_t* text, int32_t len, uint8_t seed) {
    require(row.count_char(text, len) <= len);
    int32_t start = 0, end = 0, count = 0;
    row.locate_char(text, len, seed % 8, &start, &end, &count);
    require(end < len && start <= end && count <= seed % 8);
    if (len > 0) {
        const int32_t offset = seed % len;
        const int32_t lead = row.get_char_leading_byte(text, offset);
        require(lead <= offset && offset - lead < (row.max_char_len > 2 ? row.max_char_len : 2));
        row.isspace(text, offset);
    }
    int32_t byte_pos = 0, disp_len = 0;
    uint8_t cut = 0;
    row.get_byte_pos_with_disp_size(text, len, seed % 16, &byte_pos, &disp_len, &cut);
    require(byte_pos >= 0 && byte_pos <= len);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(len) + 1]);
    if (len > 0) std::memcpy(copy.get(), text, static_cast<size_t>(len));
    require(row.convert_case(1 + seed % 4, copy.get(), len) <= len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader || size - kHeader > 1 << 20) return 0;
    const int32_t src = kRows[data[0] % kRowCount];
    const int32_t dst = kRows[data[1] % kRowCount];
    const int32_t out_size = (data[2] << 8 | data[3]) % 4096;
    const auto len = static_cast<int32_t>(size - kHeader);
    std::unique_ptr<uint8_t[]> text(new uint8_t[len > 0 ? len : 1]);
    std::memcpy(text.get(), data + kHeader, static_cast<size_t>(len));

    const zrstr_convert_fn cell = zrstr_charsets[src].convert_to[dst];
    const Output whole = convert(src, dst, text.get(), len, 8 * len + 16, cell);
    const Output piece = convert(src, dst, text.get(), len, out_size, cell);
    require(piece.read <= whole.read);
    if (dst != ZRSTR_CS_ISO2022KR)
        require(std::equal(piece.bytes.begin(), piece.bytes.end(), whole.bytes.begin()));
    const bool utf_cell = (src == ZRSTR_CS_UTF8 && dst == ZRSTR_CS_UTF16) ||
                          (src == ZRSTR_CS_UTF16 && dst == ZRSTR_CS_UTF8);
    if (utf_cell) {
        require(same(whole, convert(src, dst, text.get(), len, 8 * len + 16, zrstr_convert_via_ucs4)));
        require(same(piece, convert(src, dst, text.get(), len, out_size, zrstr_convert_via_ucs4)));
    }
    for (const int32_t row : kStringRows)
        if (src == row) string_operations(zrstr_charsets[src], text.get(), len, data[2]);
    return 0;
}
