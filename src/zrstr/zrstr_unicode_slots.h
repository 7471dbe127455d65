/*
 * Slots 39-44 and cell 4 of a row, given its decode and encode loops.
 *
 * A row's loop class Loops derives from unicode_slots<Loops> and provides
 *   template <int UnitBytes, bool BigEndian> static int32_t decode_(...)
 *       text into units of UnitBytes (2: UCS-2, 4: UCS-4) in that order;
 *   template <int UnitBytes, bool BigEndian> static int32_t encode_(...)
 *       such units into text;
 * both with the arguments of a zrstr_unicode_fn less the byte order. The
 * slots here pick the loop for the byte order asked for and forward; they
 * add no state and no checks beyond the pointers every loop needs.
 */
#pragma once

#include <cstdint>

#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_charset.h"
#include "zrstr_units.h"

namespace zrstr_internal {

template <class Loops>
struct unicode_slots {
    // The decode loop (Decode) or the encode loop in the byte order that
    // big_endian asks for.
    template <bool Decode, int UnitBytes>
    static int32_t in_byte_order_(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t out_len,
                                  int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
        ZR_ASSERT(in != NULL);
        ZR_ASSERT(out != NULL);
        ZR_ASSERT(write_len != NULL);
        if constexpr (Decode)
            return big_endian != 0
                       ? Loops::template decode_<UnitBytes, true>(in, in_len, out, out_len, read_len,
                                                                  write_len)
                       : Loops::template decode_<UnitBytes, false>(in, in_len, out, out_len, read_len,
                                                                   write_len);
        else
            return big_endian != 0
                       ? Loops::template encode_<UnitBytes, true>(in, in_len, out, out_len, read_len,
                                                                  write_len)
                       : Loops::template encode_<UnitBytes, false>(in, in_len, out, out_len, read_len,
                                                                   write_len);
    }

    static int32_t to_ucs2(const uint8_t* str, int32_t str_len, uint8_t* ucs2, int32_t ucs2_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
        return in_byte_order_<true, 2>(str, str_len, ucs2, ucs2_len, read_len, write_len,
                                       big_endian);
    }
    static int32_t to_ucs4(const uint8_t* str, int32_t str_len, uint8_t* ucs4, int32_t ucs4_len,
                           int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
        return in_byte_order_<true, 4>(str, str_len, ucs4, ucs4_len, read_len, write_len,
                                       big_endian);
    }
    static int32_t from_ucs2(const uint8_t* ucs2, int32_t ucs2_len, uint8_t* str, int32_t str_len,
                             int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
        return in_byte_order_<false, 2>(ucs2, ucs2_len, str, str_len, read_len, write_len,
                                        big_endian);
    }
    static int32_t from_ucs4(const uint8_t* ucs4, int32_t ucs4_len, uint8_t* str, int32_t str_len,
                             int32_t* read_len, int32_t* write_len, uint8_t big_endian) {
        return in_byte_order_<false, 4>(ucs4, ucs4_len, str, str_len, read_len, write_len,
                                        big_endian);
    }
    static int32_t to_unicode(const uint8_t* str, int32_t str_len, uint8_t* buf, int32_t buf_len,
                              int32_t unit_size, int32_t* read_len, int32_t* write_len) {
        return by_unit_size(to_ucs2, to_ucs4, str, str_len, buf, buf_len, unit_size, read_len,
                            write_len);
    }
    static int32_t from_unicode(const uint8_t* buf, int32_t buf_len, uint8_t* str, int32_t str_len,
                                int32_t unit_size, int32_t* read_len, int32_t* write_len) {
        return by_unit_size(from_ucs2, from_ucs4, buf, buf_len, str, str_len, unit_size, read_len,
                            write_len);
    }
    // Cell 4: big-endian UTF-16 is big-endian UCS-2.
    static int32_t to_utf16(int32_t, const uint8_t* str, int32_t str_len, int32_t, uint8_t* buf,
                            int32_t buf_len, int32_t* read_len, int32_t* write_len) {
        return to_ucs2(str, str_len, buf, buf_len, read_len, write_len, 1);
    }
};

}  // namespace zrstr_internal
