/*
 * The ISO2022-KR row (id 30): Korean text in the 7-bit stream form of
 * zrstr_iso2022kr_stream.h.
 *
 * Every slot call starts in ASCII without designation and keeps no state
 * when it returns; a caller that converts a long text in pieces gets each
 * piece as a stream of its own. The generic cell of this row carries the
 * state across its own passes, so one call converts text of any length.
 * The string operations that would need the shift state at an arbitrary
 * offset raise ERROR_NOT_IMPLEMENTED; locate_char walks from the start.
 */
#include "common/err/gw_raise.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "zrstr/zrstr_korean.h"
#include "zrstr_generic_convert.h"
#include "zrstr_iso2022kr_stream.h"

using namespace zrstr_internal;

namespace {

// The sink type fixes the output form; the shift state is a local that starts in ASCII and is
// dropped on return. So a piece cut from inside a Korean run, without its own designator and SO,
// is read as ASCII: the bytes 0x30 0x21 come out as "0!" and not as one character.
template <class Sink>
int32_t read_fresh_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                    int32_t* read_len, int32_t* write_len) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(out != NULL);
    ZR_ASSERT(write_len != NULL);
    iso2022kr_state state;
    return read_iso2022kr<Sink>(state, str, str_len, out, out_len, read_len, write_len);
}

// Turns the run-time byte order into a template argument, so each instantiated loop has one fixed
// order; any non-zero big_endian means big-endian.
template <int UnitBytes>
int32_t to_units_(const uint8_t* str, int32_t str_len, uint8_t* out, int32_t out_len,
                  int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
    return big_endian != 0
               ? read_fresh_<unit_sink<UnitBytes, true>>(str, str_len, out, out_len, read_len,
                                                         write_len)
               : read_fresh_<unit_sink<UnitBytes, false>>(str, str_len, out, out_len, read_len,
                                                          write_len);
}

// No state is passed here, since write_iso2022kr owns one for the call and closes a Korean run
// with SI before it returns. A single Korean character therefore needs 8 bytes of room: 4 for the
// designator, 1 for SO, 2 for the pair and 1 for SI. With less, nothing is written and the
// character stays unread.
template <int UnitBytes>
int32_t from_units_(const uint8_t* in, int32_t in_len, uint8_t* str, int32_t str_len,
                    int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(in != NULL);
    ZR_ASSERT(write_len != NULL);
    return big_endian != 0
               ? write_iso2022kr<unit_source<UnitBytes, true>>(in, in_len, str, str_len,
                                                               read_len, write_len)
               : write_iso2022kr<unit_source<UnitBytes, false>>(in, in_len, str, str_len,
                                                                read_len, write_len);
}

// The decoder of the generic cell: each pass goes on in the state where the
// previous one stopped.
class pass_decoder {
public:
    // May be called several times for one pass with a smaller units_len: the same source bytes
    // then give the same units, only fewer. convert_in_passes relies on this when it cuts a pass
    // back to what the encoder took.
    int32_t decode(const uint8_t* str, int32_t str_len, uint8_t* units, int32_t units_len,
                   int32_t* read_len, int32_t* write_len) {
        // The reader changes the state it is given, so it works on a copy. Without this reset a
        // second try would begin in the state where the first one stopped, for instance reading a
        // leading ASCII letter as half of a Korean pair.
        after_ = at_pass_start_;
        return read_iso2022kr<unit_sink<2, true>>(after_, str, str_len, units, units_len,
                                                  read_len, write_len);
    }
    // Must follow the decode whose read length the caller advances by; after any other decode the
    // state would no longer belong to the next source byte.
    void next_pass() { at_pass_start_ = after_; }

private:
    // State at the first byte of the current pass; only next_pass moves it.
    iso2022kr_state at_pass_start_;
    // State behind the last byte that the latest decode read.
    iso2022kr_state after_;
};

