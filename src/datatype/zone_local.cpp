/*
 * The system's zone: the Windows zone map against the zone name the standard
 * library reports, then /etc/localtime's link target below a zoneinfo
 * directory, /etc/timezone, and the zone whose TZif bytes equal
 * /etc/localtime's. Detection never fails: anything else gives "Etc/UTC".
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "zone_internal.h"

namespace zone_internal {

namespace {

// Windows standard-time names and the zone each stands for; the daylight
// name is the standard name with "Standard" replaced by "Daylight".
struct windows_zone {
    // Compared byte for byte and over the whole name by windows_zone_id, so case matters and a
    // prefix is not enough.
    const char* standard_name;
    // A name for zonetab_lookup, which ignores case; it has to be among zone_names, or the row
    // yields -1.
    const char* zone;
};

// The table is scanned from the top and the first match wins. Several rows may share a zone, as
// Azerbaijan and Caucasus both give Asia/Baku, so a zone does not lead back to a single Windows
// name.
constexpr windows_zone kWindowsZones[] = {
    {"Afghanistan Standard Time", "Asia/Kabul"},
    {"Alaskan Standard Time", "US/Alaska"},
    {"Arab Standard Time", "Asia/Kuwait"},
    {"Arabian Standard Time", "Asia/Muscat"},
    {"Arabic Standard Time", "Asia/Baghdad"},
    {"Argentina Standard Time", "America/Buenos_Aires"},
    {"Armenian Standard Time", "Asia/Yerevan"},
    {"Atlantic Standard Time", "Canada/Atlantic"},
    {"AUS Central Standard Time", "Australia/Darwin"},
    {"AUS Eastern Standard Time", "Australia/Canberra"},
    {"Azerbaijan Standard Time", "Asia/Baku"},
    {"Azores Standard Time", "Atlantic/Azores"},
    {"Bangladesh Standard Time", "Asia/Dhaka"},
    {"Canada Central Standard Time", "Canada/Saskatchewan"},
    {"Cape Verde Standard Time", "Atlantic/Cape_Verde"},
    {"Caucasus Standard Time", "Asia/Baku"},
    {"Cen. Australia Standard Time", "Australia/Adelaide"},
    {"Central America Standard Time", "CST6CDT"},
    {"Central Asia Standard Time", "Asia/Dhaka"},
    {"Central Brazilian Standard Time", "America/Cuiaba"},
    {"Central Europe Standard Time", "Europe/Belgrade"},
    {"Central European Standard Time", "Europe/Sarajevo"},
    {"Central Pacific Standard Time", "Pacific/Noumea"},
    {"Central Standard Time", "US/Central"},
    {"Central Standard Time (Mexico)", "America/Mexico_City"},
    {"China Standard Time", "Asia/Hong_Kong"},
    {"Dateline Standard Time", "Etc/GMT+12"},
    {"E. Africa Standard Time", "Africa/Nairobi"},
    {"E. Australia Standard Time", "Australia/Brisbane"},
    {"E. Europe Standard Time", "Europe/Bucharest"},
    {"E. South America Standard Time", "America/Araguaina"},
    {"Eastern Standard Time", "US/Eastern"},
    {"Egypt Standard Time", "Africa/Cairo"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"Fiji Standard Time", "Pacific/Fiji"},
    {"FLE Standard Time", "Europe/Helsinki"},
    {"Georgian Standard Time", "Asia/Tbilisi"},
    {"GMT Standard Time", "Europe/London"},
    {"Greenland Standard Time", "America/Godthab"},
    {"Greenwich Standard Time", "Africa/Casablanca"},
    {"GTB Standard Time", "Europe/Athens"},
    {"Hawaiian Standard Time", "US/Hawaii"},
    {"India Standard Time", "Asia/Calcutta"},
    {"Iran Standard Time", "Asia/Tehran"},
    {"Jerusalem Standard Time", "Asia/Jerusalem"},
    {"Jordan Standard Time", "Asia/Amman"},
    {"Kamchatka Standard Time", "Asia/Kamchatka"},
    {"Korea Standard Time", "Asia/Seoul"},
    {"Mauritius Standard Time", "Indian/Mauritius"},
    {"Mexico Standard Time", "America/Mexico_City"},
    {"Mexico Standard Time 2", "America/Chihuahua"},
    {"Mid-Atlantic Standard Time", "Atlantic/South_Georgia"},
    {"Middle East Standard Time", "Asia/Beirut"},
    {"Montevideo Standard Time", "America/Montevideo"},
    {"Morocco Standard Time", "Africa/Casablanca"},
    {"Mountain Standard Time", "US/Mountain"},
    {"Mountain Standard Time (Mexico)", "America/Chihuahua"},
    {"Myanmar Standard Time", "Asia/Rangoon"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"Namibia Standard Time", "Africa/Windhoek"},
    {"Nepal Standard Time", "Asia/Katmandu"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"Newfoundland Standard Time", "Canada/Newfoundland"},
    {"North Asia East Standard Time", "Asia/Irkutsk"},
    {"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {"Pacific SA Standard Time", "America/Santiago"},
    {"Pacific Standard Time", "US/Pacific"},
    {"Pacific Standard Time (Mexico)", "America/Tijuana"},
    {"Pakistan Standard Time", "Asia/Karachi"},
    {"Paraguay Standard Time", "America/Asuncion"},
    {"Romance Standard Time", "Europe/Brussels"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"SA Eastern Standard Time", "America/Buenos_Aires"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"SA Western Standard Time", "America/Caracas"},
    {"Samoa Standard Time", "Pacific/Midway"},
    {"SE Asia Standard Time", "Asia/Bangkok"},
    {"Malay Peninsula Standard Time", "Asia/Kuala_Lumpur"},
    {"South Africa Standard Time", "Africa/Harare"},
    {"Sri Lanka Standard Time", "Asia/Colombo"},
    {"Taipei Standard Time", "Asia/Taipei"},
    {"Tasmania Standard Time", "Australia/Hobart"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Tonga Standard Time", "Pacific/Tongatapu"},
    {"Ulaanbaatar Standard Time", "Asia/Ulaanbaatar"},
    {"US Eastern Standard Time", "US/Eastern"},
    {"US Mountain Standard Time", "US/Arizona"},
    {"Coordinated Universal Time", "UTC"},
    {"UTC+12", "Etc/GMT+12"},
    {"UTC-02", "Etc/GMT-2"},
    {"UTC-11", "Etc/GMT-11"},
    {"Venezuela Standard Time", "America/Caracas"},
    {"Vladivostok Standard Time", "Asia/Vladivostok"},
    {"W. Australia Standard Time", "Australia/Perth"},
    {"W. Europe Standard Time", "CET"},
    {"West Asia Standard Time", "Asia/Karachi"},
    {"West Pacific Standard Time", "Pacific/Guam"},
    {"Yakutsk Standard Time", "Asia/Yakutsk"},
};
// Adding or removing a row breaks the build until this number is changed with it, so a row lost in
// an edit is noticed.
static_assert(std::size(kWindowsZones) == 98);

// "Standard" and "Daylight" both have eight letters, so the two names must be equally long and
// differ only in those eight places. For "Tokyo Standard Time" the word starts at 6: the first six
// characters and everything from 14 on must agree, which accepts "Tokyo Daylight Time".
bool is_daylight_name_of_(std::string_view standard, std::string_view name) {
    const size_t at = standard.find("Standard");
    // Rows such as "UTC-11" have no daylight form, so only the name itself matches.
    if (at == std::string_view::npos) return name == standard;
    // The size test has to come first: substr throws when its start lies beyond the end, and a
    // shorter name could cause that.
    return name.size() == standard.size() && name.substr(0, at) == standard.substr(0, at) &&
           name.substr(at, 8) == "Daylight" && name.substr(at + 8) == standard.substr(at + 8);
}

// Zone files are a few KiB; anything far larger (or endless, such as a link
// to a device) is not one and is not read whole.
constexpr std::streamsize kMaxZoneFileBytes = 1 << 20;

// Fills *out with the whole file and returns true, also for an empty file. After a false return
// *out may hold leftover buffer bytes and must not be used.
bool read_file_(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The one byte beyond the limit tells a file of exactly kMaxZoneFileBytes, which is accepted,
    // from a longer one, which is refused.
    out->resize(static_cast<size_t>(kMaxZoneFileBytes) + 1);
    in.read(out->data(), kMaxZoneFileBytes + 1);
    const std::streamsize got = in.gcount();
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case here; only badbit means a real read error.
    if (in.bad() || got > kMaxZoneFileBytes) return false;
    out->resize(static_cast<size_t>(got));
    return true;
}

// Gives -1 when the path is missing or is a regular file instead of a link, which lets
// zone_id_from_files go on to its next source.
int32_t zone_of_link_(const char* localtime) {
    char target[4096];
    const ssize_t n = readlink(localtime, target, sizeof target - 1);
    if (n <= 0) return -1;
    // readlink writes no terminating zero, so the length has to come from n. A relative target
    // works too: "../usr/share/zoneinfo/Asia/Seoul" is cut after "zoneinfo/" like an absolute one.
    return zone_id_of_path(std::string_view(target, static_cast<size_t>(n)));
}

int32_t zone_of_name_file_(const char* timezone_file) {
    std::string text;
    if (!read_file_(timezone_file, &text)) return -1;
    // Keeps the first word only, so "Asia/Seoul\n" becomes "Asia/Seoul". Text that begins with a
    // blank or line end becomes empty, which zone_id_of_path answers with -1.
    const size_t end = text.find_first_of(" \t\r\n");
    if (end != std::string::npos) text.resize(end);
    return zone_id_of_path(text);
}

// Finds the zone when /etc/localtime is a copy and not a link. Ids are tried in ascending order,
// so among zones with identical files the lowest id is returned, which may be another name for the
// same rules.
int32_t zone_of_bytes_(const char* localtime, const char* zoneinfo_dir) {
    std::string wanted, candidate;
    // Without the "TZif" mark the file is no compiled zone, and the walk over the whole zoneinfo
    // directory is spared. An empty or shorter file fails this comparison as well.
    if (!read_file_(localtime, &wanted) || wanted.compare(0, 4, "TZif") != 0) return -1;
    for (int32_t id = 0; id < TZ_ID_MAX; ++id) {
        const std::string path = std::string(zoneinfo_dir) + "/" + zone_names[id];
        // Only a file of the same size can hold the same bytes.
        std::error_code ec;
        // With an error code passed in, file_size does not throw for a zone that is not installed;
        // that zone is skipped.
        if (std::filesystem::file_size(path, ec) != wanted.size() || ec) continue;
        if (read_file_(path.c_str(), &candidate) && candidate == wanted) return id;
    }
    return -1;
}

}  // namespace

// Both "Pacific Standard Time" and "Pacific Daylight Time" give the id of US/Pacific. The result
// is -1 for a name in no row, and also when the matched row's zone is not in the zone table.
int32_t windows_zone_id(std::string_view windows_name) {
    for (const windows_zone& z : kWindowsZones) {
        if (windows_name == z.standard_name || is_daylight_name_of_(z.standard_name, windows_name))
            return zonetab_lookup(z.zone);
    }
    return -1;
}

int32_t windows_zone_count() { return static_cast<int32_t>(std::size(kWindowsZones)); }

// Valid rows run from 0 to windows_zone_count() - 1. The text is a string literal, so the caller
// must not free it.
const char* windows_zone_standard_name(int32_t row) {
    ZR_ASSERT(row >= 0 && row < windows_zone_count());
    return kWindowsZones[row].standard_name;
}

// Accepts a path or a bare zone name. In "/usr/share/zoneinfo/Asia/Seoul" the directory starts at
// 11 and is 9 long, so 20 characters are dropped and "Asia/Seoul" is looked up, ignoring case. An
// absolute path with no "zoneinfo/" in it gives -1.
int32_t zone_id_of_path(std::string_view path) {
    constexpr std::string_view kDir = "zoneinfo/";
    const size_t at = path.rfind(kDir);
    if (path.starts_with("/") && at == std::string_view::npos) return -1;
    if (at != std::string_view::npos) path.remove_prefix(at + kDir.size());
    // A longer text names no zone.
    if (path.empty() || path.size() >= TZ_NAME_SIZE) return -1;
    // zonetab_find needs a zero-terminated string, which a string_view does not promise. The size
    // test above leaves room for the zero.
    char name[TZ_NAME_SIZE];
    std::memcpy(name, path.data(), path.size());
    name[path.size()] = '\0';
    return zonetab_find(name, 0, TZ_ID_MAX - 1);
}

// The first source that gives a zone wins. Id 0 is a valid zone, so only a negative value moves
// on. The byte comparison comes last because it may examine every zone's file and cannot tell
// apart zones with equal contents.
int32_t zone_id_from_files(const char* localtime, const char* timezone_file,
                           const char* zoneinfo_dir) {
    int32_t zone = zone_of_link_(localtime);
    if (zone < 0) zone = zone_of_name_file_(timezone_file);
    if (zone < 0) zone = zone_of_bytes_(localtime, zoneinfo_dir);
    return zone;
}

}  // namespace zone_internal

int32_t zonetab_get_local_zone_id(void) {
    const time_t now = std::time(nullptr);
    struct tm tm {};
    if (localtime_r(&now, &tm) == nullptr) return TZ_ID_UTC;
    char name[256];
    // strftime returns 0 when the name is empty or does not fit, and the buffer's contents are
    // then not to be relied on. A short name such as "KST" matches no Windows row and falls
    // through to the files.
    if (std::strftime(name, sizeof name, "%Z", &tm) > 0) {
        const int32_t zone = zone_internal::windows_zone_id(name);
        if (zone >= 0) return zone;
    }
    const int32_t zone =
        zone_internal::zone_id_from_files("/etc/localtime", "/etc/timezone", "/usr/share/zoneinfo");
    return zone >= 0 ? zone : TZ_ID_UTC;
}
