/*
 * The TH8TISASCII row: Thai TIS-620 (ISO/IEC 8859-11 without its no-break
 * space). Bytes below 0x80 are ASCII, 0xA1-0xDA and 0xDF-0xFB are the Thai
 * characters U+0E01-U+0E3A and U+0E3F-U+0E5B (byte + 0x0D60); the others have
 * no character. The conversions go byte by byte.
 *
 * The string operations see one more unit: a byte 0x0E and the byte after it
 * (any value, 0x0E included) form one character of two bytes. Whether a byte
 * begins a unit follows from the run of 0x0E bytes just before it: the
 * byte after any other byte always begins one, and a run of 0x0E bytes pairs
 * up from its start, so an even run ends on a unit boundary. Case conversion
 * skips 0x0E units whole and changes only ASCII letters.
 */
#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_case.h"
#include "zrstr_locate.h"
#include "zrstr_single_byte_loops.h"

namespace zrstr_internal {

namespace {

constexpr uint8_t kUnitLead = 0x0E;
constexpr uint32_t kThaiOffset = 0x0D60;

// Bytes of the unit at offset of a text of len bytes: a 0x0E that ends the
// text is a unit of its own.
int32_t unit_len_(const uint8_t* str, int32_t offset, int32_t len) {
    return str[offset] == kUnitLead && offset + 1 < len ? 2 : 1;
}

// The low bytes of the Thai combining marks (U+0E31, U+0E34-U+0E3A,
// U+0E47-U+0E4E) and 0x3F: a 0x0E unit with one of them takes no column.
bool is_mark_(uint8_t low) {
    return low == 0x31 || (low >= 0x34 && low <= 0x3A) || low == 0x3F ||
           (low >= 0x47 && low <= 0x4E);
}

}  // namespace

struct tis620_codec {
    static constexpr uint8_t kReplacementByte = '?';
    static constexpr bool kAsciiKept = true;

    static uint32_t decode(uint8_t byte) {
        if (byte < 0x80)
            return byte;
        if ((byte >= 0xA1 && byte <= 0xDA) || (byte >= 0xDF && byte <= 0xFB))
            return byte + kThaiOffset;
        return kNoUnit;
    }

    static int32_t encode(uint32_t unit) {
        if (unit < 0x80)
            return static_cast<int32_t>(unit);
        if ((unit >= 0x0E01 && unit <= 0x0E3A) || (unit >= 0x0E3F && unit <= 0x0E5B))
            return static_cast<int32_t>(unit - kThaiOffset);
        return kNoByte;
    }
};

template struct single_byte_slots<tis620_codec>;

int32_t tis620_count_char(const uint8_t* str, int32_t byte_cnt) {
    ZR_ASSERT(str != NULL);
    int32_t count = 0;
    for (int32_t offset = 0; offset < byte_cnt; offset += str[offset] == kUnitLead ? 2 : 1)
        ++count;
    return count;
}

int32_t tis620_count_byte(const uint8_t* str, int32_t char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(char_cnt >= 0);
    int32_t offset = 0;
    for (int32_t i = 0; i < char_cnt; ++i)
        offset += str[offset] == kUnitLead ? 2 : 1;
    return offset;
}

bool tis620_is_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    int32_t run = 0;
    while (run < byte_offset && str[byte_offset - 1 - run] == kUnitLead)
        ++run;
    return run % 2 == 0;
}

int32_t tis620_get_char_leading_byte(const uint8_t* str, int32_t byte_offset) {
    return tis620_is_char_leading_byte(str, byte_offset) ? byte_offset : byte_offset - 1;
}

bool tis620_is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
    // Checked before the byte at the offset is read.
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_offset >= 0);
    return str[byte_offset] != kUnitLead || !tis620_is_char_leading_byte(str, byte_offset);
}

int32_t tis620_get_char_ending_byte(const uint8_t* str, int32_t byte_offset, uint8_t backward) {
    if (tis620_is_char_ending_byte(str, byte_offset))
        return byte_offset;
    return backward != 0 ? byte_offset - 1 : byte_offset + 1;
}

void tis620_locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos, int32_t* start_pos,
                        int32_t* end_pos, int32_t* char_cnt) {
    ZR_ASSERT(str != NULL);
    locate_by_length(
        str_len, char_pos, [&](int32_t offset) { return unit_len_(str, offset, str_len); },
        start_pos, end_pos, char_cnt);
}

// Units take one column, the 0x0E units of combining marks none; marks
// behind the last character that fits stay with it.
void tis620_get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len, int32_t disp_size,
                                        int32_t* byte_pos, int32_t* disp_len, uint8_t* cut) {
    int32_t offset = 0;
    int32_t width = 0;
    bool passed = false;
    while (offset < str_len) {
        const int32_t len = unit_len_(str, offset, str_len);
        const int32_t unit_width = len == 2 && is_mark_(str[offset + 1]) ? 0 : 1;
        if (width + unit_width > disp_size) {
            passed = true;
            break;
        }
        width += unit_width;
        offset += len;
    }
    *byte_pos = offset;
    *disp_len = width;
    *cut = passed || width == disp_size ? 1 : 0;
}

// Mode 4 drops ASCII white space as every other row does and returns the new
// length; 0x0E units are copied whole.
int32_t tis620_convert_case(int32_t mode, uint8_t* str, int32_t len) {
    ascii_case_mapper mapper(mode);
    int32_t out = 0;  // mode 4 writes here, never ahead of the read position
    for (int32_t i = 0; i < len;) {
        const int32_t n = unit_len_(str, i, len);
        if (n == 2) {
            str[out++] = str[i];
            str[out++] = str[i + 1];
        } else if (str[i] >= 0x80) {
            mapper.other_char(false);
            str[out++] = str[i];
        } else {
            const int32_t c = mapper.map(str[i]);
            if (c != ascii_case_mapper::kDropped)
                str[out++] = static_cast<uint8_t>(c);
        }
        i += n;
    }
    if (!mapper.compacts())
        return 0;
    str[out] = 0;
    return out;
}

}  // namespace zrstr_internal
