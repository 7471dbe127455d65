// Zone offsets and abbreviations from Python's zoneinfo at sample instants;
// see tools/gen_zone_sample.py.
#pragma once

#include <cstdint>

extern const char zone_sample_release[];
extern const int32_t zone_sample_count;
extern const char* const zone_sample_zone[];
extern const int64_t zone_sample_time[];  // seconds since 1970-01-01 UTC
extern const int32_t zone_sample_offset[];
extern const char* const zone_sample_abbr[];
