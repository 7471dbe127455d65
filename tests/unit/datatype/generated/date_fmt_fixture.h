// The format-element fixture (tools/gen_date_fmt_fixture.py): per date, the
// values its calendar elements write, from Python's datetime.
#pragma once

#include <cstdint>

extern const int32_t date_fmt_fixture_count;
extern const int32_t date_fmt_fixture_ymd[];
extern const int32_t date_fmt_fixture_ddd[];
extern const int32_t date_fmt_fixture_d[];
extern const int32_t date_fmt_fixture_iw[];
extern const int32_t date_fmt_fixture_iyyy[];
extern const int32_t date_fmt_fixture_ww[];
extern const int32_t date_fmt_fixture_w[];
extern const int32_t date_fmt_fixture_q[];
extern const int32_t date_fmt_fixture_j[];
