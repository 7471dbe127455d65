/*
 * The decoders of values that the benchmarks over the database share, so
 * that every variant's values can be compared: a TIMESTAMP as the gateway
 * sends it (Zorvan's 12 bytes) and as text (the server's ISO text and the
 * session format of the OCI layer), both to the same fields.
 */
#pragma once

#include <cstdint>
#include <string>

#include "bench_db.h"

namespace zr_bench {

// A TIMESTAMP's fields, as every variant decodes them.
struct Stamp {
    int32_t year, month, day, hour, minute, second, nanosecond;
    bool operator==(const Stamp&) const = default;
};

// The fields of Zorvan's 12-byte TIMESTAMP (datatype/timestamp.h): a DATE's
// bytes 0-6, then the nanoseconds big-endian in bytes 8-11.
inline Stamp stamp_of_zorvan(const uint8_t* b) {
    return {(b[0] - 100) * 100 + (b[1] - 100), b[2], b[3], b[4], b[5], b[6],
            static_cast<int32_t>(uint32_t{b[8]} << 24 | uint32_t{b[9]} << 16 | uint32_t{b[10]} << 8 | b[11])};
}

inline int32_t digits_(const char* text, int count) {
    int32_t value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The fields of timestamp text "YYYY?MM?DD HH?MI?SS[.f...]" of a year after
// 1, whatever the separators: the server's ISO text and the session format
// 'SYYYY/MM/DD HH24:MI:SSXFF' (with the year's blank) alike.
inline Stamp stamp_of_text(const char* text, size_t length) {
    if (length > 0 && text[0] == ' ') {
        ++text;
        --length;
    }
    if (length < 19) die("unexpected timestamp text " + std::string(text, length));
    Stamp stamp{digits_(text, 4), digits_(text + 5, 2), digits_(text + 8, 2), digits_(text + 11, 2),
                digits_(text + 14, 2), digits_(text + 17, 2), 0};
    int scale = 100000000;
    for (size_t i = 20; i < length && scale > 0; ++i, scale /= 10) stamp.nanosecond += (text[i] - '0') * scale;
    return stamp;
}

}  // namespace zr_bench
