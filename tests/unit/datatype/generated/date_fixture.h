// Calendar fixture: dates 1583..9999 with Python datetime's Julian day
// numbers and weekdays (0 = Monday); see tools/gen_date_fixture.py.
#pragma once

#include <cstdint>

extern const int32_t date_fixture_count;
extern const int32_t date_fixture_ymd[];         // year * 10000 + month * 100 + day
extern const int32_t date_fixture_julian_day[];
extern const int32_t date_fixture_weekday[];
