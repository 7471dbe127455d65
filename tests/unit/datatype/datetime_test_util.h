// Helpers of the DATE, TIMESTAMP and zone tests: values from fields or text
// and their text forms.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "datatype/datetime.h"
#include "datatype/timezone.h"

namespace datetime_test {

inline zr_date_t ymd(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    zr_date_t v{};
    zr_date_from_ymdhms(&v, y, m, d, h, mi, s);
    return v;
}

// "Y-MM-DD HH:MI:SS", the year with its sign.
inline std::string text(const zr_date_t& v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", zr_date_get_field(&v, ZR_DT_YEAR),
                  v.bytes[2], v.bytes[3], v.bytes[4], v.bytes[5], v.bytes[6]);
    return buf;
}

inline timezone_t zone(const char* s) {
    timezone_t tz;
    timezone_init(&tz);
    timezone_parse(&tz, s, static_cast<int32_t>(std::strlen(s)));
    return tz;
}

}  // namespace datetime_test
