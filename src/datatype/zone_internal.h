/*
 * Shared helpers of the zone units: a view of one transition record, the
 * record searches, and the system-zone detection with its paths as a seam.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "common/sys/zr_assert.h"
#include "datatype/timezone.h"
#include "tables/zone_data.h"

namespace zone_internal {

// One 31-byte record of the generated data (layout in tables/zone_data.h).
struct record_view {
    const uint8_t* p;

    int hours() const { return static_cast<int8_t>(p[0]); }
    int minutes() const { return static_cast<int8_t>(p[1]); }
    // The offset in seconds, hours and minutes only (local-mean-time seconds
    // dropped, as the zone value holds them).
    int32_t offset_seconds() const { return hours() * 3600 + minutes() * 60; }
    const uint8_t* utc() const { return p + 3; }
    const uint8_t* local() const { return p + 11; }
    // Up to 12 characters, NUL-padded.
    std::string_view abbr() const;
};

// The signed offset of a zone value's bytes 0-1, in minutes. The minutes
// take the sign of the hours; hours 0 carry none, so an offset under an
// hour west of UTC holds its minutes as a negative signed byte (-00:30 is
// 100, 0xE2; every other offset keeps the bytes it always had).
int32_t offset_minutes(const timezone_t* tz);
// Stores a signed offset in minutes as offset_minutes reads it, seconds 0;
// the caller has checked its range.
void store_offset_minutes(timezone_t* tz, int32_t minutes);

int32_t record_count(int32_t zone);
record_view record_at(int32_t zone, int32_t index);

// The record in force at a UTC instant: the first, newest first, whose UTC
// boundary is not later than it; the oldest when none is.
record_view find_utc_tzinfo(int32_t zone, const zr_date_t* utc);
// The record in force at a local time (see timezone_to_utc); raises
// ERROR_DT_INVALID_DST_PERIOD or ERROR_DT_INVALID_TZD_INPUT. abbr may be null.
record_view find_local_tzinfo(int32_t zone, const zr_date_t* local, const char* abbr);

// The zone row whose name the Windows zone map gives for a Windows standard
// or daylight name, or -1.
int32_t windows_zone_id(std::string_view windows_name);
// The map's rows (98) and each row's standard name, for checks of the map.
int32_t windows_zone_count();
const char* windows_zone_standard_name(int32_t row);

// System zone detection from these files: the link target of `localtime`
// below a directory named zoneinfo, else the name in `timezone_file`, else
// the zone under `zoneinfo_dir` whose TZif bytes equal `localtime`'s; -1
// when none tells.
int32_t zone_id_from_files(const char* localtime, const char* timezone_file,
                           const char* zoneinfo_dir);

// The row of a name that may be a path below a zoneinfo directory
// ("/usr/share/zoneinfo/Asia/Seoul"), or -1.
int32_t zone_id_of_path(std::string_view path);

}  // namespace zone_internal
