/*
 * The zone table: lookup by name over the generated rows (sorted by their
 * lower-case form) and the searches of a zone's transition records, which run
 * newest first so present-day instants are found in the first few.
 */
#include <cstring>
#include <strings.h>

#include "common/sys/zr_err_codes.h"
#include "interval_internal.h"
#include "zone_internal.h"

namespace zone_internal {

namespace {

int cmp7_(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 7); }

}  // namespace

std::string_view record_view::abbr() const {
    const char* text = reinterpret_cast<const char*>(p + 19);
    return {text, strnlen(text, 12)};
}

int32_t record_count(int32_t zone) { return static_cast<int32_t>(zone_record_count[zone]); }

record_view record_at(int32_t zone, int32_t index) {
    const size_t at = (size_t{zone_first_record[zone]} + static_cast<size_t>(index)) * ZONE_RECORD_SIZE;
    return {reinterpret_cast<const uint8_t*>(zone_record_bytes) + at};
}

record_view find_utc_tzinfo(int32_t zone, const zr_date_t* utc) {
    const int32_t n = record_count(zone);
    for (int32_t i = 0; i < n; ++i) {
        const record_view r = record_at(zone, i);
        if (cmp7_(r.utc(), utc->bytes) <= 0) return r;
    }
    return record_at(zone, n - 1);
}

record_view find_local_tzinfo(int32_t zone, const zr_date_t* local, const char* abbr) {
    const int32_t n = record_count(zone);
    ZR_ASSERT(n > 0);
    if (n == 1) return record_at(zone, 0);
    ZR_ASSERT(n % 2 == 0);
    const std::string_view given = abbr != nullptr ? std::string_view(abbr) : std::string_view();
    for (int32_t k = 0; k < n; k += 2) {
        const record_view begins = record_at(zone, k), ends = record_at(zone, k + 1);
        if (cmp7_(local->bytes, begins.local()) < 0) {
            // Between the old period's last second and the new one's first:
            // the local times the change skips.
            if (cmp7_(local->bytes, ends.local()) > 0)
                interval_internal::raise("find_local_tzinfo_", ERROR_DT_INVALID_DST_PERIOD);
            continue;
        }
        if (cmp7_(local->bytes, ends.local()) <= 0) {
            // Both periods hold this local time (the hour a change repeats).
            if (given.empty() || given == begins.abbr()) return begins;
            if (given == ends.abbr()) return ends;
            interval_internal::raise("find_overlapped_zone_", ERROR_DT_INVALID_TZD_INPUT);
        }
        if (!given.empty() && given != begins.abbr())
            interval_internal::raise("find_local_tzinfo_", ERROR_DT_INVALID_TZD_INPUT);
        return begins;
    }
    return record_at(zone, n - 1);
}

}  // namespace zone_internal

int32_t zonetab_find(const char* name, int32_t first, int32_t last) {
    ZR_ASSERT(name != NULL);
    while (first <= last) {
        const int32_t middle = first + (last - first) / 2;
        ZR_ASSERT(middle >= 0 && middle < TZ_ID_MAX);
        const int c = strcasecmp(name, zone_names[middle]);
        if (c == 0) return middle;
        if (c < 0) {
            last = middle - 1;
        } else {
            first = middle + 1;
        }
    }
    return -1;
}

int32_t zonetab_lookup(const char* name) {
    if (name == nullptr || name[0] == '\0') return TZ_ID_UTC;
    return zonetab_find(name, 0, TZ_ID_MAX - 1);
}

const char* zonetab_get_name(int32_t id) {
    ZR_ASSERT(id >= 0 && id < TZ_ID_MAX);
    return zone_names[id];
}

const char* zonetab_get_release(void) { return zone_data_release; }
