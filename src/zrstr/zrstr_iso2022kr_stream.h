/*
 * Reading and writing ISO-2022-KR streams (RFC 1557): ASCII, and KS X 1001
 * characters as 7-bit pairs between SO and SI after the designator
 * ESC $ ) C.
 *
 * The state (shift, designation) lives in an iso2022kr_state that the caller
 * owns: the row's slots start every call from a fresh one, the generic
 * conversion out of the row carries one across its passes.
 *
 * Reader: a designator sets designated; SO shifts to Korean only once
 * designated; SI shifts back. In Korean mode bytes go in pairs. Anything else
 * (another escape, SO before a designator, a byte of 0x80 or more, a pair the
 * output cannot take) is one "?" for its first byte, state unchanged. An
 * escape or pair cut by the end of the input stays unread (PARTIAL).
 *
 * Writer: the designator before the first Korean character of each line
 * (a CR or LF written clears it), SO before a Korean run, SI after it. It
 * keeps one byte of the output for the closing SI, so a writer's output never
 * ends in Korean mode, also when it stops for lack of room.
 */
#pragma once

#include <cstdint>

#include "zrstr/zrstr_charset.h"
#include "zrstr_korean_steps.h"
#include "zrstr_units.h"

namespace zrstr_internal {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kShiftOut = 0x0E;  // SO: to Korean
constexpr uint8_t kShiftIn = 0x0F;   // SI: to ASCII
constexpr uint8_t kDesignator[4] = {kEsc, 0x24, 0x29, 0x43};
constexpr int32_t kDesignatorLen = 4;

struct iso2022kr_state {
    bool korean = false;
    bool designated = false;
};

// The designator at p, with avail bytes from p on (at least 4).
inline bool is_designator(const uint8_t* p) {
    return p[1] == kDesignator[1] && p[2] == kDesignator[2] && p[3] == kDesignator[3];
}

// Reads str into out with the sink's units. A sink has kUnit (bytes of room
// one character needs at least), ascii(out, b), bad(out) and
// pair(out, room, row, cell, flags): the bytes written for a Korean pair, 0
// when they do not fit, -1 when the pair is bad.
template <class Sink>
int32_t read_iso2022kr(iso2022kr_state& state, const uint8_t* str, int32_t str_len, uint8_t* out,
                       int32_t out_len, int32_t* read_len, int32_t* write_len) {
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (read < str_len && out_len - written >= Sink::kUnit) {
        const uint8_t b = str[read];
        if (b == kEsc) {
            if (str_len - read < kDesignatorLen) break;
            if (is_designator(str + read)) {
                state.designated = true;
                read += kDesignatorLen;
                continue;
            }
        } else if (b == kShiftOut) {
            if (state.designated) {
                state.korean = true;
                ++read;
                continue;
            }
        } else if (b == kShiftIn) {
            state.korean = false;
            ++read;
            continue;
        } else if (!state.korean) {
            if (b < 0x80) {
                written += Sink::ascii(out + written, b);
                ++read;
                continue;
            }
        } else {
            if (str_len - read < 2) break;
            const uint8_t cell = str[read + 1];
            if (b < 0x80 && cell < 0x80) {
                const int32_t n = Sink::pair(out + written, out_len - written, b, cell, flags);
                if (n == 0) break;
                if (n > 0) {
                    written += n;
                    read += 2;
                    continue;
                }
            }
        }
        written += Sink::bad(out + written);
        flags |= ZRSTR_CONV_REPLACED;
        ++read;
    }
    return finish(flags, read, str_len, written, read_len, write_len);
}

// Units of UCS-2 or UCS-4.
template <int UnitBytes, bool BigEndian>
struct unit_sink {
    static constexpr int32_t kUnit = UnitBytes;
    static int32_t ascii(uint8_t* out, uint8_t b) {
        store_unit<UnitBytes>(out, b, BigEndian);
        return UnitBytes;
    }
    static int32_t bad(uint8_t* out) { return ascii(out, kReplacement); }
    static int32_t pair(uint8_t* out, int32_t, uint8_t row, uint8_t cell, int32_t&) {
        const int32_t cp = zrstr_euckr_char_to_ucs2(row, cell);
        if (cp < 0) return -1;
        store_unit<UnitBytes>(out, static_cast<uint32_t>(cp), BigEndian);
        return UnitBytes;
    }
};

// ASCII: a Korean character is one "?".
struct ascii_sink {
    static constexpr int32_t kUnit = 1;
    static int32_t ascii(uint8_t* out, uint8_t b) {
        *out = b;
        return 1;
    }
    static int32_t bad(uint8_t* out) { return ascii(out, kReplacement); }
    static int32_t pair(uint8_t* out, int32_t, uint8_t, uint8_t, int32_t& flags) {
        flags |= ZRSTR_CONV_REPLACED;
        return ascii(out, kReplacement);
    }
};

// EUC-KR: a shifted pair with bit 7 set, when it is a KS X 1001 character
// (a pair without one, such as a letter and a shift code, would otherwise
// come out as bytes that are no EUC-KR character, with the shift swallowed).
struct euckr_sink {
    static constexpr int32_t kUnit = 1;
    static int32_t ascii(uint8_t* out, uint8_t b) {
        *out = b;
        return 1;
    }
    static int32_t bad(uint8_t* out) { return ascii(out, kReplacement); }
    static int32_t pair(uint8_t* out, int32_t room, uint8_t row, uint8_t cell, int32_t&) {
        if (zrstr_euckr_char_to_ucs2(row, cell) < 0) return -1;
        if (room < 2) return 0;
        out[0] = row | 0x80;
        out[1] = cell | 0x80;
        return 2;
    }
};

// One input character of a writer.
struct writer_char {
    enum kind_t : uint8_t { kAscii, kKorean, kUnmappable, kIncomplete } kind;
    int32_t len;      // input bytes it takes
    uint32_t value;   // kAscii: the byte; kKorean: row << 8 | cell (7-bit)
};

// Writes the characters that Source::next(in, avail) finds in `in`.
template <class Source>
int32_t write_iso2022kr(const uint8_t* in, int32_t in_len, uint8_t* str, int32_t str_len,
                        int32_t* read_len, int32_t* write_len) {
    iso2022kr_state state;
    int32_t read = 0;
    int32_t written = 0;
    int32_t flags = 0;
    while (read < in_len && written < str_len) {
        const writer_char c = Source::next(in + read, in_len - read);
        if (c.kind == writer_char::kIncomplete) break;
        const int32_t room = str_len - written;
        if (c.kind == writer_char::kKorean) {
            const int32_t need = 2 + (state.designated ? 0 : kDesignatorLen) +
                                 (state.korean ? 0 : 1) + 1;  // + the closing SI
            if (room < need) break;
            if (!state.designated) {
                for (uint8_t d : kDesignator) str[written++] = d;
                state.designated = true;
            }
            if (!state.korean) {
                str[written++] = kShiftOut;
                state.korean = true;
            }
            str[written++] = static_cast<uint8_t>(c.value >> 8);
            str[written++] = static_cast<uint8_t>(c.value);
        } else {
            if (room < (state.korean ? 2 : 1)) break;
            if (state.korean) {
                str[written++] = kShiftIn;
                state.korean = false;
            }
            uint8_t b = kReplacement;
            if (c.kind == writer_char::kAscii) {
                b = static_cast<uint8_t>(c.value);
                if (b == '\r' || b == '\n') state.designated = false;
            } else {
                flags |= ZRSTR_CONV_REPLACED;
            }
            str[written++] = b;
        }
        read += c.len;
    }
    if (state.korean) str[written++] = kShiftIn;  // its byte was kept free
    return finish(flags, read, in_len, written, read_len, write_len);
}

// A UCS-2 or UCS-4 unit; values above U+FFFF have no KS X 1001 character.
template <int UnitBytes, bool BigEndian>
struct unit_source {
    static writer_char next(const uint8_t* in, int32_t avail) {
        if (avail < UnitBytes) return {writer_char::kIncomplete, 0, 0};
        const uint32_t v = load_unit<UnitBytes>(in, BigEndian);
        if (v < 0x80) return {writer_char::kAscii, UnitBytes, v};
        const int32_t pair = v <= 0xFFFF ? zrstr_euckr_ucs2_to_char(v) : -1;
        if (pair < 0) return {writer_char::kUnmappable, UnitBytes, 0};
        return {writer_char::kKorean, UnitBytes, static_cast<uint32_t>(pair)};
    }
};

// EUC-KR text: a byte of 0x80 or more always takes a second byte to judge.
struct euckr_source {
    static writer_char next(const uint8_t* in, int32_t avail) {
        if (in[0] < 0x80) return {writer_char::kAscii, 1, in[0]};
        if (avail < 2) return {writer_char::kIncomplete, 0, 0};
        if (is_ksx1001_pair(in[0], in[1]))
            return {writer_char::kKorean, 2, static_cast<uint32_t>((in[0] & 0x7F) << 8 | (in[1] & 0x7F))};
        return {writer_char::kUnmappable, 1, 0};
    }
};

// Code page 949 text: a pair of code page 949 that KS X 1001 lacks is one
// unmappable character of two bytes, as the row's decoder counts it.
struct mswin949_source {
    static writer_char next(const uint8_t* in, int32_t avail) {
        const uint8_t b = in[0];
        if (b < 0x80) return {writer_char::kAscii, 1, b};
        if (b == 0x80 || b == 0xFF) return {writer_char::kUnmappable, 1, 0};
        if (avail < 2) return {writer_char::kIncomplete, 0, 0};
        if (is_ksx1001_pair(b, in[1]))
            return {writer_char::kKorean, 2, static_cast<uint32_t>((b & 0x7F) << 8 | (in[1] & 0x7F))};
        return {writer_char::kUnmappable, zrstr_mswin949_char_to_ucs2(b, in[1]) >= 0 ? 2 : 1, 0};
    }
};

}  // namespace zrstr_internal
