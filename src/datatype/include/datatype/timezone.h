/*
 * Time zones: the 5-byte zone value, zone texts (a UTC offset or a region
 * name), the table of 580 region zones with their transitions to 2050, and
 * conversions between local time and UTC.
 *
 *   timezone_t (5 bytes)  0 offset hours + 100 (-12..14), 1 offset minutes
 *                         (0..59, the sign is the hours'; with hours 0 a
 *                         signed byte, so -00:30 is 100, 0xE2), 2 offset
 *                         seconds (0), 3-4 region id big-endian: 0..579 a
 *                         table row, TZ_ID_MAX no zone, TZ_ID_OFFSET a plain
 *                         offset
 *
 * For a region zone the offset bytes only cache the period last looked up;
 * conversions take the signed offset of the zone's own record (hours and
 * minutes; local-mean-time seconds are dropped). Date-time arguments are a
 * DATE or the first bytes of a TIMESTAMP, converted in place.
 *
 * The zone data are constant; nothing here keeps state. Errors raise through
 * gw_throw_err; null pointers are assertion failures.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "datatype/datetime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZR_TIMEZONE_SIZE 5
#define TZ_ID_MAX 580
#define TZ_ID_OFFSET 581
#define TZ_ID_UTC 412
/* Room for the longest zone name and its NUL. */
#define TZ_NAME_SIZE 33

/* may_alias: the last 5 bytes of a WITH TIME ZONE value are its zone. */
typedef struct __attribute__((__may_alias__)) timezone_value {
    uint8_t bytes[ZR_TIMEZONE_SIZE];
} timezone_t;

/* Field codes: 0 hours, 1 minutes (without a sign: -00:30 has hours 0,
 * minutes 30; its name tells the sign), 2 seconds, 3 region id; another
 * code raises ERROR_DT_INVALID_UNIT. */
int32_t timezone_get_field(const timezone_t* tz, int field);
/* Hours -12..14 (else ERROR_DT_INVALID_UTC_HOUR), minutes 0..59
 * (ERROR_DT_INVALID_UTC_MINUTE), seconds 0..59 (ERROR_DT_INVALID_UTC_SECOND),
 * region 0..581 (asserted). */
void timezone_set_field(timezone_t* tz, int field, int32_t value);
/* Offset 0, region TZ_ID_MAX. */
void timezone_init(timezone_t* tz);
/* "+09:00", "-03:30", "-00:30" or a region name (any letter case), after
 * blanks; the error of the text raises. */
void timezone_parse(timezone_t* tz, const char* str, int32_t len);
/* 0, or ERROR_DT_INVALID_TZ_REGION for an unknown or over-long name. */
int32_t timezone_set_region_by_name(timezone_t* tz, const char* name, int32_t len);
/* The region's name, or "+HH:MM" / "-HH:MM" for an offset zone; always
 * terminated within size. */
void timezone_get_name(const timezone_t* tz, char* buf, size_t size);
/* The abbreviation of the region's period at the UTC instant; "" for an
 * offset zone. Terminated within size. */
void timezone_get_abbr(const timezone_t* tz, const zr_date_t* utc, char* buf, size_t size);
/* The session's zone from TZ (see docs/datatypes.md), else the system's zone. A TZ that
 * is neither a region nor an offset raises ERROR_DT_INVALID_TZ_REGION. */
void timezone_get_session_zone(timezone_t* tz);

/* UTC to local and back with the zone's offset. */
void timezone_add_offset(const timezone_t* tz, zr_date_t* value);
void timezone_sub_offset(const timezone_t* tz, zr_date_t* value);
/* Local to UTC. For a region the period is found from the local time: a time
 * a change skips raises ERROR_DT_INVALID_DST_PERIOD; one a change repeats
 * takes the later period unless `abbr` names the earlier one; an abbreviation
 * that fits neither raises ERROR_DT_INVALID_TZD_INPUT. The period's offset
 * is cached in tz. */
void timezone_to_utc(timezone_t* tz, zr_date_t* value, const char* abbr);
/* UTC to local in the session zone; the zone with the offset in force goes to
 * local_tz when given. */
void timezone_to_local(const timezone_t* sess_tz, zr_date_t* value, timezone_t* local_tz);
/* Caches the offset of the region's period at the UTC instant. */
void timezone_fix_offset(timezone_t* tz, const zr_date_t* utc);

/* Binary search of rows first..last by name, letter case ignored: the row,
 * or -1. */
int32_t zonetab_find(const char* name, int32_t first, int32_t last);
/* A null or empty name gives TZ_ID_UTC; an unknown one -1. */
int32_t zonetab_lookup(const char* name);
/* The row's name (id 0..579). */
const char* zonetab_get_name(int32_t id);
/* The system's zone; TZ_ID_UTC when it cannot be told. */
int32_t zonetab_get_local_zone_id(void);
/* The tzdata release the table was generated from. */
const char* zonetab_get_release(void);

#ifdef __cplusplus
}
#endif
