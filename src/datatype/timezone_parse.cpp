/*
 * Zone texts: a UTC offset ("+09:00"; in TZ the POSIX form "KST-9", whose
 * signs are inverted), a region name, and the session zone from TZ.
 *
 * The parsers return an error code to their callers, which raise it.
 */
#include <cstring>
#include <ctime>
#include <string_view>

#include "common/sys/zr_env.h"
#include "common/sys/zr_err_codes.h"
#include "datetime_internal.h"
#include "interval_internal.h"
#include "zone_internal.h"

namespace {

constexpr size_t kMaxNameLength = 64;

bool is_blank_(char c) { return c == ' ' || c == '\t'; }
bool is_digit_(char c) { return c >= '0' && c <= '9'; }
bool is_letter_(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void skip_blanks_(std::string_view& s) {
    while (!s.empty() && is_blank_(s.front())) s.remove_prefix(1);
}

// A run of digits, held to 9999 (far beyond every valid field); -1 when none.
int32_t digits_(std::string_view& s) {
    if (s.empty() || !is_digit_(s.front())) return -1;
    int32_t v = 0;
    while (!s.empty() && is_digit_(s.front())) {
        v = v > 9999 ? v : v * 10 + (s.front() - '0');
        s.remove_prefix(1);
    }
    return v;
}

// An offset text; `inverted` for TZ's POSIX signs ("KST-9" is nine hours
// ahead), which may be followed by more text ("KST-9KDT").
int32_t parse_offset_(timezone_t* tz, std::string_view s, bool inverted) {
    while (!s.empty() && is_letter_(s.front())) s.remove_prefix(1);
    if (s.empty()) return ERROR_DT_INVALID_TZ_OFFSET;
    skip_blanks_(s);
    int sign = 1;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        sign = s.front() == '-' ? -1 : 1;
        if (inverted) sign = -sign;
        s.remove_prefix(1);
    }
    skip_blanks_(s);
    const int32_t hours = digits_(s);
    if (hours < 0) return ERROR_DT_INVALID_TZ_OFFSET;
    skip_blanks_(s);
    int32_t minutes = 0;
    if (!s.empty() && s.front() == ':') {
        s.remove_prefix(1);
        skip_blanks_(s);
        minutes = digits_(s);
        if (minutes < 0) return ERROR_DT_INVALID_TZ_OFFSET;
        skip_blanks_(s);
    }
    if (!inverted && !s.empty()) return ERROR_DT_INVALID_TZ_OFFSET;
    if (sign * hours < -12 || sign * hours > 14) return ERROR_DT_INVALID_UTC_HOUR;
    if (minutes > 59) return ERROR_DT_INVALID_UTC_MINUTE;
    const int32_t total = (hours * 60 + minutes) * sign * 60;
    if (total < -46799 || total > 50400) return ERROR_DT_INVALID_UTC_MINUTE;
    // The sign is the whole offset's: "-00:30" is half an hour west.
    zone_internal::store_offset_minutes(tz, total / 60);
    timezone_set_field(tz, 3, TZ_ID_OFFSET);
    return 0;
}

int32_t set_region_(timezone_t* tz, std::string_view name) {
    if (name.size() > kMaxNameLength) return ERROR_DT_INVALID_TZ_REGION;
    while (!name.empty() && is_blank_(name.back())) name.remove_suffix(1);
    char key[kMaxNameLength + 1];
    std::memcpy(key, name.data(), name.size());
    key[name.size()] = '\0';
    const int32_t zone = zonetab_lookup(key);
    if (zone < 0) return ERROR_DT_INVALID_TZ_REGION;
    timezone_set_field(tz, 0, 0);
    timezone_set_field(tz, 1, 0);
    timezone_set_field(tz, 2, 0);
    timezone_set_field(tz, 3, zone);
    return 0;
}

// The offset of the region's period in force now, cached in tz.
void fix_offset_now_(timezone_t* tz) {
    const time_t now = std::time(nullptr);
    struct tm tm {};
    if (gmtime_r(&now, &tm) == nullptr) return;
    zr_date_t utc{};
    zr_date_from_ymdhms(&utc, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec);
    timezone_fix_offset(tz, &utc);
}

}  // namespace

int32_t timezone_set_region_by_name(timezone_t* tz, const char* name, int32_t len) {
    ZR_ASSERT(tz != NULL);
    ZR_ASSERT(name != NULL);
    if (len < 0) return ERROR_DT_INVALID_TZ_REGION;
    return set_region_(tz, std::string_view(name, static_cast<size_t>(len)));
}

void timezone_parse(timezone_t* tz, const char* str, int32_t len) {
    ZR_ASSERT(tz != NULL);
    if (str == nullptr || len <= 0 || str[0] == '\0')
        interval_internal::raise(__func__, ERROR_DT_INVALID_TZ_REGION);
    std::string_view s(str, strnlen(str, static_cast<size_t>(len)));
    skip_blanks_(s);
    const bool offset = !s.empty() && (s.front() == '+' || s.front() == '-' || is_digit_(s.front()));
    const int32_t code = offset ? parse_offset_(tz, s, false) : set_region_(tz, s);
    if (code != 0) interval_internal::raise(__func__, code);
}

void timezone_get_session_zone(timezone_t* tz) {
    ZR_ASSERT(tz != NULL);
    timezone_set_field(tz, 0, 0);
    timezone_set_field(tz, 1, 0);
    timezone_set_field(tz, 2, 0);
    const char* value = zr_getenv_alt("TZ", nullptr, nullptr);
    if (value == nullptr) {
        timezone_set_field(tz, 3, zonetab_get_local_zone_id());
        return;
    }
    const std::string_view text(value);
    if (text == ":") {
        timezone_set_field(tz, 3, zonetab_get_local_zone_id());
        fix_offset_now_(tz);
    } else if (!text.empty() && text.front() == ':') {
        const int32_t zone = zone_internal::zone_id_of_path(text.substr(1));
        if (zone < 0) interval_internal::raise(__func__, ERROR_DT_INVALID_TZ_REGION);
        timezone_set_field(tz, 3, zone);
        fix_offset_now_(tz);
    } else if (set_region_(tz, text) == 0) {
        fix_offset_now_(tz);
    } else if (parse_offset_(tz, text, true) != 0) {
        interval_internal::raise(__func__, ERROR_DT_INVALID_TZ_REGION);
    }
    // A zone from TZ is the offset in force when it was read.
    timezone_set_field(tz, 3, TZ_ID_OFFSET);
}
