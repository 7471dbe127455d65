/*
 * Views shared by the TIMESTAMP units: the DATE view of a timestamp's first
 * 8 bytes, the TIME view of bytes 4-11 and the zone of a WITH TIME ZONE value.
 */
#pragma once

#include "datatype/timestamp.h"

namespace timestamp_internal {

inline zr_date_t* date_view(uint8_t* bytes) { return reinterpret_cast<zr_date_t*>(bytes); }
inline const zr_date_t* date_view(const uint8_t* bytes) {
    return reinterpret_cast<const zr_date_t*>(bytes);
}
inline zr_time_t* time_view(uint8_t* bytes) { return reinterpret_cast<zr_time_t*>(bytes + 4); }
inline const zr_time_t* time_view(const uint8_t* bytes) {
    return reinterpret_cast<const zr_time_t*>(bytes + 4);
}
inline timezone_t* zone_of(zr_ts_tz_t* v) { return reinterpret_cast<timezone_t*>(v->bytes + 12); }
inline const timezone_t* zone_of(const zr_ts_tz_t* v) {
    return reinterpret_cast<const timezone_t*>(v->bytes + 12);
}

}  // namespace timestamp_internal
