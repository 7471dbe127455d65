/*
 * The ASCII row: one byte per character.
 *
 * Decoders widen each byte to a unit without any check (0x80-0xFF become
 * U+0080-U+00FF); from_ucs2 narrows units up to 0xFF back, from_ucs4 only
 * values below 0x80, so the row is 8-bit transparent through UCS-2 only. Every
 * loop writes whole units and stops before one that does not fit, reporting
 * exactly what it read and wrote.
 *
 * The string operations never look past the lengths they are given; the
 * classification of bytes is ASCII's own, not the process locale's.
 */
#include "zrstr/zrstr_ascii.h"

#include <cstring>

#include "common/sys/zr_assert.h"
#include "tables/zrstr_sbcs_tables.h"
#include "zrstr_case.h"
#include "zrstr_units.h"
#include "zrstr_width.h"

using namespace zrstr_internal;

namespace {

// The US8ICL "?", which its encode table (shared with cell 31) holds for the
// bytes it lacks.
constexpr uint8_t kUs8iclQuestionMark = 0x6F;

// Widens each byte into a unit of UnitBytes.
template <int UnitBytes>
int32_t widen_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
               int32_t* read_len, int32_t* write_len, bool big_endian) {
    int32_t read = 0;
    int32_t written = 0;
    // Testing the room left, not just for a full buffer, keeps a unit from being split: with
    // UnitBytes 2 and out_len 5, two units go out and the loop ends at written 4, leaving the
    // fifth byte untouched. A zero or negative length on either side means no pass at all.
    while (read < str_len && out_len - written >= UnitBytes) {
        store_unit<UnitBytes>(out + written, str[read], big_endian);
        ++read;
        written += UnitBytes;
    }
    return finish(0, read, str_len, written, read_len, write_len);
}

// Narrows each whole unit of UnitBytes to one byte; values above `highest`
// become "?".
template <int UnitBytes>
int32_t narrow_(const uint8_t* in, int32_t in_len, uint8_t* str, int32_t str_len,
                int32_t* read_len, int32_t* write_len, bool big_endian, uint32_t highest) {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    // A unit cut short by the end of the input stays unread: with in_len 5 and UnitBytes 2, read
    // stops at 4.
    while (in_len - read >= UnitBytes && written < str_len) {
        const uint32_t unit = load_unit<UnitBytes>(in + read, big_endian);
        // The test comes before the cast, which would keep only the low byte: U+0141 would
        // otherwise turn into 0x41, an "A". A replaced unit still takes exactly one output byte,
        // so written always equals read / UnitBytes.
        if (unit > highest) {
            str[written] = kReplacement;
            flags |= ZRSTR_CONV_REPLACED;
        } else {
            str[written] = static_cast<uint8_t>(unit);
        }
        read += UnitBytes;
        ++written;
    }
    return finish(flags, read, in_len, written, read_len, write_len);
}

}  // namespace

extern "C" int32_t zrstr_ascii_to_us8icl(int32_t, const uint8_t* str, int32_t str_len, int32_t,
                                         uint8_t* buf, int32_t buf_len, int32_t* read_len,
                                         int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(write_len != NULL);
    int32_t flags = 0;
    int32_t i = 0;
    // One byte in gives one byte out, so i is both the read and the write count and goes to finish
    // twice. With str_len 10 and buf_len 4 it ends at 4.
    for (; i < str_len && i < buf_len; ++i) {
        // The index is an unsigned byte and is not range-checked here, so the table has to cover
        // all 256 values.
        buf[i] = kUs8iclEncode[str[i]];
        // The flag is derived from the encoded byte, not from the source: whichever source byte
        // the table maps to 0x6F raises it.
        if (buf[i] == kUs8iclQuestionMark) flags |= ZRSTR_CONV_REPLACED;
    }
    return finish(flags, i, str_len, i, read_len, write_len);
}

// Counts up to the first NUL or to byte_cnt, whichever comes first: the bytes "ab", NUL, "c" with
// byte_cnt 4 give 2.
extern "C" int32_t zrstr_ascii_count_char(const uint8_t* str, int32_t byte_cnt) {
    ZR_ASSERT(str != NULL);
    // Must precede memchr, since a negative count cast to size_t would become a huge search
    // length.
    if (byte_cnt <= 0) return 0;
    const void* nul = std::memchr(str, 0, static_cast<size_t>(byte_cnt));
    return nul == nullptr ? byte_cnt : static_cast<int32_t>(static_cast<const uint8_t*>(nul) - str);
}

// The text itself is not read, so unlike zrstr_ascii_count_char a NUL within the range does not
// shorten the result.
extern "C" int32_t zrstr_ascii_count_byte(const uint8_t* str, int32_t char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(char_cnt >= 0);
    return char_cnt;
}

// Each byte is a whole character, hence both its first and its last byte; the offset cannot be
// checked against the end because no length is passed.
extern "C" bool zrstr_ascii_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return true;
}

extern "C" int32_t zrstr_ascii_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return byte_offset;
}

extern "C" bool zrstr_ascii_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return true;
}

