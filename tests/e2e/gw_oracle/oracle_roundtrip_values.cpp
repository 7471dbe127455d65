// Values and their expected storage for the round-trip test (see
// oracle_roundtrip_values.h). Canonical texts: a timestamp as
// "YYYY-MM-DD HH24:MI:SS.US AD|BC" (to_char's form), a NUMBER as the
// library's scientific text, an INTERVAL YEAR TO MONTH as its months, a DAY
// TO SECOND as its nanoseconds, text as it is, RAW as hex.
#include "oracle_roundtrip_values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace zr_test::roundtrip {

namespace {

// Draws random bind values from a seed and works out the text each one should read back as.
// generate pairs a column from columns with a Value made by its kind's generator, which fills the
// typed bytes, the library's bytes and, except for RAW, a text form from the same drawn parts.
// expected decodes the library bytes, rounds them to the column's precision and gives canonical
// text, or nullopt for a refusal. canonical_fetched and canonical_libpq bring both ways of reading
// the column to that same text, so plain string equality decides. All generators share one random
// stream, so an added or removed draw changes the values drawn after it.
constexpr int64_t kNsPerSec = 1000000000;
constexpr int32_t kMaxDays = 999999999;  // nine digits, what a fetch gives back
// Cases of a seed by kind: most where the edges are.
constexpr std::pair<Kind, int> kCasesOfKind[] = {
    {Kind::number, 10},   {Kind::text, 3},          {Kind::raw, 2},
    {Kind::datetime, 30}, {Kind::year_to_month, 8}, {Kind::day_to_second, 15}};
// Ten entries, because the tie formulas below read index k + 1 with k up to 8.
constexpr int64_t kPow10[] = {1,      10,      100,      1000,      10000,
                              100000, 1000000, 10000000, 100000000, 1000000000};

// The standard fixes the output of mt19937_64 for a given seed, and the ranges are reduced by %
// here, so no library-specific distribution takes part in the values.
class Random_ {
  public:
    explicit Random_(uint32_t seed) : engine_(seed) {}
    // Uniform in [low, high].
    int64_t between(int64_t low, int64_t high) {
        // Needs low <= high. The span counts both ends: between(0, 8) takes the remainder by 9 and
        // gives 0 to 8.
        return low + static_cast<int64_t>(engine_() % static_cast<uint64_t>(high - low + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        // N comes from the array's type, so a list can grow or shrink without a count to keep in
        // step.
        return items[between(0, N - 1)];
    }

  private:
    std::mt19937_64 engine_;
};

// ---- timestamps -----------------------------------------------------------

struct Fields {
    int year, month, day, hour, minute, second;
    int32_t nsec;
};

// TIMESTAMP bytes of any fields, valid in the library's calendar or not.
Bytes timestamp_of_(const Fields& f) {
    const int32_t ns = f.nsec;
    // Century and year of century are each stored plus 100. Division truncates toward zero, so a
    // BC year puts both bytes below 100: -4713 gives 53 and 87, while 1582 gives 115 and 182. The
    // nanoseconds fill the last four bytes, high byte first.
    return {static_cast<uint8_t>(f.year / 100 + 100),
            static_cast<uint8_t>(f.year % 100 + 100),
            static_cast<uint8_t>(f.month),
            static_cast<uint8_t>(f.day),
            static_cast<uint8_t>(f.hour),
            static_cast<uint8_t>(f.minute),
            static_cast<uint8_t>(f.second),
            0,
            static_cast<uint8_t>(ns >> 24),
            static_cast<uint8_t>(ns >> 16),
            static_cast<uint8_t>(ns >> 8),
            static_cast<uint8_t>(ns)};
}

zr_timestamp_t timestamp_from_(const Bytes& bytes) {
    zr_timestamp_t ts{};
    // Copies no more than the struct holds, and shorter input leaves the remaining bytes zero.
    std::memcpy(ts.bytes, bytes.data(),
                bytes.size() < sizeof ts.bytes ? bytes.size() : sizeof ts.bytes);
    return ts;
}

Fields fields_of_(const zr_timestamp_t& ts) {
    return {zr_timestamp_get_field(&ts, ZR_DT_YEAR),   zr_timestamp_get_field(&ts, ZR_DT_MONTH),
            zr_timestamp_get_field(&ts, ZR_DT_DAY),    zr_timestamp_get_field(&ts, ZR_DT_HOUR),
            zr_timestamp_get_field(&ts, ZR_DT_MINUTE), zr_timestamp_get_field(&ts, ZR_DT_SECOND),
            zr_timestamp_get_field(&ts, ZR_DT_NSEC)};
}

// The sign of the year becomes the era and the digits print its size, so -4713 shows as 4713 with
// BC. Whole microseconds print six digits, as the to_char pattern in libpq_expression does.
std::string canonical_timestamp_(const zr_timestamp_t& ts) {
    const Fields f = fields_of_(ts);
    char out[80];
    if (f.nsec % 1000 == 0)
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%06d %s", std::abs(f.year),
                      f.month, f.day, f.hour, f.minute, f.second, f.nsec / 1000,
                      f.year < 0 ? "BC" : "AD");
    else  // never a value the database holds: shown whole so it differs
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%09d %s", std::abs(f.year),
                      f.month, f.day, f.hour, f.minute, f.second, f.nsec, f.year < 0 ? "BC" : "AD");
    return out;
}

// The text a peer binds: the session's reading of dates, nine fraction
// digits at most, the era after the time.
std::string timestamp_text_(const Fields& f) {
    char out[80];
    std::snprintf(out, sizeof out, "%04d/%02d/%02d %02d:%02d:%02d", std::abs(f.year), f.month,
                  f.day, f.hour, f.minute, f.second);
    std::string text = out;
    // A zero fraction is left out altogether. The trimming loop relies on that: a nonzero fraction
    // has a digit other than 0 to stop at, so 120000000 becomes ".12" and the dot is never
    // reached.
    if (f.nsec != 0) {
        std::snprintf(out, sizeof out, ".%09d", f.nsec);
        std::string fraction = out;
        while (fraction.back() == '0')
            fraction.pop_back();
        text += fraction;
    }
    return f.year < 0 ? text + " BC" : text;
}

// A fraction of nine digits: none, random digits, one that rounds up at
// some precision (1 - 5 x 10^k and its neighbours), or a tie at some digit.
int32_t fraction_(Random_& random) {
    // k picks the digit the 5 falls on: 5 x 10^k nanoseconds is half a unit at precision 8 - k.
    // For k = 2 that is 500 ns, half a microsecond.
    const int k = static_cast<int>(random.between(0, 8));
    switch (random.between(0, 3)) {
        case 0:
            return 0;
        case 1: {
            const int digits = static_cast<int>(random.between(1, 9));
            // Draws the leading digits and shifts them into place: three digits and a draw of 42
            // give 042000000, a fraction of .042.
            return static_cast<int32_t>(random.between(0, kPow10[digits] - 1) * kPow10[9 - digits]);
        }
        case 2: {
            const int64_t late = kNsPerSec - 5 * kPow10[k];
            // With k = 2, late is 999999500, which reaches a whole second at precision 6, while
            // the -1 neighbour 999999499 rounds down there. The largest delta ends at 999999999,
            // so the fraction stays below one second.
            const int64_t deltas[] = {0, 0, -1, 1, random.between(0, 5 * kPow10[k] - 1)};
            return static_cast<int32_t>(late + random.pick(deltas));
        }
        default:
            // Random digits above position k, a 5 on it and zeros below: k = 2 with a draw of
            // 123456 gives 123456500, a tie at precision 6. For k = 8 the range is only 0, which
            // leaves 500000000.
            return static_cast<int32_t>(
                random.between(0, kNsPerSec / kPow10[k + 1] - 1) * kPow10[k + 1] + 5 * kPow10[k]);
    }
}

// A fraction that rounds up at some precision.
int32_t late_fraction_(Random_& random) {
    const int k = static_cast<int>(random.between(0, 8));
    // No delta is negative, unlike in fraction_, so the result carries into the next second at
    // precision 8 - k and at every lower one. The largest, 4 x 10^k, still stays under a full
    // second: 999999500 + 400 for k = 2.
    const int64_t deltas[] = {0, 0, 1, 4 * kPow10[k]};
    return static_cast<int32_t>(kNsPerSec - 5 * kPow10[k] + random.pick(deltas));
}

// Draws a day number, both ends included, and lets the library turn it into calendar fields, so
// the day is one its calendar has. The time of day and the fraction are drawn separately.
Fields random_day_(Random_& random, int64_t first_day, int64_t last_day) {
    zr_date_t date{};
    zr_date_from_ymdhms(&date, 2000, 1, 1, 0, 0, 0);
    zr_date_from_julian_day(&date, static_cast<int32_t>(random.between(first_day, last_day)));
    // A braced list is evaluated left to right, which fixes the order in which hour, minute,
    // second and fraction are drawn.
    return {zr_date_get_field(&date, ZR_DT_YEAR),
            zr_date_get_field(&date, ZR_DT_MONTH),
            zr_date_get_field(&date, ZR_DT_DAY),
            static_cast<int>(random.between(0, 23)),
            static_cast<int>(random.between(0, 59)),
            static_cast<int>(random.between(0, 59)),
            fraction_(random)};
}

// Years before 1582 that are leap in the Julian calendar and not in the
// Gregorian one the database carries back.
constexpr int kJulianOnlyLeapYears[] = {100,  200,  300,  500,  600,  700,  900,
                                        1000, 1100, 1300, 1400, 1500, -101, -201,
                                        -301, -501, -601, -701, -901, -1001};

// library_holds is an output: it is true except for the skipped days set by hand in case 4, and
// expected refuses a value on its account.
Fields datetime_fields_(Random_& random, bool& library_holds) {
    library_holds = true;
    const int64_t first_gregorian = ZR_JULIAN_DAY_GREGORIAN;
    switch (random.between(0, 9)) {
        case 0:
        case 1:
        case 2:
            return random_day_(random, 0, ZR_JULIAN_DAY_MAX);
        case 3:  // the last second before the skipped days, a fraction that rounds into them
            // A carry from here has to land on 1582-10-15, the next day in the library's calendar,
            // and not on 1582-10-05.
            return {1582,
                    10,
                    4,
                    23,
                    59,
                    59,
                    random.chance(80) ? late_fraction_(random) : fraction_(random)};
        case 4: {  // around the skipped days
            // Four day numbers, two on each side of the change of calendar.
            Fields f = random_day_(random, first_gregorian - 2, first_gregorian + 1);
            if (random.chance(30)) {
                // These ten dates have no day number, so the fields are overwritten by hand and
                // keep the time already drawn. timestamp_of_ encodes them all the same.
                f.year = 1582, f.month = 10, f.day = static_cast<int>(random.between(5, 14));
                library_holds = false;
            }
            return f;
        }
        case 5: {  // the first years the library holds, 4713 and 4712 BC
            // All four rows are built before one is picked, so both fractions are drawn even when
            // another row or a random day is used.
            const Fields edges[] = {{-4713, 1, 1, 0, 0, 0, 0},
                                    {-4713, 12, 31, 12, 0, 0, 0},
                                    {-4713, 12, 31, 23, 59, 59, late_fraction_(random)},
                                    {-4712, 1, 1, 0, 0, 0, fraction_(random)}};
            // Day 0 is 1 January 4713 BC. That year has 366 days and the next 365, so 0 to 730
            // covers exactly the two years.
            return random.chance(70) ? random.pick(edges) : random_day_(random, 0, 730);
        }
        case 6: {  // the leap days only the Julian calendar has, and the second before them
            // There is no year 0, so the BC leap years sit one past a multiple of 100: 101 BC
            // counts as year -100. 400 and 401 BC are not listed because both calendars make them
            // leap.
            const int year = random.pick(kJulianOnlyLeapYears);
            // A carry from this second must reach 29 February; in the Gregorian calendar it would
            // be 1 March.
            if (random.chance(50))
                return {year, 2, 28, 23, 59, 59, late_fraction_(random)};
            // Only the drawn time and fraction are kept from this call; the date is replaced
            // below.
            Fields f = random_day_(random, 0, 0);
            f.year = year, f.month = 2, f.day = 29;
            return f;
        }
        case 7:  // the last second the library holds
            // A fraction that rounds to a full second has nowhere to carry to here, so
            // rounded_timestamp_ gives nullopt. One that stays below it is still stored:
            // .950000000 carries at precision 0 or 1 but not at 2.
            return {9999,
                    12,
                    31,
                    23,
                    59,
                    59,
                    random.chance(70) ? late_fraction_(random) : fraction_(random)};
        case 8: {  // a day's last second before 1582, a fraction that rounds across midnight
            Fields f = random_day_(random, 0, first_gregorian - 1);
            f.hour = 23, f.minute = 59, f.second = 59, f.nsec = late_fraction_(random);
            return f;
        }
        default: {  // a tie at some digit of a plain value
            Fields f = random_day_(random, 0, ZR_JULIAN_DAY_MAX);
            const int k = static_cast<int>(random.between(0, 8));
            // The same tie as in fraction_: k = 4 and a draw of 1234 give 123450000, which at
            // precision 4 rounds up to .1235.
            f.nsec = static_cast<int32_t>(
                random.between(0, kNsPerSec / kPow10[k + 1] - 1) * kPow10[k + 1] + 5 * kPow10[k]);
            return f;
        }
    }
}

Value datetime_(Random_& random) {
    Value value;
    const Fields f = datetime_fields_(random, value.library_holds);
    // The library's bytes and the text come from the same fields, so either form of the bind has
    // one expectation.
    value.library = timestamp_of_(f);
    value.text = timestamp_text_(f);
    value.shown = "TIMESTAMP " + *value.text;
    value.typed_type = kTimestamp;
    value.typed = value.library;
    // A DATE has no place for a fraction, so only a value without one may be cut down. The library
    // bytes keep their full length, and expected treats both forms alike.
    if (f.nsec == 0 &&
        random.chance(50)) {  // a DATE's bytes: the timestamp's first seven and a zero
        value.typed_type = kDate;
        value.typed.resize(8);
        value.typed[7] = 0;
        value.shown = "DATE " + *value.text;
    }
    return value;
}

// The library's rounding of `ts` to `precision` digits, half up, carried in
// its calendar; nullopt past 9999-12-31 23:59:59.999999999.
std::optional<zr_timestamp_t> rounded_timestamp_(zr_timestamp_t ts, int precision) {
    const int32_t nsec = zr_timestamp_get_field(&ts, ZR_DT_NSEC);
    // Works on the 9 - precision digits to be dropped: 999999500 at precision 6 drops three and
    // gives 1000000000, a full second.
    const int64_t rounded = zr_itv_round_digits(nsec, 9 - precision);
    // Cleared before either branch: the carry adds a whole second, and a fraction left in place
    // would survive it.
    zr_timestamp_set_field(&ts, ZR_DT_NSEC, 0, false, false);
    if (rounded < kNsPerSec) {
        zr_timestamp_set_field(&ts, ZR_DT_NSEC, static_cast<int32_t>(rounded), false, false);
        return ts;
    }
    zr_date_t date{};
    zr_date_from_timestamp(&date, &ts);
    // Checked before the addition, since the next second would lie past the last day the library
    // holds.
    if (zr_date_get_julian_day(&date) == ZR_JULIAN_DAY_MAX &&
        zr_timestamp_get_field(&ts, ZR_DT_HOUR) == 23 &&
        zr_timestamp_get_field(&ts, ZR_DT_MINUTE) == 59 &&
        zr_timestamp_get_field(&ts, ZR_DT_SECOND) == 59)
        return std::nullopt;
    // The library does the carry, so midnight is crossed in its own calendar, with its leap days
    // and the skipped days.
    zr_timestamp_add_nsec(&ts, kNsPerSec);
    return ts;
}

// ---- intervals --------------------------------------------------------------

Value year_to_month_(Random_& random) {
    int64_t months;
    switch (random.between(0, 5)) {
        case 0:
        case 1: {
            const int digits = static_cast<int>(random.between(0, 9));
            // Years of zero to nine digits plus 0 to 11 months. Nine digits of years make up to
            // 11999999999 months, which needs 64 bits.
            months = random.between(0, kPow10[digits] - 1) * 12 + random.between(0, 11);
            break;
        }
        case 2:
            // 33333333 months of 30 days are 999999990 days, still nine digits; one month more
            // makes 1000000020, which is ten.
            months = 33333333 + random.between(-3, 3);
            break;  // a month counted as 30 days: nine digits of days
        case 3:
            months = random.between(33333334, 2147483647);
            break;  // past it, within the database's months
        case 4:
            months = 2147483647 + random.between(-3, 3);
            break;  // the database's last month
        default:
            // Starts from 999999999 years and 11 months; taking off up to 13 months reaches back
            // past a whole year, to 999999998 years and 10 months.
            months = 999999999LL * 12 + 11 - random.between(0, 13);
            break;  // the type's last
    }
    if (random.chance(40))
        months = -months;
    zr_itv_ytm_t ytm{};
    zr_itv_ytm_init(&ytm);
    zr_itv_ytm_set_total_month(&ytm, months);
    Value value;
    // Years and months are split from the size and the sign is written once in front: -14 months
    // becomes "-1-2". Dividing the negative number would put a sign on both parts.
    const int64_t size = months < 0 ? -months : months;
    value.text = std::string(months < 0 ? "-" : "") + std::to_string(size / 12) + "-" +
                 std::to_string(size % 12);
    value.shown = "INTERVAL YEAR TO MONTH " + *value.text;
    value.typed_type = kYearToMonth;
    value.typed.assign(ytm.bytes, ytm.bytes + sizeof ytm.bytes);
    value.library = value.typed;
    return value;
}

Value day_to_second_(Random_& random) {
    // The seconds and the fraction are drawn before the case is chosen, and some cases then
    // replace them.
    int64_t days = 0, seconds = random.between(0, 86399);
    int32_t nsec = fraction_(random);
    switch (random.between(0, 4)) {
        case 0:
        case 1: {
            const int digits = static_cast<int>(random.between(0, 9));
            days = random.between(0, kPow10[digits] - 1);
            break;
        }
        case 2:  // nine digits of days and a fraction that rounds up
            // At 23:59:59 a carry moves the day on: 999999998 becomes 999999999 and is kept, while
            // 999999999 becomes ten digits and is refused.
            days = kMaxDays - random.between(0, 1);
            seconds = 86399;
            nsec = late_fraction_(random);
            break;
        case 3: {  // a tie at the seventh digit
            seconds = random.between(0, 2);
            // Six random digits followed by 500, so the interval is a tie at precision 6:
            // .123456500 becomes .123457.
            nsec = static_cast<int32_t>(random.between(0, 999999) * 1000 + 500);
            break;
        }
        default:
            break;  // less than a day
    }
    const int sign = random.chance(40) ? -1 : 1;
    zr_itv_dts_t dts{};
    // The sign goes on each of the three fields, so they never disagree, while the text below
    // writes the plain sizes after a single minus.
    zr_itv_dts_set_field(&dts, ZR_ITV_FIELD_DAY, static_cast<int32_t>(sign * days));
    zr_itv_dts_set_field(&dts, ZR_ITV_FIELD_SECOND, static_cast<int32_t>(sign * seconds));
    zr_itv_dts_set_field(&dts, ZR_ITV_FIELD_NSEC, sign * nsec);
    char text[80];
    std::snprintf(text, sizeof text, "%s%lld %02lld:%02lld:%02lld.%09d", sign < 0 ? "-" : "",
                  static_cast<long long>(days), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  nsec);
    Value value;
    value.text = text;
    value.shown = "INTERVAL DAY TO SECOND " + *value.text;
    value.typed_type = kDayToSecond;
    value.typed.assign(dts.bytes, dts.bytes + sizeof dts.bytes);
    value.library = value.typed;
    return value;
}

zr_itv_dts_t day_to_second_from_(const Bytes& bytes) {
    zr_itv_dts_t dts{};
    std::memcpy(dts.bytes, bytes.data(),
                bytes.size() < sizeof dts.bytes ? bytes.size() : sizeof dts.bytes);
    return dts;
}

std::string canonical_day_to_second_(const zr_itv_dts_t& dts) {
    // Nine digits of days are about 8.6 x 10^22 nanoseconds, beyond 64 bits, so the first factor
    // is widened before anything is multiplied.
    const __int128 total = (__int128{zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_DAY)} * 86400 +
                            zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_SECOND)) *
                               kNsPerSec +
                           zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_NSEC);
    unsigned __int128 size = total < 0 ? -static_cast<unsigned __int128>(total) : total;
    std::string digits;
    // Digits come out lowest first and are put in front. The body runs once even for zero, which
    // therefore gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(size % 10)));
        size /= 10;
    } while (size != 0);
    return total < 0 ? "-" + digits : digits;
}

