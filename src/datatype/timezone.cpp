/*
 * Zone values: fields, names and abbreviations, and the conversions between
 * local time and UTC.
 *
 * An offset zone's minutes take the sign of its hours; with hours 0 the sign
 * is the minutes' own (zone_internal.h), so -00:30 stays half an hour west
 * of UTC. A region zone converts with the signed offset of its own record;
 * its offset bytes are only a cache of the period last found.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datetime_internal.h"
#include "interval_internal.h"
#include "zone_internal.h"

using interval_internal::raise;
using namespace zone_internal;

namespace {

// The region number is stored high byte first: bytes 0x01, 0x2C give 300.
int32_t region_of_(const timezone_t* tz) { return tz->bytes[3] << 8 | tz->bytes[4]; }

// Values below TZ_ID_MAX are rows of zone_names. TZ_ID_MAX itself (not set) and TZ_ID_OFFSET both
// fall through to the offset bytes.
bool is_region_(const timezone_t* tz) { return region_of_(tz) < TZ_ID_MAX; }

// The offset that the bytes hold, in seconds.
int32_t cached_offset_(const timezone_t* tz) { return offset_minutes(tz) * 60; }

// The record's minutes carry the sign of the whole offset.
void cache_offset_(timezone_t* tz, record_view r) { store_offset_minutes(tz, r.hours() * 60 + r.minutes()); }

void shift_(zr_date_t* value, int32_t seconds) { zr_date_add_field(value, ZR_DT_SECOND, seconds); }

}  // namespace

namespace zone_internal {

int32_t offset_minutes(const timezone_t* tz) {
    // Hours are biased by 100 to fit an unsigned byte. Bytes 95, 30 give -5 hours and 30 minutes,
    // hence -330; bytes 100, 0xE2 give -30.
    const int hours = tz->bytes[0] - 100;
    const int minutes = static_cast<int8_t>(tz->bytes[1]);
    if (minutes < 0) return hours * 60 + minutes;
    return hours * 60 + (hours < 0 ? -minutes : minutes);
}

void store_offset_minutes(timezone_t* tz, int32_t minutes) {
    const int32_t hours = minutes / 60;   // toward zero: -00:30 has hours 0
    // For -330, hours is -5 and rest is -30, stored as 95 and 30. For -30, hours is 0, so rest
    // keeps its sign and is stored as 0xE2.
    const int32_t rest = minutes - hours * 60;
    tz->bytes[0] = static_cast<uint8_t>(hours + 100);
    tz->bytes[1] = static_cast<uint8_t>(hours == 0 ? rest : std::abs(rest));
    tz->bytes[2] = 0;
}

}  // namespace zone_internal

int32_t timezone_get_field(const timezone_t* tz, int field) {
    ZR_ASSERT(tz != NULL);
    switch (field) {
        case 0: return tz->bytes[0] - 100;
        // Gives the magnitude alone, so -00:30 reads as hours 0 and minutes 30; use offset_minutes
        // where the sign matters.
        case 1: return std::abs(static_cast<int8_t>(tz->bytes[1]));
        case 2: return tz->bytes[2];
        case 3: return region_of_(tz);
        default: raise(__func__, ERROR_DT_INVALID_UNIT);
    }
}

void timezone_set_field(timezone_t* tz, int field, int32_t value) {
    ZR_ASSERT(tz != NULL);
    switch (field) {
        case 0:
            if (value < -12 || value > 14) raise(__func__, ERROR_DT_INVALID_UTC_HOUR);
            tz->bytes[0] = static_cast<uint8_t>(value + 100);
            return;
        case 1:
            // Takes no negative minutes, so an offset such as -00:30 has to be stored through
            // store_offset_minutes.
            if (value < 0 || value > 59) raise(__func__, ERROR_DT_INVALID_UTC_MINUTE);
            tz->bytes[1] = static_cast<uint8_t>(value);
            return;
        case 2:
            if (value < 0 || value > 59) raise(__func__, ERROR_DT_INVALID_UTC_SECOND);
            tz->bytes[2] = static_cast<uint8_t>(value);
            return;
        case 3:
            // The upper limit admits the two marks that are not regions, TZ_ID_MAX and
            // TZ_ID_OFFSET.
            ZR_ASSERT(value >= 0 && value <= TZ_ID_OFFSET);
            tz->bytes[3] = static_cast<uint8_t>(value >> 8);
            tz->bytes[4] = static_cast<uint8_t>(value);
            return;
        default: raise(__func__, ERROR_DT_INVALID_UNIT);
    }
}

void timezone_init(timezone_t* tz) {
    ZR_ASSERT(tz != NULL);
    std::memset(tz, 0, sizeof *tz);
    // 100 is hour 0; a zero byte would read as -100 hours. With no region set, conversions use
    // this zero offset and leave the time unchanged.
    tz->bytes[0] = 100;
    timezone_set_field(tz, 3, TZ_ID_MAX);
}

void timezone_get_name(const timezone_t* tz, char* buf, size_t size) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(buf != NULL);
    if (size == 0) return;
    const int32_t zone = region_of_(tz);
    if (zone == TZ_ID_OFFSET) {
        // The sign is taken from the total, not the hours, so -30 prints as "-00:30".
        const int32_t minutes = offset_minutes(tz);
        std::snprintf(buf, size, "%c%.2d:%.2d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                      std::abs(minutes) % 60);
        return;
    }
    // A zone not yet set has no name: TZ_ID_MAX would index past the region rows.
    ZR_ASSERT(zone < TZ_ID_MAX);
    std::snprintf(buf, size, "%s", zone_names[zone]);
}

void timezone_get_abbr(const timezone_t* tz, const zr_date_t* utc, char* buf, size_t size) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(utc != NULL);
    ZR_ASSERT(buf != NULL);
    if (size == 0) return;
    if (!is_region_(tz)) {
        buf[0] = '\0';
        return;
    }
    const std::string_view abbr = find_utc_tzinfo(region_of_(tz), utc).abbr();
    // The view may fill its 12 characters with no NUL after them, so the length is passed
    // explicitly.
    std::snprintf(buf, size, "%.*s", static_cast<int>(abbr.size()), abbr.data());
}

void timezone_add_offset(const timezone_t* tz, zr_date_t* value) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(value != NULL);
    // `value` is UTC on entry and local on return. The record is looked up before the shift, while
    // `value` is still the UTC instant.
    shift_(value, is_region_(tz) ? find_utc_tzinfo(region_of_(tz), value).offset_seconds()
                                 : cached_offset_(tz));
}

void timezone_sub_offset(const timezone_t* tz, zr_date_t* value) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(value != NULL);
    // The reverse direction searches by local time, which raises for a time the region's rules
    // skip. `tz` is const, so unlike timezone_to_utc this leaves the cached offset alone.
    shift_(value, -(is_region_(tz) ? find_local_tzinfo(region_of_(tz), value, nullptr).offset_seconds()
                                   : cached_offset_(tz)));
}

void timezone_to_utc(timezone_t* tz, zr_date_t* value, const char* abbr) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(value != NULL);
    if (!is_region_(tz)) {
        shift_(value, -cached_offset_(tz));
        return;
    }
    // This lookup may raise, so it comes before both writes: on failure zone and value are
    // unchanged. It also needs `value` while it is still local.
    const record_view r = find_local_tzinfo(region_of_(tz), value, abbr);
    cache_offset_(tz, r);
    shift_(value, -r.offset_seconds());
}

void timezone_to_local(const timezone_t* sess_tz, zr_date_t* value, timezone_t* local_tz) {
    ZR_ASSERT(sess_tz != NULL);
    ZR_ASSERT(value != NULL);
    // Working on a copy keeps the session zone intact and lets `local_tz` point to the same object
    // as `sess_tz`.
    timezone_t zone = *sess_tz;
    if (is_region_(sess_tz)) {
        const record_view r = find_utc_tzinfo(region_of_(sess_tz), value);
        cache_offset_(&zone, r);
        shift_(value, r.offset_seconds());
    } else {
        shift_(value, cached_offset_(sess_tz));
    }
    // The returned zone carries the offset in force at this instant, which for a region may differ
    // from the one cached in `sess_tz`.
    if (local_tz != nullptr) *local_tz = zone;
}

void timezone_fix_offset(timezone_t* tz, const zr_date_t* utc) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(utc != NULL);
    // An offset zone is left as it is, since its bytes are the offset itself and not a cache.
    if (is_region_(tz)) cache_offset_(tz, find_utc_tzinfo(region_of_(tz), utc));
}
