// Spelled numbers and years of the format-model writer.
#pragma once

#include <cstddef>
#include <cstdint>

// Values spelled in words: 0 (ZERO) to one below this; above, digits.
constexpr int64_t kSpellLimit = 1000000000;
// Longest spelled number plus its terminator.
constexpr size_t kSpellBufSize = 160;

// abs(v) in cardinal or ordinal words, upper case.
void dt_fmt_spell_number(int64_t v, bool ordinal, char* out, size_t size);
// A year's absolute value spelled as it is read (NINETEEN NINETY-NINE).
void dt_fmt_spell_year(int32_t year, char* out, size_t size);