// The library's rounding of the interval's fraction to `precision` digits,
// half up in size, carried into seconds and days; nullopt past nine digits
// of days.
std::optional<zr_itv_dts_t> rounded_day_to_second_(zr_itv_dts_t dts, int precision) {
    const int32_t nsec = zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_NSEC);
    // Rounds the size and puts the sign back afterwards, so a negative tie moves away from zero:
    // -1500 ns at precision 6 becomes -2000.
    const int64_t size = zr_itv_round_digits(nsec < 0 ? -nsec : nsec, 9 - precision);
    // The old fraction is cleared first, so the addition brings in only the rounded one and the
    // library carries a full second into the larger fields. The double is exact, as the size is at
    // most 10^9.
    zr_itv_dts_set_field(&dts, ZR_ITV_FIELD_NSEC, 0);
    zr_itv_dts_add_nsec(&dts, static_cast<double>(nsec < 0 ? -size : size));
    const int32_t days = zr_itv_dts_get_field(&dts, ZR_ITV_FIELD_DAY);
    if (days > kMaxDays || days < -kMaxDays)
        return std::nullopt;
    return dts;
}

// ---- numbers ----------------------------------------------------------------

std::string digits_(Random_& random, int count) {
    // The first digit is 1 to 9, so the text has exactly count significant places with no leading
    // zero. count must be at least 1.
    std::string out(1, static_cast<char>('1' + random.between(0, 8)));
    for (int i = 1; i < count; ++i)
        out += static_cast<char>('0' + random.between(0, 9));
    return out;
}

