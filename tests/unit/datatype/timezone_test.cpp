// Time zones: offset and region texts, the table's anchors and record
// counts, the Windows map, conversions around Seoul's 1988 changes, names
// within size, system-zone detection from files, and TZ in its own process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_checks.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/timezone.h"
#include "datatype/zone_internal.h"
#include "datetime_test_util.h"
#include "number_test_util.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using number_test::raised;
using datetime_test::text;
using datetime_test::ymd;
// Covers a zone from its text to its effect on a date: parsed() turns an offset or region name
// into a timezone_t, and the tests then read its fields, print its name or shift dates with it.
// Seoul in 1988 serves as the main example, since its clocks skip an hour in May and repeat one in
// October. Further tests look at the generated records beneath those conversions and at how the
// system and session zones are found. Conversions change the date in place, and going to UTC may
// also change the zone, so tests reset or copy their values between steps.
constexpr auto parsed = datetime_test::zone;
using TimeZone = number_test::NumberTest;

// size must lie between 1 and TZ_NAME_SIZE: a larger one would let the call write past buf, and 0
// writes nothing, leaving buf without a terminator.
std::string name_of(const timezone_t& tz, size_t size = TZ_NAME_SIZE) {
    char buf[TZ_NAME_SIZE];
    timezone_get_name(&tz, buf, size);
    return buf;
}

