/*
 * The generated zone data (tools/gen_zone_data.py): 580 zone names sorted by
 * their lower-case form, and per zone its run of 31-byte transition records
 * in one byte string. Zones with equal records share a run.
 *
 * Record layout (packed): 0 hours, 1 minutes, 2 seconds of the period's UTC
 * offset (signed, each with the sign of the whole offset); 3-10 the boundary
 * in UTC and 11-18 the same boundary in the period's local time (DATE
 * bytes); 19-30 the abbreviation, NUL-padded. Newest first, two per
 * transition: the period that begins (even index) and the one that ends one
 * second earlier (odd index); a zone with one record has a fixed offset.
 */
#pragma once

#include <cstdint>

constexpr int ZONE_COUNT = 580;
constexpr int ZONE_RECORD_SIZE = 31;

extern const char* const zone_names[ZONE_COUNT];
extern const uint32_t zone_first_record[ZONE_COUNT];
extern const uint32_t zone_record_count[ZONE_COUNT];
extern const uint32_t zone_record_total;
extern const char zone_record_bytes[];
// The tzdata release the data were generated from, such as "2025b".
extern const char zone_data_release[];