// Scientific text of `digits` with the first at 10^exponent.
std::string scientific_(const std::string& digits, int exponent, bool negative) {
    // The point follows the first digit and is left out when there is no other: "123" at exponent
    // 5 gives "1.23E5", "1" gives "1E5".
    return (negative ? "-" : "") + digits.substr(0, 1) +
           (digits.size() > 1 ? "." + digits.substr(1) : "") + "E" + std::to_string(exponent);
}

Value number_(Random_& random) {
    const bool negative = random.chance(40);
    std::string text;
    switch (random.between(0, 6)) {
        case 0:
        case 1: {
            const int count = static_cast<int>(random.between(1, 38));
            // The lower bound keeps the last digit at 10^-130 or above: one digit may start at
            // -130, 38 digits at -93. The upper bound keeps the number below 1E126.
            text = scientific_(digits_(random, count),
                               static_cast<int>(random.between(-131 + count, 125)), negative);
            break;
        }
        case 2: {  // 38 digits near the top: 38 nines among them
            const std::string tops[] = {std::string(38, '9'), "1", digits_(random, 38),
                                        std::string(20, '9')};
            text = scientific_(random.pick(tops), 125, negative);
            break;
        }
        case 3:  // the smallest the database keeps
            text = scientific_(
                random.chance(50) ? "1" : digits_(random, static_cast<int>(random.between(1, 10))),
                -130, negative);
            break;
        case 4: {  // a tie or a plain fraction of a few digits
            const int whole = static_cast<int>(random.between(1, 12));
            const int fraction = static_cast<int>(random.between(0, 6));
            text = (negative ? "-" : "") + digits_(random, whole);
            if (fraction > 0)
                text += "." + digits_(random, fraction).substr(1) + "5";
            break;
        }
        case 5: {  // nines that round up past a column's digits
            const int whole = static_cast<int>(random.between(1, 12));
            const int fraction = static_cast<int>(random.between(0, 3));
            // Rounding ripples through all the nines: 99.995 at two decimals becomes 100.00. With
            // no fraction the 5 ends the whole part, and 9999995 in numeric(5,-2) rounds to
            // 10000000, one digit too many for the column.
            text = (negative ? "-" : "") + std::string(static_cast<size_t>(whole), '9') +
                   (fraction > 0 ? "." + std::string(static_cast<size_t>(fraction - 1), '9') + "5"
                                 : "5");
            break;
        }
        default: {  // 38 digits at any exponent
            text = scientific_(digits_(random, 38), static_cast<int>(random.between(-93, 125)),
                               negative);
            break;
        }
    }
    Value value;
    value.text = text;
    value.shown = "NUMBER " + text;
    value.typed_type = kNumber;
    value.typed = number_bytes(text);
    number_t n{};
    number_from_str_ctx(nullptr, &n, static_cast<int32_t>(text.size()), text.c_str());
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    // Holds the number_t struct itself as bytes, apart from the typed bind's own encoding;
    // number_from_ copies it back.
    value.library.assign(p, p + sizeof n);
    return value;
}