// Offsets run from -12:59 to +14:00. The limit is reported by the part that breaks it: +15 is an
// hour error, +14:01 a minute error. The minutes field carries no sign, so -03:30 reads as -3 and
// 30, and -00:30 reads as 0 and 30 just like +00:30; the name is what tells those two apart here.
TEST_F(TimeZone, OffsetTexts) {
    struct {
        const char* text;
        int32_t code;
        int hours, minutes;
        const char* name;
    } const cases[] = {
        {"+09:00", 0, 9, 0, "+09:00"},      {"-03:30", 0, -3, 30, "-03:30"},
        {"  +14:00", 0, 14, 0, "+14:00"},   {"-12:59", 0, -12, 59, "-12:59"},
        {"+00:30", 0, 0, 30, "+00:30"},     {"5", 0, 5, 0, "+05:00"},
        {"+14:01", ERROR_DT_INVALID_UTC_MINUTE, 0, 0, nullptr}, {"+15", ERROR_DT_INVALID_UTC_HOUR, 0, 0, nullptr},
        {"-13", ERROR_DT_INVALID_UTC_HOUR, 0, 0, nullptr},  {"+05:60", ERROR_DT_INVALID_UTC_MINUTE, 0, 0, nullptr},
        {"+5 x", ERROR_DT_INVALID_TZ_OFFSET, 0, 0, nullptr}, {"+", ERROR_DT_INVALID_TZ_OFFSET, 0, 0, nullptr},
        {"+05:", ERROR_DT_INVALID_TZ_OFFSET, 0, 0, nullptr}, {"-00:30", 0, 0, 30, "-00:30"},
        {"-0:44", 0, 0, 44, "-00:44"},      {"-01:00", 0, -1, 0, "-01:00"},
        {"+99999999999999", ERROR_DT_INVALID_UTC_HOUR, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        timezone_t tz{};
        EXPECT_EQ(raised([&] { tz = parsed(c.text); }), c.code) << c.text;
        if (c.code != 0) continue;
        EXPECT_EQ(timezone_get_field(&tz, 0), c.hours) << c.text;
        EXPECT_EQ(timezone_get_field(&tz, 1), c.minutes) << c.text;
        EXPECT_EQ(timezone_get_field(&tz, 3), TZ_ID_OFFSET);
        EXPECT_EQ(name_of(tz), c.name);
    }
    timezone_t tz;
    timezone_init(&tz);
    // With no text there is nothing to take as an offset, so the region error is raised, for a
    // null pointer with a nonzero length too.
    EXPECT_EQ(raised([&] { timezone_parse(&tz, "", 0); }), ERROR_DT_INVALID_TZ_REGION);
    EXPECT_EQ(raised([&] { timezone_parse(&tz, nullptr, 3); }), ERROR_DT_INVALID_TZ_REGION);
}

// Hours 0 are ahead of UTC, as the name prints them, unless the offset is
// written with a minus: its sign is the whole offset's.
TEST_F(TimeZone, OffsetsUnderAnHourKeepTheirSign) {
    // One date is carried through all the steps. Adding an offset goes from UTC to local time, so
    // -03:30 takes 12:00 to 08:30, and timezone_to_utc brings it back.
    zr_date_t v = ymd(2024, 1, 1, 12);
    const timezone_t ahead = parsed("+00:30"), behind = parsed("-03:30");
    timezone_add_offset(&ahead, &v);
    EXPECT_EQ(text(v), "2024-01-01 12:30:00");
    timezone_sub_offset(&ahead, &v);
    timezone_add_offset(&behind, &v);
    EXPECT_EQ(text(v), "2024-01-01 08:30:00");
    timezone_to_utc(const_cast<timezone_t*>(&behind), &v, nullptr);
    EXPECT_EQ(text(v), "2024-01-01 12:00:00");
    timezone_t just_behind = parsed("-00:30");
    timezone_add_offset(&just_behind, &v);
    EXPECT_EQ(text(v), "2024-01-01 11:30:00");
    timezone_to_utc(&just_behind, &v, nullptr);
    EXPECT_EQ(text(v), "2024-01-01 12:00:00");
}

TEST_F(TimeZone, RegionNamesAnyCase) {
    const int32_t seoul = zonetab_lookup("Asia/Seoul");
    ASSERT_GE(seoul, 0);
    // Letter case and surrounding blanks don't matter, and the zone stores the table's id, so the
    // name comes back in the table's own spelling.
    for (const char* s : {"Asia/Seoul", "asia/seoul", "ASIA/SEOUL  ", " \tAsia/Seoul"}) {
        const timezone_t tz = parsed(s);
        EXPECT_EQ(timezone_get_field(&tz, 3), seoul) << s;
        EXPECT_EQ(name_of(tz), "Asia/Seoul");
    }
    timezone_t tz;
    timezone_init(&tz);
    EXPECT_EQ(raised([&] { parsed("Asia/Nowhere"); }), ERROR_DT_INVALID_TZ_REGION);
    const std::string long_name(65, 'a');
    // This call returns its error code instead of raising it, so it needs no raised().
    EXPECT_EQ(timezone_set_region_by_name(&tz, long_name.c_str(), 65), ERROR_DT_INVALID_TZ_REGION);
    // An empty or null name means UTC to the lookup, whereas timezone_parse refuses both.
    EXPECT_EQ(zonetab_lookup(""), TZ_ID_UTC);
    EXPECT_EQ(zonetab_lookup(nullptr), TZ_ID_UTC);
    // An id is a position in the table, so adding or reordering zones moves these.
    EXPECT_STREQ(zonetab_get_name(0), "Africa/Abidjan");
    EXPECT_STREQ(zonetab_get_name(412), "Etc/UTC");
    EXPECT_STREQ(zonetab_get_name(579), "Zulu");
    EXPECT_EQ(raised([&] { timezone_get_field(&tz, 4); }), ERROR_DT_INVALID_UNIT);
}

// Sizes count the closing NUL: 5 bytes leave room for "Asia" and 3 for "KD" of "KDT". Cutting a
// name short raises nothing. A fixed offset has no abbreviation and yields an empty string.
TEST_F(TimeZone, NamesAreWrittenWithinSize) {
    const timezone_t seoul = parsed("Asia/Seoul"), offset = parsed("-03:30");
    EXPECT_EQ(name_of(seoul, 5), "Asia");
    EXPECT_EQ(name_of(offset, 4), "-03");
    char buf[4] = "xyz";
    timezone_get_name(&offset, buf, 0);
    EXPECT_STREQ(buf, "xyz");
    const zr_date_t summer = ymd(1988, 7, 1);
    char abbr[3];
    timezone_get_abbr(&seoul, &summer, abbr, sizeof abbr);
    EXPECT_STREQ(abbr, "KD");
    timezone_get_abbr(&offset, &summer, abbr, sizeof abbr);
    EXPECT_STREQ(abbr, "");
}

// Table and record counts of the generated data hold for tzdata 2025b.
TEST_F(TimeZone, RecordCountsOfTheRelease) {
    if (std::strcmp(zonetab_get_release(), "2025b") != 0)
        GTEST_SKIP() << "zone data from tzdata " << zonetab_get_release() << ", counts are 2025b's";
    struct {
        const char* zone;
        int32_t records;
    } const cases[] = {{"Europe/Berlin", 338}, {"America/St_Johns", 530}, {"Asia/Seoul", 58},
                       {"Asia/Kolkata", 14},   {"Etc/UTC", 1},           {"Zulu", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(zone_internal::record_count(zonetab_lookup(c.zone)), c.records) << c.zone;
}

// Two records describe one change. The newer holds the first second of the new period, the older
// the last second of the one before: 17:00:00 and 16:59:59 UTC. Their local times, 02:00:00 KST
// and 02:59:59 KDT, overlap, which is how a repeated hour appears in the data.
TEST_F(TimeZone, RecordsRunNewestFirstInPairs) {
    const int32_t seoul = zonetab_lookup("Asia/Seoul");
    const auto r0 = zone_internal::record_at(seoul, 0), r1 = zone_internal::record_at(seoul, 1);
    const auto as_date = [](const uint8_t* p) {
        zr_date_t d;
        std::memcpy(d.bytes, p, 8);
        return text(d);
    };
    EXPECT_EQ(r0.hours(), 9);
    EXPECT_EQ(as_date(r0.utc()), "1988-10-08 17:00:00");
    EXPECT_EQ(as_date(r0.local()), "1988-10-09 02:00:00");
    EXPECT_EQ(r0.abbr(), "KST");
    EXPECT_EQ(r1.hours(), 10);
    EXPECT_EQ(as_date(r1.utc()), "1988-10-08 16:59:59");
    EXPECT_EQ(as_date(r1.local()), "1988-10-09 02:59:59");
    EXPECT_EQ(r1.abbr(), "KDT");
    const int32_t n = zone_internal::record_count(seoul);
    // The oldest record is local mean time, used before standard time came in.
    EXPECT_EQ(zone_internal::record_at(seoul, n - 1).abbr(), "LMT");
    const auto utc = zone_internal::record_at(zonetab_lookup("Etc/UTC"), 0);
    // A zone without changes has a single record, dated early enough to cover the dates in use.
    EXPECT_EQ(as_date(utc.utc()), "-9999-01-01 00:00:00");
}

TEST_F(TimeZone, SeoulGapAndOverlapOf1988) {
    timezone_t tz = parsed("Asia/Seoul");
    // Clocks go from 02:00 straight to 03:00 that night, so 02:30 has no UTC time.
    zr_date_t v = ymd(1988, 5, 8, 2, 30);
    EXPECT_EQ(raised([&] { timezone_to_utc(&tz, &v, nullptr); }), ERROR_DT_INVALID_DST_PERIOD);
    struct {
        const char* abbr;
        int32_t code;
        const char* utc;
        int hours;
    } const cases[] = {{nullptr, 0, "1988-10-08 17:30:00", 9},
                       {"", 0, "1988-10-08 17:30:00", 9},
                       {"KST", 0, "1988-10-08 17:30:00", 9},
                       {"KDT", 0, "1988-10-08 16:30:00", 10},
                       {"JST", ERROR_DT_INVALID_TZD_INPUT, nullptr, 0}};
    for (const auto& c : cases) {
        // The previous pass may have converted v to UTC in place, so it has to be set again.
        v = ymd(1988, 10, 9, 2, 30);
        EXPECT_EQ(raised([&] { timezone_to_utc(&tz, &v, c.abbr); }), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(text(v), c.utc);
        // Converting to UTC writes the offset it chose into the zone, so later readers know which
        // of the two 02:30s was meant.
        EXPECT_EQ(timezone_get_field(&tz, 0), c.hours);
    }
    v = ymd(1988, 7, 1, 12);
    // An abbreviation must be in force at that local time. KST is a real Seoul abbreviation, but
    // in July 1988 only KDT applies.
    EXPECT_EQ(raised([&] { timezone_to_utc(&tz, &v, "KST"); }), ERROR_DT_INVALID_TZD_INPUT);
    timezone_t local{};
    // 16:30 UTC is half an hour before the change at 17:00, so the first 02:30 results, still at
    // +10.
    v = ymd(1988, 10, 8, 16, 30);
    timezone_to_local(&tz, &v, &local);
    EXPECT_EQ(text(v), "1988-10-09 02:30:00");
    EXPECT_EQ(timezone_get_field(&local, 0), 10);
    EXPECT_EQ(timezone_get_field(&local, 3), timezone_get_field(&tz, 3));
}

// Local-mean-time offsets under an hour convert with their own sign.
TEST_F(TimeZone, RegionOffsetsUnderAnHourKeepTheirSign) {
    // Both zones have an hour part of 0, Dublin at 25 minutes behind and Amsterdam at 19 ahead, so
    // the sign can't be taken from the hours.
    struct {
        const char* zone;
        const char* utc;
        const char* local;
    } const cases[] = {{"Europe/Dublin", "1880-06-01 12:00:00", "1880-06-01 11:35:00"},
                       {"Europe/Amsterdam", "1880-06-01 12:00:00", "1880-06-01 12:19:00"}};
    for (const auto& c : cases) {
        const timezone_t tz = parsed(c.zone);
        zr_date_t v = ymd(1880, 6, 1, 12);
        timezone_to_local(&tz, &v, nullptr);
        EXPECT_EQ(text(v), c.local) << c.zone;
        // Converting to UTC may write to the zone, so it works on a copy of the const one.
        timezone_t back = tz;
        timezone_to_utc(&back, &v, nullptr);
        EXPECT_EQ(text(v), c.utc) << c.zone;
    }
}

TEST_F(TimeZone, WindowsMapNamesZonesOfTheTable) {
    ASSERT_EQ(zone_internal::windows_zone_count(), 98);
    // A row whose target is missing from the zone table would give a negative id, which this finds
    // for each standard name.
    for (int32_t row = 0; row < zone_internal::windows_zone_count(); ++row)
        EXPECT_GE(zone_internal::windows_zone_id(zone_internal::windows_zone_standard_name(row)), 0)
            << zone_internal::windows_zone_standard_name(row);
    const int32_t seoul = zonetab_lookup("Asia/Seoul");
    EXPECT_EQ(zone_internal::windows_zone_id("Korea Standard Time"), seoul);
    EXPECT_EQ(zone_internal::windows_zone_id("Korea Daylight Time"), seoul);
    EXPECT_EQ(zone_internal::windows_zone_id("UTC-02"), zonetab_lookup("Etc/GMT-2"));
    // An abbreviation isn't a Windows zone name, and an unknown name gives -1 rather than a raise.
    EXPECT_EQ(zone_internal::windows_zone_id("KST"), -1);
}

class LocalZoneFiles : public ::testing::Test {
protected:
    // Stands in for the system's two configuration files with ones in the temporary directory,
    // while the zone files to compare with are the machine's own. Either file may be absent.
    int32_t detect() const {
        return zone_internal::zone_id_from_files(dir_.join("localtime").c_str(),
                                                 dir_.join("timezone").c_str(), "/usr/share/zoneinfo");
    }
    zr_test::TempDir dir_{"zone_test"};
};

TEST_F(LocalZoneFiles, LinkTargetBelowZoneinfo) {
    // The target need not exist: the zone is read from the link's path, after "zoneinfo/".
    std::filesystem::create_symlink("/somewhere/zoneinfo/Asia/Seoul", dir_.join("localtime"));
    EXPECT_EQ(detect(), zonetab_lookup("Asia/Seoul"));
}

TEST_F(LocalZoneFiles, TimezoneFileThenEqualBytes) {
    // A plain copy has no path to read a name from, so its bytes are compared with the installed
    // zone files. Asia/Calcutta and Asia/Kolkata have the same content and the former comes first.
    // Once a timezone file names a known zone, that name wins over the bytes, and its line end is
    // ignored.
    std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Kolkata", dir_.join("localtime"));
    EXPECT_EQ(detect(), zonetab_lookup("Asia/Calcutta"));  // the first name of those bytes
    std::ofstream(dir_.join("timezone")) << "Europe/Paris\n";
    EXPECT_EQ(detect(), zonetab_lookup("Europe/Paris"));
}

TEST_F(LocalZoneFiles, NothingTellsTheZone) {
    EXPECT_EQ(detect(), -1);
    // Files that exist but hold no zone data or an unknown name end in -1, as absent ones do.
    std::ofstream(dir_.join("localtime")) << "not a zone";
    std::ofstream(dir_.join("timezone")) << "Nowhere/Else";
    EXPECT_EQ(detect(), -1);
}

// A zone file is a few KiB: a link to an endless device is refused, not read
// until memory runs out.
TEST_F(LocalZoneFiles, EndlessFilesAreNotReadWhole) {
    std::filesystem::create_symlink("/dev/zero", dir_.join("localtime"));
    std::filesystem::create_symlink("/dev/zero", dir_.join("timezone"));
    EXPECT_EQ(detect(), -1);
}

// TZ is read once per process (a snapshot of the environment), so each form
// is checked in a process of its own.
struct tz_form {
    const char* tz;  // nullptr: unset
    int32_t code;
    int region;  // -1: the system's zone
    int hours, minutes;
    const char* name;  // an offset zone's name, with the whole offset's sign
};

TEST(TimeZoneSession, EachTzFormInItsOwnProcess) {
    // This style runs the test program anew for each child instead of only forking, so the child
    // reads TZ afresh and inherits no snapshot from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the POSIX form the number is what to add to local time to reach UTC, so its sign is
    // reversed: "KST-9" is +09:00 and "XYZ+0:30" is -00:30. Region names given through TZ end up
    // as fixed offsets, not as regions. An empty TZ means UTC, unlike an unset one, which falls
    // back to the system's zone.
    const tz_form forms[] = {
        {"KST-9", 0, TZ_ID_OFFSET, 9, 0, "+09:00"},
        {"NST+3:30NDT", 0, TZ_ID_OFFSET, -3, 30, "-03:30"},
        {"", 0, TZ_ID_OFFSET, 0, 0, "+00:00"},
        {"<odd>", ERROR_DT_INVALID_TZ_REGION, 0, 0, 0, nullptr},
        {"Nowhere/Zone", ERROR_DT_INVALID_TZ_REGION, 0, 0, 0, nullptr},
        {"XYZ+0:30", 0, TZ_ID_OFFSET, 0, 30, "-00:30"},
        {":Asia/Seoul", 0, TZ_ID_OFFSET, 9, 0, "+09:00"},
        {":/usr/share/zoneinfo/Asia/Kolkata", 0, TZ_ID_OFFSET, 5, 30, "+05:30"},
        {":Nowhere", ERROR_DT_INVALID_TZ_REGION, 0, 0, 0, nullptr},
        {"Asia/Kolkata", 0, TZ_ID_OFFSET, 5, 30, "+05:30"},
        {"Etc/GMT-14", 0, TZ_ID_OFFSET, 14, 0, "+14:00"},
        {nullptr, 0, -1, 0, 0, nullptr},
    };
    for (const tz_form& f : forms) {
        // Has to be set before the child starts, since the child takes its environment from here.
        zr_test::ScopedEnv tz_env("TZ", f.tz);
        EXPECT_EXIT(zr_test::run_child_checks([&] {
                        // This test has no fixture to supply a session stack, so the child makes
                        // its own before anything can raise.
                        zr_test::ScopedSessionStack session;
                        timezone_t tz;
                        ASSERT_EQ(raised([&] { timezone_get_session_zone(&tz); }), f.code);
                        if (f.code != 0) return;
                        // The system's zone differs between machines, so its id is looked up when
                        // the test runs.
                        const int region = f.region < 0 ? zonetab_get_local_zone_id() : f.region;
                        EXPECT_EQ(timezone_get_field(&tz, 3), region);
                        EXPECT_EQ(timezone_get_field(&tz, 0), f.hours);
                        EXPECT_EQ(timezone_get_field(&tz, 1), f.minutes);
                        if (f.name != nullptr) {
                            EXPECT_EQ(name_of(tz), f.name);
                        }
                    }),
                    ::testing::ExitedWithCode(0), "")
            << (f.tz ? f.tz : "(unset)");
    }
}

}  // namespace
