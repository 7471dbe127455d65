/*
 * A define type of this layer alone: a datetime column fetched straight
 * into the define's buffer as 12 bytes, with no descriptor to fill and
 * read back. It takes what SQLT_TIMESTAMP takes (DATE and TIMESTAMP
 * columns, and a zoned timestamp as its local time, its offset dropped),
 * with the same verdicts: a value SQLT_TIMESTAMP refuses is refused alike,
 * and a buffer shorter than the 12 bytes is ORA-00932. The length returned
 * is 12; a NULL sets the indicator only.
 *
 * The bytes, from the first:
 *   year / 100 + 100, year % 100 + 100 (C's division: year -4712 is 53, 88;
 *   there is no year 0), month, day, hour, minute, second, a 0 byte, and
 *   the nanoseconds as a big-endian 32-bit number.
 */
#pragma once

#include "oci/oci.h"

namespace oci {

// The define type (no Oracle type has this number) and its value's size.
constexpr ub2 kDefineTimestampBytes = 0x7E01;
constexpr sb4 kTimestampBytesSize = 12;

inline void timestamp_bytes_put(int year, int month, int day, int hour, int minute, int second, ub4 nanos,
                                ub1* out) {
    out[0] = static_cast<ub1>(year / 100 + 100);
    out[1] = static_cast<ub1>(year % 100 + 100);
    out[2] = static_cast<ub1>(month);
    out[3] = static_cast<ub1>(day);
    out[4] = static_cast<ub1>(hour);
    out[5] = static_cast<ub1>(minute);
    out[6] = static_cast<ub1>(second);
    out[7] = 0;
    out[8] = static_cast<ub1>(nanos >> 24);
    out[9] = static_cast<ub1>(nanos >> 16);
    out[10] = static_cast<ub1>(nanos >> 8);
    out[11] = static_cast<ub1>(nanos);
}

}  // namespace oci