number_t number_from_(const Bytes& bytes) {
    number_t n{};
    std::memcpy(&n, bytes.data(), bytes.size() < sizeof n ? bytes.size() : sizeof n);
    return n;
}

std::string canonical_number_(const number_t& n) {
    char out[128];
    number_to_str_ctx(nullptr, &n, sizeof out, out, "S");
    return out;
}

// ---- text and RAW -----------------------------------------------------------

Value text_(Random_& random) {
    static const char kCharacters[] = "abcXYZ019 '\\%_-";
    // Up to 14 characters against columns of 12 and 8, so some texts are too long and expected
    // refuses them.
    const int length = static_cast<int>(random.between(1, 14));
    std::string text;
    for (int i = 0; i < length; ++i)
        text += kCharacters[random.between(0, sizeof kCharacters - 2)];
    while (text.back() == ' ')
        text.back() = 'x';  // a CHAR's blanks are its padding
    Value value;
    value.text = text;
    value.shown = "text '" + text + "'";
    value.typed_type = kChar;
    value.typed = text_bytes(text);
    value.library = value.typed;
    return value;
}

std::string hex_(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
        out += {kDigits[b >> 4], kDigits[b & 15]};
    return out;
}

Value raw_(Random_& random) {
    // text stays unset, so a RAW has only its typed bind.
    Value value;
    const int length = static_cast<int>(random.between(1, 20));
    for (int i = 0; i < length; ++i)
        value.typed.push_back(static_cast<uint8_t>(random.between(0, 255)));
    value.shown = "LONG RAW " + hex_(value.typed);
    value.typed_type = kLongRaw;
    value.library = value.typed;
    return value;
}

}  // namespace

