/*
 * Shared helpers of the interval units: whole values as totals (months, or
 * nanoseconds in 128 bits) and back, so every change leaves one sign.
 */
#pragma once

#include <cstdint>

#include "datatype/interval.h"
#include "number_internal.h"

namespace interval_internal {

constexpr int64_t kNsPerSec = 1000000000;
constexpr int64_t kSecPerDay = 86400;
// Largest magnitude a field holds (its encoding adds 2^30).
constexpr int64_t kFieldMax = (int64_t{1} << 30) - 1;

__int128 total_ns(const zr_itv_dts_t* dts);
// Splits a total into days, seconds and nanoseconds of one sign;
// ERROR_ITV_INVALID_DAY_RANGE when the days leave the field's range.
void set_total_ns(zr_itv_dts_t* dts, __int128 total, const char* fn);
void dts_zero(zr_itv_dts_t* dts);

// The datatype units' one raise (defined with the NUMBER helpers).
using number_internal::raise;

}  // namespace interval_internal
