/*
 * What the gateway can fetch back: the one statement of the limits of an
 * Oracle value that both the OCI layer's checks of a bound value and the
 * conversions of a fetched one (the layer's and the Oracle backend's) use,
 * so a value the gateway lets in is one it can give back.
 *
 * - Years run from -4712 to 9999; there is no year 0.
 * - The calendar is Julian up to 1582-10-04 and Gregorian from 1582-10-15:
 *   the ten days between do not exist. The database's calendar (Gregorian
 *   carried back) holds them, so they are refused wherever they are met.
 *   Its years before 1583 are leap every fourth year, counted
 *   astronomically (1 BC, 5 BC, ... too); the database's are not in the
 *   hundreds its rule leaves out (100, 1500, 101 BC ...), so it holds no
 *   29 February of those, and such a day is refused as the skipped days are.
 * - An interval's leading field (days, or years) has at most nine digits.
 * - A NUMBER holds 38 significant digits as the gateway fetches it. Oracle's
 *   bytes hold up to 40, and one of 39 or 40 is rounded to 38, half away
 *   from zero, as Oracle rounds.
 */
#pragma once

#include "oci/oci.h"

namespace oci {

constexpr int first_year() { return -4712; }
constexpr int last_year() { return 9999; }

// Whether `year` is one of first_year()..last_year(), which skip year 0.
constexpr bool year_in_range(int year) { return year != 0 && year >= first_year() && year <= last_year(); }

// The first year wholly Gregorian: before it lie the calendar's change and
// the Julian years.
constexpr int first_gregorian_year() { return 1583; }

// Whether year-month-day is one of the days 1582-10-05..14 the calendar skipped.
constexpr bool in_skipped_days(int year, int month, int day) {
    return year == 1582 && month == 10 && day >= 5 && day <= 14;
}

// Whether year-month-day is 29 February of a year leap in the Julian
// calendar only: a day the database's calendar has no label for.
constexpr bool julian_only_leap_day(int year, int month, int day) {
    const int astronomical = year < 0 ? year + 1 : year;
    return month == 2 && day == 29 && year < first_gregorian_year() && astronomical % 100 == 0 &&
           astronomical % 400 != 0;
}

// Why the database cannot hold year-month-day under that label, as the
// refusal (ORA-01839) says it after the value; nullptr for a day it holds.
constexpr const char* unheld_day_reason(int year, int month, int day) {
    if (in_skipped_days(year, month, day)) return "lies in 1582-10-05..14, the days the calendar skipped";
    if (julian_only_leap_day(year, month, day))
        return "is a leap day of the Julian calendar only, which the database's calendar does not hold";
    return nullptr;
}

// The largest leading field of an interval: nine digits.
constexpr long long kMaxIntervalLeading = 999999999;

// Rounds the NUMBER at `vnu`, in the SQLT_VNU form (a length byte of 1 to
// 21, the exponent byte, base-100 digit bytes: a positive digit d is d + 1,
// a negative one 101 - d, and a negative ends with 102 unless it has 20
// digit bytes), to at most 38 significant digits, half away from zero, in
// place: its length byte, exponent and digits are rewritten and trailing
// zero digits dropped. Only a value of 20 digit bytes can need it; any other
// is left as it is. False, leaving the bytes as they were, when the rounding
// carries the value past the largest NUMBER, to 1E126.
bool number_round_to_38_digits(ub1* vnu);

}  // namespace oci