// The unnamed direction argument has no effect: any offset is already an ending byte, so there is
// nothing to search for.
extern "C" int32_t zrstr_ascii_get_char_ending_byte(const uint8_t* str, int32_t byte_offset,
                                                    uint8_t) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return byte_offset;
}

// char_pos counts from 1 while the positions returned count from 0, and one past the end falls
// back to the last character. With str_len 5, char_pos 3 gives positions 2 and count 3; char_pos 9
// gives positions 4 and count 5.
extern "C" void zrstr_ascii_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                                        int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(start_pos != NULL);
    ZR_ASSERT(end_pos != NULL);
    int32_t n = str_len < char_pos ? str_len : char_pos;
    // A zero or negative length or position ends up as positions -1 with count 0, the sign that no
    // character was found.
    if (n < 0) n = 0;
    *start_pos = *end_pos = n - 1;
    // Only the count is optional; both positions are asserted above.
    if (char_cnt != nullptr) *char_cnt = n;
}

extern "C" int32_t zrstr_ascii_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                       int32_t ucs2_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return widen_<2>(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian != 0);
}

// The bound 0xFF makes this the inverse of zrstr_ascii_to_ucs2: byte 0xE9 widens to U+00E9 and
// comes back as 0xE9, whereas zrstr_ascii_from_ucs4 turns the same value into "?".
extern "C" int32_t zrstr_ascii_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs2 != NULL);
    ZR_ASSERT(write_len != NULL);
    return narrow_<2>(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian != 0, 0xFF);
}

extern "C" int32_t zrstr_ascii_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                       int32_t ucs4_len, int32_t* read_len, int32_t* write_len,
                                       uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    return widen_<4>(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian != 0);
}

extern "C" int32_t zrstr_ascii_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                         int32_t str_len, int32_t* read_len, int32_t* write_len,
                                         uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(ucs4 != NULL);
    ZR_ASSERT(write_len != NULL);
    // The whole value is tested: a value above U+FFFF is no ASCII character
    // whatever its low bits.
    return narrow_<4>(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian != 0, 0x7F);
}

extern "C" int32_t zrstr_ascii_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                          int32_t buf_len, int32_t unit_size, int32_t* read_len,
                                          int32_t* write_len) {
    return by_unit_size(zrstr_ascii_to_ucs2, zrstr_ascii_to_ucs4, str, str_len, buf, buf_len,
                        unit_size, read_len, write_len);
}

// Here buf is the source and str the destination, so the two pairs of arguments swap places
// compared with zrstr_ascii_to_unicode.
extern "C" int32_t zrstr_ascii_from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str,
                                            int32_t str_len, int32_t unit_size,
                                            int32_t* read_len, int32_t* write_len) {
    return by_unit_size(zrstr_ascii_from_ucs2, zrstr_ascii_from_ucs4, buf, buf_len, str, str_len,
                        unit_size, read_len, write_len);
}

extern "C" void zrstr_ascii_get_byte_pos_with_disp_size(const uint8_t*, int32_t str_len,
                                                        int32_t disp_size, int32_t* byte_pos,
                                                        int32_t* disp_len, uint8_t* cut) {
    // Each byte counts as one column, so the text is not needed and disp_len equals byte_pos. A
    // str_len of 5 with disp_size 8 gives 5 and cut 0; 8 with 5 gives 5 and cut 1. Equal values
    // take the second branch and also set cut.
    if (str_len < disp_size) {
        *byte_pos = str_len < 0 ? 0 : str_len;
        *cut = 0;
    } else {
        *byte_pos = disp_size < 0 ? 0 : disp_size;
        *cut = 1;
    }
    *disp_len = *byte_pos;
}

// Works in place. The return value is the new length only in the compacting mode; otherwise it is
// 0 and no terminator is written.
extern "C" int32_t zrstr_ascii_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    ascii_case_mapper mapper(mode);
    int32_t out = 0;  // mode 4 writes here, never ahead of the read position
    for (int32_t i = 0; i < len; ++i) {
        const int32_t c = mapper.map(str[i]);
        if (c != ascii_case_mapper::kDropped) str[out++] = static_cast<uint8_t>(c);
    }
    if (!mapper.compacts()) return 0;
    // When nothing was dropped, out equals len, so in this mode the buffer needs room for len + 1
    // bytes.
    str[out] = 0;
    return out;
}

// Returns the offset where the closing run of spaces begins, or -1 without one: "ab" plus two
// spaces gives 2, and a text of spaces alone gives 0.
extern "C" int32_t zrstr_ascii_get_first_trailing_space(const uint8_t* str, int32_t len) {
    // The length test has to come first, as an empty text has no last byte to read.
    if (len <= 0 || str[len - 1] != ' ') return -1;
    int32_t first = len - 1;
    while (first > 0 && str[first - 1] == ' ') --first;
    return first;
}

// Neither argument is checked, so str must be non-null and byte_offset must lie within the text.
extern "C" bool zrstr_ascii_isspace(const uint8_t* str, int32_t byte_offset) {
    return is_ascii_space(str[byte_offset]);
}
