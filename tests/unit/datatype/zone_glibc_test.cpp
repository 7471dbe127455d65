// Zone offsets and abbreviations against other readers of tzdata: a
// committed sample from Python's zoneinfo, and every region from 1900 to 2049
// against glibc (TZ and localtime_r, in a child process), probed one second
// either side of each transition and at the start of every month. glibc
// reads the installed tzdata, so that sweep runs only when it is the release
// the table was generated from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "child_checks.h"
#include "datatype/timezone.h"
#include "datatype/zone_internal.h"
#include "generated/zone_sample.h"
#include "number_test_util.h"

namespace {

// Checks zone table lookups by turning Unix seconds into a UTC date, asking find_utc_tzinfo for
// the zone in force, and comparing its offset and abbreviation with an independent answer.
// utc_date and unix_time are inverses that share this epoch day. probes works from the table's own
// transition records, so it tests the instants where a lookup is likeliest to go wrong. Both tests
// first compare tzdata releases and skip on a mismatch, since differing rules would look like
// lookup errors.
constexpr int64_t kUnixEpochDay = 2440588;  // Julian day of 1970-01-01

// A file that cannot be opened leaves the line empty, and an empty or unexpected first line yields
// "". That differs from the table's release, so the glibc sweep is skipped.
std::string installed_release() {
    std::ifstream in("/usr/share/zoneinfo/tzdata.zi");
    std::string line;
    std::getline(in, line);
    const std::string prefix = "# version ";
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : "";
}

zr_date_t utc_date(int64_t t) {
    zr_date_t d{};
    zr_date_init(&d);
    // Division truncates towards zero, so negative times are shifted first to round down. For t =
    // -1 this gives day -1 and second 86399, which is 23:59:59 on 1969-12-31; plain division would
    // give day 0 and second -1.
    const int64_t day = (t >= 0 ? t : t - 86399) / 86400;
    const int64_t sod = t - day * 86400;
    zr_date_from_julian_day(&d, static_cast<int32_t>(day + kUnixEpochDay));
    d.bytes[4] = static_cast<uint8_t>(sod / 3600);
    d.bytes[5] = static_cast<uint8_t>(sod % 3600 / 60);
    d.bytes[6] = static_cast<uint8_t>(sod % 60);
    return d;
}

int64_t unix_time(const uint8_t* date) {
    zr_date_t d;
    std::memcpy(d.bytes, date, 8);
    // The day is widened before multiplying because dates near 2049 exceed 32-bit seconds.
    return (int64_t{zr_date_get_julian_day(&d)} - kUnixEpochDay) * 86400 + date[4] * 3600 + date[5] * 60 +
           date[6];
}

// Probe instants of one zone: either side of each transition, and monthly.
std::vector<int64_t> probes(int32_t zone, int64_t from, int64_t to) {
    std::vector<int64_t> out;
    const int32_t n = zone_internal::record_count(zone);
    // Only even-numbered records that have a successor are used: n = 5 gives k = 0 and 2, and n =
    // 1 gives none.
    for (int32_t k = 0; k + 1 < n; k += 2) {
        const int64_t t = unix_time(zone_internal::record_at(zone, k).utc());
        if (t < from || t >= to) continue;
        out.insert(out.end(), {t - 1, t, t + 1});
    }
    // The monthly probes ignore from and to, so these years must match the window the caller
    // passes. The list is unsorted and may hold duplicates, which is harmless because each instant
    // is checked alone.
    for (int year = 1900; year < 2050; ++year) {
        for (int month = 1; month <= 12; ++month) {
            zr_date_t d{};
            zr_date_from_ymdhms(&d, year, month, 1, 0, 0, 0);
            out.push_back(unix_time(d.bytes));
        }
    }
    return out;
}

TEST(ZoneSample, TableAgreesWithPythonZoneinfo) {
    if (std::strcmp(zone_sample_release, zonetab_get_release()) != 0)
        GTEST_SKIP() << "sample from tzdata " << zone_sample_release << ", table from "
                     << zonetab_get_release();
    zr_test::ScopedSessionStack session;
    for (int32_t i = 0; i < zone_sample_count; ++i) {
        const int32_t zone = zonetab_lookup(zone_sample_zone[i]);
        ASSERT_GE(zone, 0) << zone_sample_zone[i];
        const zr_date_t utc = utc_date(zone_sample_time[i]);
        const auto r = zone_internal::find_utc_tzinfo(zone, &utc);
        // Whole minutes are compared, so 1172 and 1140 seconds both count as 19.
        EXPECT_EQ(r.offset_seconds() / 60, zone_sample_offset[i] / 60)
            << zone_sample_zone[i] << " at " << zone_sample_time[i];
        EXPECT_EQ(r.abbr(), zone_sample_abbr[i]) << zone_sample_zone[i] << " at " << zone_sample_time[i];
    }
}

TEST(ZoneGlibc, EveryRegionAgreesFrom1900To2049) {
    const std::string installed = installed_release();
    if (installed != zonetab_get_release())
        GTEST_SKIP() << "installed tzdata is " << (installed.empty() ? "unknown" : installed)
                     << ", the zone table comes from " << zonetab_get_release()
                     << ": glibc would answer for other rules";
    // The threadsafe style starts the child by running the test binary again, so the changes to TZ
    // never reach this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zr_test::run_child_checks([] {
                    zr_test::ScopedSessionStack session;
                    zr_date_t lo{}, hi{};
                    zr_date_from_ymdhms(&lo, 1900, 1, 1, 0, 0, 0);
                    zr_date_from_ymdhms(&hi, 2050, 1, 1, 0, 0, 0);
                    int failures = 0;
                    // The limit is tested here as well as below, because the break leaves only the
                    // loop over instants.
                    for (int32_t zone = 0; zone < TZ_ID_MAX && failures < 20; ++zone) {
                        setenv("TZ", zonetab_get_name(zone), 1);
                        // localtime_r need not reread TZ by itself, so each new value is loaded
                        // explicitly.
                        tzset();
                        for (const int64_t t : probes(zone, unix_time(lo.bytes), unix_time(hi.bytes))) {
                            const time_t at = static_cast<time_t>(t);
                            struct tm tm {};
                            ASSERT_NE(localtime_r(&at, &tm), nullptr);
                            const zr_date_t utc = utc_date(t);
                            const auto r = zone_internal::find_utc_tzinfo(zone, &utc);
                            const bool same = tm.tm_gmtoff / 60 == r.offset_seconds() / 60 &&
                                              r.abbr() == tm.tm_zone;
                            if (same) continue;
                            ADD_FAILURE() << zonetab_get_name(zone) << " at " << t << ": glibc "
                                          << tm.tm_gmtoff << " " << tm.tm_zone << ", table "
                                          << r.offset_seconds() << " " << r.abbr();
                            if (++failures >= 20) break;
                        }
                    }
                }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