// The row of a charset id; ids run from 0 to ZRSTR_CHARSET_COUNT - 1, and the assert is the only
// range check before the table is indexed.
const zrstr_charset_t& row_(int32_t cs) {
    ZR_ASSERT(cs >= 0 && cs < ZRSTR_CHARSET_COUNT);
    return zrstr_charsets[cs];
}

// The caller passes its own name and line so that the error points at the slot and not at this
// helper. Being noreturn, it lets slots with a result type end without a return statement.
[[noreturn]] void not_implemented_(const char* function, uint32_t line) {
    gw_throw_err(__FILE__, line, function, nullptr, 0, ERROR_NOT_IMPLEMENTED);
    assert_abort();  // not reached: a non-zero code always raises
}

}  // namespace

extern "C" int32_t zrstr_iso2022kr_to_ascii(int32_t, const uint8_t* str, int32_t str_len,
                                            int32_t, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return read_fresh_<ascii_sink>(str, str_len, buf, buf_len, read_len, write_len);
}

// A pair gets bit 7 set in both bytes: 0x30 0x21 becomes 0xB0 0xA1. When only one byte of room is
// left, the pair stays unread instead of being split.
extern "C" int32_t zrstr_iso2022kr_to_euckr(int32_t, const uint8_t* str, int32_t str_len,
                                            int32_t, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return read_fresh_<euckr_sink>(str, str_len, buf, buf_len, read_len, write_len);
}

// The fixed 1 asks for big-endian units. UCS-2 is enough because the reader stores each Korean
// character as one unit, so no surrogate pair arises.
extern "C" int32_t zrstr_iso2022kr_to_utf16(int32_t, const uint8_t* str, int32_t str_len,
                                            int32_t, uint8_t* buf, int32_t buf_len,
                                            int32_t* read_len, int32_t* write_len) {
    return zrstr_iso2022kr_to_ucs2(str, str_len, buf, buf_len, read_len, write_len, 1);
}

extern "C" int32_t zrstr_iso2022kr_convert_via_ucs2(int32_t, const uint8_t* str,
                                                    int32_t str_len, int32_t dst_cs, uint8_t* buf,
                                                    int32_t buf_len, int32_t* read_len,
                                                    int32_t* write_len) {
    // One decoder serves all passes of this call, which is what keeps a Korean run intact across a
    // pass boundary.
    pass_decoder decoder;
    // The 2 has to agree with the unit_sink<2, true> in pass_decoder and with the from_ucs2 slot.
    return convert_in_passes<2>(decoder, row_(dst_cs).from_ucs2, str, str_len, buf, buf_len,
                                read_len, write_len);
}

// char_pos counts from 1 and end_pos is inclusive. In ESC $ ) C SO 30 21 30 22 SI, position 2
// gives bytes 7 to 8. Position 3 is past the end and gives the SI at byte 9 with a count of 2. For
// char_pos 0 or empty text both positions are -1.
extern "C" void zrstr_iso2022kr_locate_char(const uint8_t* str, int32_t str_len,
                                            int32_t char_pos, int32_t* start_pos,
                                            int32_t* end_pos, int32_t* char_cnt) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(start_pos != NULL);
    ZR_ASSERT(end_pos != NULL);
    int32_t start = -1;
    int32_t end = -1;
    int32_t count = 0;
    int32_t width = 1;
    int32_t controls_from = -1;  // first byte of the shift codes since the last character
    int32_t offset = 0;
    while (offset < str_len && count < char_pos) {
        const uint8_t b = str[offset];
        // Stays 0 when the byte begins a character. The length test comes before is_designator
        // because that reads three bytes past the ESC; a cut or different escape is located as an
        // ordinary character.
        int32_t control_len = 0;
        if (b == kShiftIn || b == kShiftOut) {
            width = b == kShiftOut ? 2 : 1;
            control_len = 1;
        } else if (b == kEsc && str_len - offset >= kDesignatorLen && is_designator(str + offset)) {
            control_len = kDesignatorLen;
        }
        if (control_len > 0) {
            // Keeps the start of the whole run when several shift codes follow each other.
            if (controls_from < 0) controls_from = offset;
            offset += control_len;
            continue;
        }
        controls_from = -1;
        start = offset;
        // A Korean character cut by the end of the text is clipped to its last byte present, so
        // end never passes str_len - 1.
        end = (width <= str_len - offset ? offset + width : str_len) - 1;
        ++count;
        offset = end + 1;
    }
    if (char_pos >= 1 && count < char_pos && str_len > 0) {
        // The text ended first: its last character, and the shift codes behind it.
        if (controls_from >= 0) start = controls_from;
        end = str_len - 1;
    }
    *start_pos = start;
    *end_pos = end;
    // Optional result: the characters walked up to char_pos, not the total in the text.
    if (char_cnt != nullptr) *char_cnt = count;
}