const std::vector<Column>& columns() {
    // Built once, on the first call. The cases keep pointers to these elements, so the vector must
    // not change afterwards.
    static const std::vector<Column> all = [] {
        std::vector<Column> out = {
            {"n", "numeric", Kind::number, 0, 0},
            {"n38", "numeric(38,0)", Kind::number, 38, 0},
            {"n10_2", "numeric(10,2)", Kind::number, 10, 2},
            {"n38_30", "numeric(38,30)", Kind::number, 38, 30},
            {"n5_m2", "numeric(5,-2)", Kind::number, 5, -2},
            {"v12", "varchar(12)", Kind::text, 12, 0},
            {"c8", "char(8)", Kind::text, 8, 0},
            {"r", "bytea", Kind::raw, 0, 0},
            {"d", "oracompat.date", Kind::datetime, 0, 0},
            {"tz0", "timestamptz(0)", Kind::datetime, 0, 0},
            {"tz6", "timestamptz(6)", Kind::datetime, 6, 0},
            {"ym", "interval year to month", Kind::year_to_month, 0, 0},
        };
        for (int p = 0; p <= 6; ++p) {
            out.push_back({"ts" + std::to_string(p), "timestamp(" + std::to_string(p) + ")",
                           Kind::datetime, p, 0});
            out.push_back({"ds" + std::to_string(p),
                           "interval day to second(" + std::to_string(p) + ")", Kind::day_to_second,
                           p, 0});
        }
        return out;
    }();
    return all;
}

