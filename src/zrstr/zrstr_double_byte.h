/*
 * The double-byte row pattern: what every double-byte row (Korean, Chinese,
 * Japanese) shares, given the row's own byte classes and steps.
 *
 * A row describes itself by a traits class:
 *   static bool is_lead(uint8_t b)   the lead set L: a byte that starts a
 *                                    two-byte character for counting,
 *                                    locating, case, width and narrowing;
 *   static int32_t decode(uint8_t lead, uint8_t second)
 *                                    the code point of a pair whose lead is
 *                                    in L, or a negative error code;
 *   static int32_t encode(uint32_t cp)
 *                                    the two bytes (first << 8 | second) of a
 *                                    code point from 0x80 to 0xFFFF, or a
 *                                    negative error code;
 *   static bool can_follow_lead(uint8_t b)
 *                                    false for a byte that is never a second
 *                                    byte (used by forward_scan_leading).
 * and, where a row needs them:
 *   static int32_t char_len(uint8_t b)
 *                                    the bytes of the character that b
 *                                    starts, for a row with characters of
 *                                    three bytes (instead of is_lead);
 *   static bool is_ascii_char(uint8_t b)
 *                                    false for a byte below 0x80 that is
 *                                    not the ASCII character (narrowed to
 *                                    "?" by to_ascii).
 *
 * and, where its decoders and encoders need more than that, optionally:
 *   static bool starts_pair(uint8_t b)
 *                                    the bytes the decoders take as the first
 *                                    of a pair, when they differ from L;
 *   static int32_t decode_single(uint8_t b)
 *                                    the code point of a character of one
 *                                    byte from 0x80 that starts no pair, or a
 *                                    negative error code;
 *   static int32_t decode_ucs4(uint8_t lead, uint8_t second)
 *                                    to_ucs4's step, for a row with
 *                                    characters beyond U+FFFF;
 *   static int32_t encode_ucs4(uint32_t value)
 *                                    from_ucs4's step, given the whole value
 *                                    (without it a value above U+FFFF has no
 *                                    character).
 * An encode step may return a value below 0x100: a character of one byte.
 *
 * Invariants of every loop: bytes below 0x80 are ASCII, one character each;
 * a lead in L takes the next byte with it; a byte that is neither, or a pair
 * the row's step rejects, becomes one "?" (ZRSTR_CONV_REPLACED) and only its
 * first byte is consumed, so the next byte is examined afresh. A lead whose
 * second byte lies past the input is left unread (ZRSTR_CONV_PARTIAL), and so
 * is anything that does not fit the output: read_len and write_len always
 * describe the same whole characters. Nothing allocates, locks or keeps state.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_ascii.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_byte_cell.h"
#include "zrstr_case.h"
#include "zrstr_locate.h"
#include "zrstr_unicode_slots.h"
#include "zrstr_units.h"
#include "zrstr_utf8_cells.h"
#include "zrstr_width.h"

namespace zrstr_internal {

template <class Row>
struct double_byte : unicode_slots<double_byte<Row>> {
    // The optional steps of the traits class, or what a row without them does.
    static bool starts_pair_(uint8_t b) {
        if constexpr (requires { Row::starts_pair(b); })
            return Row::starts_pair(b);
        else
            return Row::is_lead(b);
    }
    static int32_t decode_single_(uint8_t b) {
        if constexpr (requires { Row::decode_single(b); })
            return Row::decode_single(b);
        else
            return -1;
    }
    template <int UnitBytes>
    static int32_t decode_pair_(uint8_t lead, uint8_t second) {
        if constexpr (UnitBytes == 4 && requires { Row::decode_ucs4(lead, second); })
            return Row::decode_ucs4(lead, second);
        else
            return Row::decode(lead, second);
    }
    template <int UnitBytes>
    static int32_t encode_unit_(uint32_t value) {
        if constexpr (UnitBytes == 4 && requires { Row::encode_ucs4(value); })
            return Row::encode_ucs4(value);
        else
            return value <= 0xFFFF ? Row::encode(value) : -1;
    }

    // Bytes of the character at offset as the string operations count it: 2
    // for a lead of L, else 1, or the row's char_len (the text's end is not
    // consulted).
    static int32_t step(const uint8_t* str, int32_t offset) {
        if constexpr (requires { Row::char_len(uint8_t{}); })
            return Row::char_len(str[offset]);
        else
            return Row::is_lead(str[offset]) ? 2 : 1;
    }

    static bool is_ascii_char_(uint8_t b) {
        if constexpr (requires { Row::is_ascii_char(b); })
            return b < 0x80 && Row::is_ascii_char(b);
        else
            return b < 0x80;
    }

    // Cells 0 and 10: ASCII kept, every other character one "?".
    static int32_t to_ascii(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                            int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
            const uint8_t b = str[at.read];
            if (is_ascii_char_(b)) {
                buf[at.written++] = b;
                ++at.read;
                return true;
            }
            const int32_t len = step(str, at.read);
            if (len > str_len - at.read) return false;
            at.replace(buf, len);
            return true;
        };
        return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
    }

    template <int UnitBytes, bool BigEndian>
    static int32_t decode_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                           int32_t* read_len, int32_t* write_len) {
        int32_t read = 0;
        int32_t written = 0;
        int32_t flags = 0;
        while (read < str_len && out_len - written >= UnitBytes) {
            const uint8_t b = str[read];
            uint32_t unit = b;
            int32_t len = 1;
            if (b >= 0x80) {
                int32_t cp = -1;
                if (starts_pair_(b)) {
                    if (str_len - read < 2) break;
                    cp = decode_pair_<UnitBytes>(b, str[read + 1]);
                    len = 2;
                } else {
                    cp = decode_single_(b);
                }
                if (cp >= 0) {
                    unit = static_cast<uint32_t>(cp);
                } else {
                    len = 1;
                    unit = kReplacement;
                    flags |= ZRSTR_CONV_REPLACED;
                }
            }
            store_unit<UnitBytes>(out + written, unit, BigEndian);
            read += len;
            written += UnitBytes;
        }
        return finish(flags, read, str_len, written, read_len, write_len);
    }

    // A cell into a row that holds every character of this one at the same
    // bytes (EUCKR into MSWIN949): each character the decoders take is
    // copied, and each byte they replace becomes their "?", so the text
    // comes out as through UCS-2, without the round trip.
    static int32_t copy_checked(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                                int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        const auto one_char = [=](cell_position& at) __attribute__((always_inline)) {
            const uint8_t b = str[at.read];
            int32_t len = 1;
            bool decodes = true;
            if (b >= 0x80) {
                if (starts_pair_(b)) {
                    if (str_len - at.read < 2) return false;
                    len = 2;
                    decodes = decode_pair_<2>(b, str[at.read + 1]) >= 0;
                } else {
                    decodes = decode_single_(b) >= 0;
                }
            }
            if (!decodes) {
                at.replace(buf, 1);
                return true;
            }
            if (len > buf_len - at.written) return false;
            for (int32_t i = 0; i < len; ++i) buf[at.written + i] = str[at.read + i];
            at.read += len;
            at.written += len;
            return true;
        };
        return run_byte_cell(str, str_len, buf, buf_len, read_len, write_len, one_char);
    }

    // Units of UnitBytes into text. A value above U+FFFF (UCS-4) becomes "?"
    // unless the row's encode_ucs4 gives it a character.
    template <int UnitBytes, bool BigEndian>
    static int32_t encode_(const uint8_t* in, int32_t in_len, uint8_t* str, int32_t str_len,
                           int32_t* read_len, int32_t* write_len) {
        int32_t read = 0;
        int32_t written = 0;
        int32_t flags = 0;
        while (in_len - read >= UnitBytes && written < str_len) {
            const uint32_t cp = load_unit<UnitBytes>(in + read, BigEndian);
            if (cp < 0x80) {
                str[written++] = static_cast<uint8_t>(cp);
            } else {
                const int32_t code = encode_unit_<UnitBytes>(cp);
                if (code >= 0 && code < 0x100) {
                    str[written++] = static_cast<uint8_t>(code);
                } else if (code >= 0) {
                    if (str_len - written < 2) break;
                    str[written] = static_cast<uint8_t>(code >> 8);
                    str[written + 1] = static_cast<uint8_t>(code);
                    written += 2;
                } else {
                    str[written++] = kReplacement;
                    flags |= ZRSTR_CONV_REPLACED;
                }
            }
            read += UnitBytes;
        }
        return finish(flags, read, in_len, written, read_len, write_len);
    }

    // The steps of decode_ and encode_ (UCS-2) in the shape of the direct
    // cells between UTF8 and the row (zrstr_utf8_cells.h): a byte or pair
    // without a character is one "?" of one byte, and so is a code point
    // without a code.
    struct utf8_steps {
        static constexpr bool is_ascii_unit(uint32_t) { return true; }
        static constexpr bool kEncodeReadsNext = false;
        // p[0] is 0x80 or more.
        [[gnu::always_inline]] static decoded_char decode(const uint8_t* p, int32_t avail) {
            int32_t cp;
            int32_t len = 1;
            if (starts_pair_(p[0])) {
                if (avail < 2) return decoded_cut();
                cp = decode_pair_<2>(p[0], p[1]);
                len = 2;
            } else {
                cp = decode_single_(p[0]);
            }
            if (cp < 0) return {1, 1, {kReplacement, 0}, true};
            return decoded_one(static_cast<uint32_t>(cp), len);
        }
        // cp is 0x800-0xFFFF: its pair, or 0 for a code of one byte or none.
        [[gnu::always_inline]] static uint32_t pair(uint32_t cp) {
            const int32_t code = encode_unit_<2>(cp);
            return code < 0x100 ? 0 : static_cast<uint32_t>(code);
        }
        // cp is 0x80-0xFFFF; no code point composes with the next.
        [[gnu::always_inline]] static encoded_char encode(uint32_t cp, uint32_t) {
            const int32_t code = encode_unit_<2>(cp);
            if (code < 0) return {kReplacement, 1, 1, true};
            return encoded_one(static_cast<uint32_t>(code), code < 0x100 ? 1 : 2);
        }
    };

    static int32_t from_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                             uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        return utf8_into_row<utf8_steps>(src_cs, str, str_len, dst_cs, buf, buf_len, read_len,
                                         write_len);
    }
    static int32_t to_utf8(int32_t src_cs, const uint8_t* str, int32_t str_len, int32_t dst_cs,
                           uint8_t* buf, int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        return row_into_utf8<utf8_steps>(src_cs, str, str_len, dst_cs, buf, buf_len, read_len,
                                         write_len);
    }

    static int32_t count_char(const uint8_t* str, int32_t byte_cnt) {
        ZR_ASSERT(str != NULL);
        ZR_ASSERT(byte_cnt >= 0);
        int32_t count = 0;
        for (int32_t offset = 0; offset < byte_cnt; offset += step(str, offset)) ++count;
        return count;
    }

    // The caller passes a char_cnt the text holds.
    static int32_t count_byte(const uint8_t* str, int32_t char_cnt) {
        ZR_ASSERT(str != NULL);
        ZR_ASSERT(char_cnt >= 0);
        int32_t bytes = 0;
        for (int32_t k = 0; k < char_cnt; ++k) bytes += step(str, bytes);
        return bytes;
    }

    // Leading-byte test by the run of lead-set bytes that ends at the byte:
    // right for sets whose second bytes all lie in L (EUC-KR).
    static bool backward_run_leading(const uint8_t* str, int32_t byte_offset) {
        ZR_ASSERT(str != NULL);
        ZR_ASSERT(byte_offset >= 0);
        int32_t run = 0;
        for (int32_t i = byte_offset; i >= 0 && Row::is_lead(str[i]); --i) ++run;
        return run == 0 || run % 2 == 1;
    }

    // Leading-byte test by walking characters from the start: false exactly
    // when a two-byte character starts just before the byte. Shortcuts for a
    // byte after ASCII and a byte that can never be a second byte.
    static bool forward_scan_leading(const uint8_t* str, int32_t byte_offset) {
        ZR_ASSERT(str != NULL);
        ZR_ASSERT(byte_offset >= 0);
        if (byte_offset == 0 || str[byte_offset - 1] < 0x80) return true;
        if (!Row::can_follow_lead(str[byte_offset])) return true;
        int32_t offset = 0;
        while (offset < byte_offset - 1) offset += step(str, offset);
        return !(offset == byte_offset - 1 && Row::is_lead(str[offset]));
    }

    // Whether byte_offset ends a character: ASCII does; a byte of 0x80 or more
    // does when an odd number of such bytes runs right before it.
    static bool is_char_ending_byte(const uint8_t* str, int32_t byte_offset) {
        ZR_ASSERT(str != NULL);
        ZR_ASSERT(byte_offset >= 0);
        if (str[byte_offset] < 0x80) return true;
        int32_t run = 0;
        for (int32_t i = byte_offset - 1; i >= 0 && str[i] >= 0x80; --i) ++run;
        return run % 2 == 1;
    }

    static int32_t get_char_ending_byte(const uint8_t* str, int32_t byte_offset, uint8_t backward) {
        if (is_char_ending_byte(str, byte_offset)) return byte_offset;
        return backward != 0 ? byte_offset - 1 : byte_offset + 1;
    }

    // A character cut by the end of the text ends there.
    static void locate_char(const uint8_t* str, int32_t str_len, int32_t char_pos,
                            int32_t* start_pos, int32_t* end_pos, int32_t* char_cnt) {
        ZR_ASSERT(str != NULL);
        locate_by_length(
            str_len, char_pos,
            [&](int32_t offset) { return std::min(step(str, offset), str_len - offset); },
            start_pos, end_pos, char_cnt);
    }

    // Two columns for a character of two bytes, one for any other.
    static void get_byte_pos_with_disp_size(const uint8_t* str, int32_t str_len, int32_t disp_size,
                                            int32_t* byte_pos, int32_t* disp_len, uint8_t* cut) {
        display_cut(
            str_len, disp_size,
            [&](int32_t offset) {
                const int32_t len = step(str, offset);
                return std::pair<int32_t, int32_t>{len, len};
            },
            byte_pos, disp_len, cut);
    }

    // ASCII letters only; a character of two or more bytes stays as it is
    // and parts words. Mode 4 copies a character cut by the end of the text
    // as far as the text goes.
    static int32_t convert_case(int32_t mode, uint8_t* str, int32_t len) {
        ascii_case_mapper mapper(mode);
        int32_t out = 0;  // mode 4 writes here, never ahead of the read position
        int32_t i = 0;
        while (i < len) {
            const uint8_t b = str[i];
            if (b < 0x80) {
                const int32_t c = mapper.map(b);
                if (c != ascii_case_mapper::kDropped) str[out++] = static_cast<uint8_t>(c);
                ++i;
                continue;
            }
            mapper.other_char(false);
            const int32_t char_end = std::min(i + step(str, i), len);
            while (i < char_end) str[out++] = str[i++];
        }
        if (!mapper.compacts()) return 0;
        str[out] = 0;
        return out;
    }
};

}  // namespace zrstr_internal
