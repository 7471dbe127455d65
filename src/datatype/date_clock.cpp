/*
 * DATE builders from the clock and from the standard library's time values,
 * and the reverse conversion to time_t (all in the process's local time).
 */
#include <cstring>
#include <ctime>

#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_time.h"
#include "datetime_internal.h"

using namespace datetime_internal;

namespace {

void from_tm_(const struct tm& tm, zr_date_t* date) {
    date->bytes[7] = 0;
    zr_date_set_field(date, ZR_DT_YEAR, tm.tm_year + 1900, true, false);
    zr_date_set_field(date, ZR_DT_MONTH, tm.tm_mon + 1, true, false);
    zr_date_set_field(date, ZR_DT_DAY, tm.tm_mday, true, false);
    zr_date_set_field(date, ZR_DT_HOUR, tm.tm_hour, true, false);
    zr_date_set_field(date, ZR_DT_MINUTE, tm.tm_min, true, false);
    zr_date_set_field(date, ZR_DT_SECOND, tm.tm_sec > 59 ? 59 : tm.tm_sec, true, false);
}

void local_tm_(time_t value, struct tm* tm, const char* fn) {
    // A time_t whose year leaves int's range has no local time.
    if (localtime_r(&value, tm) == nullptr) raise_range(fn, "year", 0, -4713, 9999);
}

}  // namespace

void zr_date_from_time_t(time_t value, zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    struct tm tm {};
    local_tm_(value, &tm, __func__);
    from_tm_(tm, date);
}

void zr_date_from_time_t_wday(time_t value, zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    struct tm tm {};
    local_tm_(value, &tm, __func__);
    from_tm_(tm, date);
    date->bytes[7] = static_cast<uint8_t>(tm.tm_wday);
}

void zr_date_now_with_usec(zr_date_t* date, int32_t* usec) {
    ZR_ASSERT(date != NULL);
    uint32_t y, mo, d, h, mi, s, us;
    zr_get_local_time(&y, &mo, &d, &h, &mi, &s, &us);
    set_year(date->bytes, static_cast<int32_t>(y));
    const uint32_t rest[] = {mo, d, h, mi, s, 0};
    for (int i = 0; i < 6; ++i) date->bytes[2 + i] = static_cast<uint8_t>(rest[i]);
    if (usec != nullptr) *usec = static_cast<int32_t>(us);
}

void zr_date_now(zr_date_t* date) { zr_date_now_with_usec(date, nullptr); }

void zr_date_from_today_and_time(zr_date_t* date, const zr_time_t* time) {
    ZR_ASSERT(time != NULL);
    zr_date_now(date);
    std::memcpy(date->bytes + 4, time->bytes, 3);
}

time_t zr_date_to_time_t(const zr_date_t* date) {
    ZR_ASSERT(date != NULL);
    const time_t now = std::time(nullptr);
    struct tm tm {};
    if (localtime_r(&now, &tm) == nullptr) return -1;
    // tm_isdst stays as it is now: mktime takes the date in that period and
    // corrects one on the other side of a change by an hour.
    const uint8_t* b = date->bytes;
    tm.tm_year = year_of(b) - 1900;
    tm.tm_mon = b[2] - 1;
    tm.tm_mday = b[3];
    tm.tm_hour = b[4];
    tm.tm_min = b[5];
    tm.tm_sec = b[6];
    tm.tm_wday = 0;
    tm.tm_yday = 0;
    return mktime(&tm);
}