std::vector<Case> generate(uint32_t seed) {
    Random_ random(seed);
    std::vector<Case> cases;
    for (const auto& [kind, count] : kCasesOfKind) {
        std::vector<const Column*> of_kind;
        // At least one column of each kind must exist, because the draw below takes a remainder by
        // their count.
        for (const Column& column : columns())
            if (column.kind == kind)
                of_kind.push_back(&column);
        for (int i = 0; i < count; ++i) {
            // The column is drawn in its own statement before the value, which fixes the order of
            // the two draws.
            const Column* column =
                of_kind[random.between(0, static_cast<int64_t>(of_kind.size()) - 1)];
            switch (kind) {
                case Kind::number:
                    cases.push_back({column, number_(random)});
                    break;
                case Kind::text:
                    cases.push_back({column, text_(random)});
                    break;
                case Kind::raw:
                    cases.push_back({column, raw_(random)});
                    break;
                case Kind::datetime:
                    cases.push_back({column, datetime_(random)});
                    break;
                case Kind::year_to_month:
                    cases.push_back({column, year_to_month_(random)});
                    break;
                case Kind::day_to_second:
                    cases.push_back({column, day_to_second_(random)});
                    break;
            }
        }
    }
    return cases;
}

std::optional<std::string> expected(const Column& column, const Value& value) {
    switch (column.kind) {
        case Kind::number: {
            number_t n = number_from_(value.library);
            if (column.precision == 0)
                return canonical_number_(n);
            // The position is a power of ten: scale 2 rounds at 10^-2, scale -2 rounds to
            // hundreds.
            number_round_at_withmode(&n, -column.scale, NUMBER_ROUND_HALF_UP);
            number_t size = n, limit{};
            number_abs(&size);
            // The first size with too many digits: 1E8 for numeric(10,2), 1E7 for numeric(5,-2).
            // It is compared after rounding, so 99999999.995 becomes 100000000 in numeric(10,2)
            // and is refused.
            const std::string top = "1E" + std::to_string(column.precision - column.scale);
            number_from_str_ctx(nullptr, &limit, static_cast<int32_t>(top.size()), top.c_str());
            if (number_cmp(&size, &limit) >= 0)
                return std::nullopt;
            return canonical_number_(n);
        }
        case Kind::text: {
            std::string text(value.library.begin(), value.library.end());
            if (static_cast<int>(text.size()) > column.precision)
                return std::nullopt;
            // Tests the start of the type's name, so "varchar(12)" does not match. Only a CHAR is
            // filled with blanks to its length, and both readings show those blanks.
            if (column.type.rfind("char", 0) == 0)
                text.resize(static_cast<size_t>(column.precision), ' ');
            return text;
        }
        case Kind::raw:
            return hex_(value.library);
        case Kind::datetime: {
            // Must come before the rounding, which would otherwise be asked to work on a date the
            // library's calendar does not have.
            if (!value.library_holds)
                return std::nullopt;
            const std::optional<zr_timestamp_t> rounded =
                rounded_timestamp_(timestamp_from_(value.library), column.precision);
            if (!rounded)
                return std::nullopt;
            return canonical_timestamp_(*rounded);
        }
        case Kind::year_to_month:
            // Months have no fraction to round, so the library's bytes are read just as fetched
            // ones are.
            return canonical_fetched(column, value.library);
        case Kind::day_to_second: {
            const std::optional<zr_itv_dts_t> rounded =
                rounded_day_to_second_(day_to_second_from_(value.library), column.precision);
            if (!rounded)
                return std::nullopt;
            return canonical_day_to_second_(*rounded);
        }
    }
    return std::nullopt;
}