extern "C" int32_t zrstr_iso2022kr_to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2,
                                           int32_t ucs2_len, int32_t* read_len,
                                           int32_t* write_len, uint8_t big_endian) {
    return to_units_<2>(str, str_len, ucs2, ucs2_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_iso2022kr_from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str,
                                             int32_t str_len, int32_t* read_len,
                                             int32_t* write_len, uint8_t big_endian) {
    return from_units_<2>(ucs2, ucs2_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_iso2022kr_to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4,
                                           int32_t ucs4_len, int32_t* read_len,
                                           int32_t* write_len, uint8_t big_endian) {
    return to_units_<4>(str, str_len, ucs4, ucs4_len, read_len, write_len, big_endian);
}

// A value above U+FFFF is written as "?" and sets ZRSTR_CONV_REPLACED.
extern "C" int32_t zrstr_iso2022kr_from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str,
                                             int32_t str_len, int32_t* read_len,
                                             int32_t* write_len, uint8_t big_endian) {
    return from_units_<4>(ucs4, ucs4_len, str, str_len, read_len, write_len, big_endian);
}

extern "C" int32_t zrstr_iso2022kr_to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf,
                                              int32_t buf_len, int32_t unit_size,
                                              int32_t* read_len, int32_t* write_len) {
    return by_unit_size(zrstr_iso2022kr_to_ucs2, zrstr_iso2022kr_to_ucs4, str, str_len, buf,
                        buf_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_iso2022kr_from_unicode(const uint8_t* buf, int32_t buf_len,
                                                uint8_t* str, int32_t str_len, int32_t unit_size,
                                                int32_t* read_len, int32_t* write_len) {
    return by_unit_size(zrstr_iso2022kr_from_ucs2, zrstr_iso2022kr_from_ucs4, buf, buf_len, str,
                        str_len, unit_size, read_len, write_len);
}

extern "C" int32_t zrstr_iso2022kr_count_char(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

extern "C" int32_t zrstr_iso2022kr_count_byte(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

// The bytes alone cannot answer this: 0x30 is the digit "0" in ASCII mode and half of a pair in
// Korean mode.
extern "C" bool zrstr_iso2022kr_is_char_leading_byte(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

extern "C" int32_t zrstr_iso2022kr_get_char_leading_byte(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

extern "C" bool zrstr_iso2022kr_is_char_ending_byte(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

extern "C" int32_t zrstr_iso2022kr_get_char_ending_byte(const uint8_t*, int32_t, uint8_t) {
    not_implemented_(__func__, __LINE__);
}

// Raises before any of the output pointers is written.
extern "C" void zrstr_iso2022kr_get_byte_pos_with_disp_size(const uint8_t*, int32_t, int32_t,
                                                            int32_t*, int32_t*, uint8_t*) {
    not_implemented_(__func__, __LINE__);
}

extern "C" int32_t zrstr_iso2022kr_convert_case(int32_t, uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

extern "C" int32_t zrstr_iso2022kr_get_first_trailing_space(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}

extern "C" bool zrstr_iso2022kr_isspace(const uint8_t*, int32_t) {
    not_implemented_(__func__, __LINE__);
}
