// Seeded bind values of every column kind for the round-trip test, and what
// the datatype library makes of them: each value comes as typed bytes and
// as the text a peer would bind instead, with the value the column should
// hold once it is rounded to the column's precision by the library's own
// rules (half up, in the value's own calendar: Julian up to 1582-10-04),
// written in one canonical text that the libpq reading, the fetched bytes
// and the expectation all turn into.
//
// The generator leans towards the edges: the days around 1582-10-04/15,
// 4713 and 4712 BC, the leap days only the Julian calendar has, the last
// second of 9999, fractions that round across midnight and ties at the
// column's last digit, intervals around 33,333,333 months and nine digits
// of days, NUMBERs of 38 digits and near 1E126; plain random values besides.
// The same seed gives the same values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oracle_binds.h"

namespace zr_test::roundtrip {

enum class Kind { number, text, raw, datetime, year_to_month, day_to_second };

struct Column {
    std::string name;
    std::string type;  // in the table's DDL
    Kind kind;
    int precision;  // fraction digits; a NUMBER's digits (0: unconstrained); a text's length
    int scale;      // a NUMBER's
};

// The table's columns, one or more of each kind.
const std::vector<Column>& columns();

struct Value {
    std::string shown;   // for failure messages
    int32_t typed_type;  // Zorvan type code of the typed bind
    Bytes typed;
    std::optional<std::string> text;  // the text bind, where the kind has one
    // The library's value: bytes of its own format (number_t, zr_timestamp_t,
    // the intervals), or the text and bytes as they are.
    Bytes library;
    bool library_holds = true;  // false: a day the library's calendar lacks
};

// One value bound into one column.
struct Case {
    const Column* column;
    Value value;
};

// The cases of `seed`: values of every kind, each for a column of its kind.
std::vector<Case> generate(uint32_t seed);

// What `column` should hold of `value`, in canonical text; nullopt when
// the gateway must refuse it (it rounds past what the gateway fetches back,
// or past the column's digits).
std::optional<std::string> expected(const Column& column, const Value& value);

// The canonical text of a fetched value of `column`'s kind.
std::string canonical_fetched(const Column& column, const Bytes& fetched);

// The libpq expression that reads `column`, and the canonical text of what
// it gives.
std::string libpq_expression(const Column& column);
std::string canonical_libpq(const Column& column, const std::string& text);

}  // namespace zr_test::roundtrip