// Shares its decoders with expected, so a difference between the two texts comes from the bytes or
// the rounding and not from the formatting.
std::string canonical_fetched(const Column& column, const Bytes& fetched) {
    switch (column.kind) {
        case Kind::number:
            return canonical_number_(number_from_(fetched));
        case Kind::text:
            return std::string(fetched.begin(), fetched.end());
        case Kind::raw:
            return hex_(fetched);
        case Kind::datetime: {
            Bytes bytes = fetched;
            bytes.resize(ZR_TIMESTAMP_SIZE, 0);  // a DATE has no fraction
            return canonical_timestamp_(timestamp_from_(bytes));
        }
        case Kind::year_to_month: {
            zr_itv_ytm_t ytm{};
            std::memcpy(ytm.bytes, fetched.data(),
                        fetched.size() < sizeof ytm.bytes ? fetched.size() : sizeof ytm.bytes);
            return std::to_string(zr_itv_ytm_get_total_month(&ytm));
        }
        case Kind::day_to_second:
            return canonical_day_to_second_(day_to_second_from_(fetched));
    }
    return {};
}

std::string libpq_expression(const Column& column) {
    const std::string& c = column.name;
    switch (column.kind) {
        case Kind::number:
            return c + "::text";
        case Kind::text:
            return c;
        case Kind::raw:
            return "encode(" + c + ", 'hex')";
        case Kind::datetime:
            // US prints six fraction digits and BC prints AD or BC as the year requires. A
            // timestamptz is shown in the session's time zone.
            return "to_char(" + c + ", 'YYYY-MM-DD HH24:MI:SS.US BC')";
        case Kind::year_to_month:
            // For a negative interval both parts are negative, so the sum is the signed count of
            // months.
            return "(extract(year from " + c + ") * 12 + extract(month from " + c + "))::text";
        case Kind::day_to_second:
            // The epoch is in seconds, so the product is in nanoseconds, and trunc removes the
            // decimals that the integer text of canonical_day_to_second_ does not have.
            return "trunc(extract(epoch from " + c + ") * 1000000000)::text";
    }
    return c;
}

std::string canonical_libpq(const Column& column, const std::string& text) {
    // The other expressions already give canonical text. A numeric prints in plain notation with
    // its column's trailing zeros, so it is parsed and written again in the library's scientific
    // form.
    if (column.kind != Kind::number)
        return text;
    number_t n{};
    number_from_str_ctx(nullptr, &n, static_cast<int32_t>(text.size()), text.c_str());
    return canonical_number_(n);
}

}  // namespace zr_test::roundtrip
