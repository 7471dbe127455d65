/*
 * Dates, timestamps and intervals between the server's text, Oracle's
 * binary forms and text written in the session's NLS formats.
 *
 * Years are Oracle years: 1 BC is -1 and there is no year 0. The server is
 * asked for ISO dates (DateStyle ISO) and SQL-standard intervals
 * (IntervalStyle sql_standard); those are the only texts parsed here.
 * An NLS format is compiled once when ALTER SESSION sets it and applied per
 * value without allocating beyond the output string.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "oci/oci.h"

namespace oci {

struct DateTime {
    int year = 1;          // Oracle year, negative for BC, never 0
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    ub4 nanos = 0;
    bool has_tz = false;
    int tz_minutes = 0;    // offset east of UTC
};

// "YYYY-MM-DD[ HH:MI:SS[.f]][+hh[:mm[:ss]]][ BC]" from the server.
bool datetime_parse_server(std::string_view text, DateTime& out);
// The form the server reads back: "YYYY-MM-DD HH:MI:SS[.fffffffff][+hh:mm][ BC]".
std::string datetime_to_server(const DateTime& value);
// A date and time as the layer writes it or a client commonly binds it:
// YYYY-MM-DD or YYYY/MM/DD (a year of four or more digits, month and day of
// one or two), then optionally a blank and H:MI:SS (an hour of one or two
// digits) with any fraction, a zone +HH:MI or -HH:MI, and " BC". False for
// any other text, or one whose month or day no calendar holds; true for a
// year outside year_in_range(), and for 29 February of a year leap in the
// Julian calendar only, which the caller refuses (unheld_day_reason).
bool datetime_read_bound(std::string_view text, DateTime& out);

// The days of `month` (1..12) of `oracle_year` in the server's calendar.
int datetime_days_in_month(int oracle_year, int month);
// A real calendar date and time of day within Oracle's year range, and
// not of the days Oracle's calendar skipped.
bool datetime_valid(const DateTime& value);
// Whether the date is one the server's calendar (the Gregorian one carried
// back) and Oracle's (Julian up to 1582-10-04, Gregorian from 1582-10-15)
// label apart: one of 1582-10-05..14, which only the server's holds, or 29
// February of a year leap only in the Julian calendar, which only Oracle's
// holds (oci_fetchable.h).
bool datetime_on_unheld_day(const DateTime& value);

void datetime_to_dat(const DateTime& value, ub1 out[7]);   // Oracle's 7-byte DATE
bool datetime_from_dat(const ub1 in[7], DateTime& out);
void datetime_to_ocidate(const DateTime& value, OCIDate& out);
bool datetime_from_ocidate(const OCIDate& in, DateTime& out);

struct Interval {
    bool negative = false;
    long long years = 0, months = 0;               // year to month
    long long days = 0;                            // day to second
    int hours = 0, minutes = 0, seconds = 0;
    ub4 nanos = 0;
};

// A SQL-standard interval from the server; `year_month` picks which fields
// the result keeps (a day-to-second value counts a month as 30 days).
bool interval_parse_server(std::string_view text, bool year_month, Interval& out);
// A day-to-second interval as the layer writes it or a client commonly
// binds it: an optional sign, days of at most nine digits, a blank,
// H:MI:SS (an hour of one or two digits, below 24) with any fraction.
bool interval_read_bound(std::string_view text, Interval& out);
// The interval of the server's three fields (months, days, microseconds),
// as interval_parse_server keeps it.
void interval_from_parts(long long months, long long days, long long micros, bool year_month, Interval& out);
// The hours, minutes, seconds and nanoseconds of a time of day given in
// microseconds (0 or more, less than a day).
void split_day_micros(long long micros, int& hour, int& minute, int& second, ub4& nanos);
// Oracle's text: "+YY-MM" or "+DD HH:MI:SS.ffffff" with the given precisions.
std::string interval_to_oracle(const Interval& value, bool year_month, int lead_precision,
                               int frac_precision);

// A compiled NLS datetime format ("YYYY/MM/DD HH24:MI:SSXFF", "DD-MON-RR", ...).
class NlsFormat {
public:
    // False when the text holds an element this layer does not know.
    bool compile(std::string_view text);
    // Appends `value` written in the format; `frac_digits` is the precision an
    // FF without digits takes.
    void format(const DateTime& value, int frac_digits, std::string& out) const;
    // The same text written at `out`, which has room for max_length() bytes;
    // answers the bytes written.
    size_t write(const DateTime& value, int frac_digits, char* out) const;
    size_t max_length() const { return max_length_; }
    // Whether every text the format writes is ASCII (its literals are).
    bool ascii() const { return ascii_; }

private:
    struct Element {
        int kind;
        int arg;              // digits of FFn; letter case of names
        std::string literal;
    };
    // A format of two- and four-digit fields, literals and at most a final
    // FF (as 'SYYYY/MM/DD HH24:MI:SSXFF') is also laid out once as a template
    // with its literals in place (SYYYY's sign as the blank of a year after
    // 1); a value of a four-digit year then takes the template and its
    // two-digit fields at fixed offsets, each taken from one of the value's
    // PairSource numbers.
    enum PairSource {
        kPairCentury, kPairYearOfCentury, kPairMonth, kPairDay, kPairHour, kPairHour12, kPairMinute, kPairSecond,
        kPairSources
    };
    struct FixedField {
        PairSource source;
        size_t offset;
    };
    void lay_out_fixed_();
    void add_pair_(PairSource source);
    size_t write_fixed_(const DateTime& value, int frac_digits, char* out) const;

    std::vector<Element> elements_;
    size_t max_length_ = 0;   // the longest text the format can write
    bool ascii_ = true;
    bool fixed_ = false;
    std::string fixed_template_;
    std::vector<FixedField> fixed_fields_;
    int fixed_ff_ = -1;       // the final FF's digits (0: the value's precision), or -1 for none
};

}  // namespace oci
