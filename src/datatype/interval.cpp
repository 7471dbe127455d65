/*
 * Interval values: the field codec, field access, totals, comparison,
 * arithmetic and precision checks.
 *
 * Arithmetic goes through totals (months for YEAR TO MONTH, nanoseconds for
 * DAY TO SECOND) and splits them back with truncation toward zero, so the
 * fields of a result always share one sign: one day less half a second is
 * 23:59:59.5, never 1 day -0.5 s, and byte order stays numeric order.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/number_arith.h"
#include "datatype/number_text.h"
#include "interval_internal.h"

using namespace interval_internal;

namespace {

// Added to every 32-bit field before it is stored high byte first: -1 becomes 0x3FFFFFFF, 0
// becomes 0x40000000 and 1 becomes 0x40000001. Unsigned byte order then follows signed order,
// which the memcmp comparisons below depend on.
constexpr uint32_t kBias = 0x40000000;
// Months -11..11 are stored as 0..22 in a single byte, for the same ordering reason.
constexpr int kMonthBias = 11;

int64_t magnitude_(int64_t v) { return v < 0 ? -v : v; }

// Zero counts as one digit, so a precision of 0 refuses every leading value. The sign is not
// counted: -100 has three digits.
int digit_count_(int64_t v) {
    int digits = 1;
    for (int64_t m = magnitude_(v); m >= 10; m /= 10) ++digits;
    return digits;
}

void check_precision_(int64_t leading, int precision, const char* fn) {
    if (digit_count_(leading) > precision) raise(fn, ERROR_ITV_EXCEEDS_PRECISION);
}

// A double bound for a 128-bit total: beyond it the conversion is undefined.
constexpr double kTotalNsLimit = 1e30;

// Takes the month count already multiplied or divided and drops its fraction toward zero: 5 months
// times 0.5 is 2.5 and is stored as 2 months.
void ytm_scale_(zr_itv_ytm_t* ytm, double months, const char* fn) {
    // Range-checked before the conversion, which is undefined beyond it.
    const double cut = std::trunc(months);
    // The test is written as a negated "in range" because comparisons with NaN are false, so NaN
    // raises here too instead of reaching the integer conversion.
    if (!(cut <= static_cast<double>(kFieldMax) * 12 && cut >= -static_cast<double>(kFieldMax) * 12))
        raise(fn, ERROR_ITV_EXCEEDS_PRECISION);
    zr_itv_ytm_init(ytm);
    zr_itv_ytm_set_total_month(ytm, static_cast<int64_t>(cut));
}

// x = total seconds + nanoseconds / 10^9, scaled, then split back.
void dts_scale_(zr_itv_dts_t* dts, const number_t* by, bool divide, const char* fn) {
    ZR_ASSERT(dts != NULL);
    ZR_ASSERT(number_is_valid_ptr(by) && by->len >= 1);
    // A NUMBER of length 1 is taken as zero, so it is refused before number_div sees it.
    if (divide && by->len == 1) raise(fn, ERROR_ITV_DIVIDE_BY_ZERO);
    number_t x, frac, billion;
    // The scaling runs in decimal NUMBER arithmetic on one value in seconds. For 1 s 500000000 ns
    // times 3, x is 1.5 and then 4.5; the whole part 4 goes to days and seconds, and 0.5 times
    // 10^9 gives 500000000 ns.
    number_from_int64(&x, zr_itv_dts_get_total_sec(dts));
    number_from_int32(&frac, zr_itv_dts_get_field(dts, ZR_ITV_FIELD_NSEC));
    number_from_int64(&billion, kNsPerSec);
    number_div(&frac, &billion);
    number_add(&x, &frac);
    if (divide) number_div(&x, by);
    else number_mul(&x, by);
    number_t whole;
    number_copy(&whole, &x);
    // Truncation, not rounding, keeps the remainder on the same side of zero as x. Rounding 4.5 up
    // to 5 would leave -0.5 s and break the one-sign rule.
    number_round_at_withmode(&whole, 0, NUMBER_ROUND_TRUNCATE);
    double seconds = 0;
    number_to_double(&whole, &seconds);
    // The day range is checked in this call, before any field is written. Totals within that range
    // stay below 2^53, so the double holds the whole seconds exactly.
    zr_itv_dts_set_total_sec(dts, seconds);
    number_sub(&x, &whole);
    number_mul(&x, &billion);
    number_round_at_withmode(&x, 0, NUMBER_ROUND_TRUNCATE);
    int32_t ns = 0;
    number_to_int32(&x, &ns);
    zr_itv_dts_set_field(dts, ZR_ITV_FIELD_NSEC, ns);
}


}  // namespace

namespace interval_internal {

// The largest day count comes to about 9.3 * 10^22 ns, far beyond 64 bits, hence the 128-bit
// total. The fields lie at bytes 0 (days), 4 (seconds) and 8 (nanoseconds).
__int128 total_ns(const zr_itv_dts_t* dts) {
    const __int128 days = zr_itv_decode_int(dts->bytes);
    const __int128 secs = zr_itv_decode_int(dts->bytes + 4);
    const __int128 ns = zr_itv_decode_int(dts->bytes + 8);
    return (days * kSecPerDay + secs) * kNsPerSec + ns;
}

void set_total_ns(zr_itv_dts_t* dts, __int128 total, const char* fn) {
    const __int128 per_day = static_cast<__int128>(kSecPerDay) * kNsPerSec;
    // Integer division truncates toward zero and the remainder takes the sign of the total, so all
    // three fields agree. -90000 s gives -1 day and -3600 s; 86399.5 s gives 0 days, 86399 s and
    // 500000000 ns.
    const __int128 days = total / per_day;
    // Checked before the first write, so an out-of-range result leaves the old value in place.
    if (days > kFieldMax || days < -kFieldMax) raise(fn, ERROR_ITV_INVALID_DAY_RANGE);
    const __int128 rest = total % per_day;
    zr_itv_encode_int(static_cast<int32_t>(days), dts->bytes);
    zr_itv_encode_int(static_cast<int32_t>(rest / kNsPerSec), dts->bytes + 4);
    zr_itv_encode_int(static_cast<int32_t>(rest % kNsPerSec), dts->bytes + 8);
}

void dts_zero(zr_itv_dts_t* dts) {
    // A zero field is 0x40000000 in its bytes. Clearing the memory instead would make each field
    // decode to -2^30.
    for (int i = 0; i < ZR_ITV_DTS_SIZE; i += 4) zr_itv_encode_int(0, dts->bytes + i);
}

}  // namespace interval_internal

extern "C" {

void zr_itv_encode_int(int32_t value, uint8_t* dst) {
    // The addition is unsigned so that it cannot overflow as signed arithmetic would. Fields
    // within -kFieldMax..kFieldMax map to 1..0x7FFFFFFF; the range is not checked here and is up
    // to the caller.
    const uint32_t v = static_cast<uint32_t>(value) + kBias;
    dst[0] = static_cast<uint8_t>(v >> 24);
    dst[1] = static_cast<uint8_t>(v >> 16);
    dst[2] = static_cast<uint8_t>(v >> 8);
    dst[3] = static_cast<uint8_t>(v);
}

int32_t zr_itv_decode_int(const uint8_t* src) {
    const uint32_t v = uint32_t{src[0]} << 24 | uint32_t{src[1]} << 16 | uint32_t{src[2]} << 8 | src[3];
    // The subtraction wraps for stored values under the bias, and the conversion to signed turns
    // that into the negative field.
    return static_cast<int32_t>(v - kBias);
}

// Stores without a range check. Months must already lie within -11..11, or the single byte no
// longer decodes or sorts properly.
void zr_itv_ytm_set_field(zr_itv_ytm_t* ytm, int field, int32_t value) {
    ZR_ASSERT(ytm != NULL);
    if (field == ZR_ITV_FIELD_YEAR) zr_itv_encode_int(value, ytm->bytes);
    else if (field == ZR_ITV_FIELD_MONTH) ytm->bytes[4] = static_cast<uint8_t>(value + kMonthBias);
    else ZR_ASSERT(0);
}

int32_t zr_itv_ytm_get_field(const zr_itv_ytm_t* ytm, int field) {
    ZR_ASSERT(ytm != NULL);
    if (field == ZR_ITV_FIELD_YEAR) return zr_itv_decode_int(ytm->bytes);
    ZR_ASSERT(field == ZR_ITV_FIELD_MONTH);
    return ytm->bytes[4] - kMonthBias;
}

void zr_itv_dts_set_field(zr_itv_dts_t* dts, int field, int32_t value) {
    ZR_ASSERT(dts != NULL);
    if (field == ZR_ITV_FIELD_DAY) zr_itv_encode_int(value, dts->bytes);
    else if (field == ZR_ITV_FIELD_SECOND) zr_itv_encode_int(value, dts->bytes + 4);
    else if (field == ZR_ITV_FIELD_NSEC) zr_itv_encode_int(value, dts->bytes + 8);
    else ZR_ASSERT(0);
}

int32_t zr_itv_dts_get_field(const zr_itv_dts_t* dts, int field) {
    ZR_ASSERT(dts != NULL);
    if (field == ZR_ITV_FIELD_DAY) return zr_itv_decode_int(dts->bytes);
    if (field == ZR_ITV_FIELD_SECOND) return zr_itv_decode_int(dts->bytes + 4);
    ZR_ASSERT(field == ZR_ITV_FIELD_NSEC);
    return zr_itv_decode_int(dts->bytes + 8);
}

void zr_itv_ytm_init(zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ytm != NULL);
    std::memset(ytm->bytes, 0, sizeof ytm->bytes);
    zr_itv_ytm_set_field(ytm, ZR_ITV_FIELD_YEAR, 0);
    zr_itv_ytm_set_field(ytm, ZR_ITV_FIELD_MONTH, 0);
}

// Both fields carry the same sign, so they simply add up: 1 year 2 months is 14, and -1 year -2
// months is -14.
int64_t zr_itv_ytm_get_total_month(const zr_itv_ytm_t* ytm) {
    ZR_ASSERT(ytm != NULL);
    return int64_t{zr_itv_ytm_get_field(ytm, ZR_ITV_FIELD_YEAR)} * 12 + zr_itv_ytm_get_field(ytm, ZR_ITV_FIELD_MONTH);
}

void zr_itv_ytm_set_total_month(zr_itv_ytm_t* ytm, int64_t total) {
    ZR_ASSERT(ytm != NULL);
    // The quotient and remainder both truncate toward zero: -14 becomes -1 year and -2 months,
    // never -2 years and 10 months. The year check precedes both writes.
    const int64_t years = total / 12;
    if (years > kFieldMax || years < -kFieldMax) raise("zr_itv_ytm_set_total_month", ERROR_ITV_EXCEEDS_PRECISION);
    zr_itv_ytm_set_field(ytm, ZR_ITV_FIELD_YEAR, static_cast<int32_t>(years));
    zr_itv_ytm_set_field(ytm, ZR_ITV_FIELD_MONTH, static_cast<int32_t>(total % 12));
}

// Nanoseconds are left out; a caller that needs them reads that field separately, as dts_scale_
// does.
int64_t zr_itv_dts_get_total_sec(const zr_itv_dts_t* dts) {
    ZR_ASSERT(dts != NULL);
    return int64_t{zr_itv_dts_get_field(dts, ZR_ITV_FIELD_DAY)} * kSecPerDay +
           zr_itv_dts_get_field(dts, ZR_ITV_FIELD_SECOND);
}

// Writes only days and seconds and leaves the nanosecond field as it was, so the caller must set
// that field to match the new sign.
void zr_itv_dts_set_total_sec(zr_itv_dts_t* dts, double seconds) {
    ZR_ASSERT(dts != NULL);
    // Dividing (not multiplying by 1/86400) keeps 86400 s from becoming
    // 0 days and 86400 s.
    const double days = std::trunc(seconds / kSecPerDay);
    // NaN and infinities fail this negated test as well, before the casts to int32_t.
    if (!(days <= static_cast<double>(kFieldMax) && days >= -static_cast<double>(kFieldMax)))
        raise("zr_itv_dts_set_total_sec", ERROR_ITV_INVALID_DAY_RANGE);
    const double rest = std::trunc(seconds - days * kSecPerDay);
    zr_itv_dts_set_field(dts, ZR_ITV_FIELD_DAY, static_cast<int32_t>(days));
    zr_itv_dts_set_field(dts, ZR_ITV_FIELD_SECOND, static_cast<int32_t>(rest));
}

int zr_itv_ytm_cmp(const zr_itv_ytm_t* a, const zr_itv_ytm_t* b) {
    // A null pointer sorts before any value, and two nulls are equal.
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    // Comparing bytes equals comparing durations only because fields are biased, stored high byte
    // first, and split so that months never reach a full year.
    const int c = std::memcmp(a->bytes, b->bytes, ZR_ITV_YTM_SIZE);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int zr_itv_dts_cmp(const zr_itv_dts_t* a, const zr_itv_dts_t* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    const int c = std::memcmp(a->bytes, b->bytes, ZR_ITV_DTS_SIZE);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void zr_itv_ytm_add_year(zr_itv_ytm_t* ytm, int64_t n) {
    ZR_ASSERT(ytm != NULL);
    // Bounding n first keeps n * 12 from overflowing 64 bits; the sum itself is range-checked when
    // it is split.
    if (n > kFieldMax || n < -kFieldMax) raise("zr_itv_ytm_add_year", ERROR_ITV_EXCEEDS_PRECISION);
    zr_itv_ytm_set_total_month(ytm, zr_itv_ytm_get_total_month(ytm) + n * 12);
}

void zr_itv_ytm_add_month(zr_itv_ytm_t* ytm, int64_t n) {
    ZR_ASSERT(ytm != NULL);
    if (n > kFieldMax * 12 || n < -kFieldMax * 12) raise("zr_itv_ytm_add_month", ERROR_ITV_EXCEEDS_PRECISION);
    zr_itv_ytm_set_total_month(ytm, zr_itv_ytm_get_total_month(ytm) + n);
}

void zr_itv_ytm_add(zr_itv_ytm_t* a, const zr_itv_ytm_t* b) {
    ZR_ASSERT(a != NULL && b != NULL);
    // Both totals are read before a is written, so a and b may be the same object.
    zr_itv_ytm_set_total_month(a, zr_itv_ytm_get_total_month(a) + zr_itv_ytm_get_total_month(b));
}

void zr_itv_ytm_sub(zr_itv_ytm_t* a, const zr_itv_ytm_t* b) {
    ZR_ASSERT(a != NULL && b != NULL);
    zr_itv_ytm_set_total_month(a, zr_itv_ytm_get_total_month(a) - zr_itv_ytm_get_total_month(b));
}

void zr_itv_ytm_mul(zr_itv_ytm_t* ytm, double factor) {
    ZR_ASSERT(ytm != NULL);
    ytm_scale_(ytm, static_cast<double>(zr_itv_ytm_get_total_month(ytm)) * factor, "zr_itv_ytm_mul");
}

void zr_itv_ytm_div(zr_itv_ytm_t* ytm, double divisor) {
    ZR_ASSERT(ytm != NULL);
    // The negated test refuses NaN along with zero.
    if (!(divisor < 0 || divisor > 0)) raise("zr_itv_ytm_div", ERROR_ITV_DIVIDE_BY_ZERO);
    ytm_scale_(ytm, static_cast<double>(zr_itv_ytm_get_total_month(ytm)) / divisor, "zr_itv_ytm_div");
}

void zr_itv_dts_add_day(zr_itv_dts_t* dts, int64_t n) {
    ZR_ASSERT(dts != NULL);
    // Twice the field limit is allowed because going from the lowest day count to the highest
    // takes that much. set_total_ns still checks the result.
    if (n > kFieldMax * 2 || n < -kFieldMax * 2) raise("zr_itv_dts_add_day", ERROR_ITV_INVALID_DAY_RANGE);
    set_total_ns(dts, total_ns(dts) + static_cast<__int128>(n) * kSecPerDay * kNsPerSec, "zr_itv_dts_add_day");
}

void zr_itv_dts_add_sec(zr_itv_dts_t* dts, int64_t n) {
    ZR_ASSERT(dts != NULL);
    // Any 64-bit n fits: 9.2 * 10^18 s times 10^9 stays far below the 128-bit limit, so only the
    // resulting day count needs a check.
    set_total_ns(dts, total_ns(dts) + static_cast<__int128>(n) * kNsPerSec, "zr_itv_dts_add_sec");
}

void zr_itv_dts_add_hour(zr_itv_dts_t* dts, int64_t n) {
    ZR_ASSERT(dts != NULL);
    set_total_ns(dts, total_ns(dts) + static_cast<__int128>(n) * 3600 * kNsPerSec, "zr_itv_dts_add_hour");
}

void zr_itv_dts_add_min(zr_itv_dts_t* dts, int64_t n) {
    ZR_ASSERT(dts != NULL);
    set_total_ns(dts, total_ns(dts) + static_cast<__int128>(n) * 60 * kNsPerSec, "zr_itv_dts_add_min");
}

void zr_itv_dts_add_nsec(zr_itv_dts_t* dts, double n) {
    ZR_ASSERT(dts != NULL);
    // Parts of a nanosecond are dropped toward zero. The limit test that follows also stops NaN.
    const double cut = std::trunc(n);
    if (!(cut < kTotalNsLimit && cut > -kTotalNsLimit)) raise("zr_itv_dts_add_nsec", ERROR_ITV_INVALID_DAY_RANGE);
    set_total_ns(dts, total_ns(dts) + static_cast<__int128>(cut), "zr_itv_dts_add_nsec");
}

void zr_itv_dts_add(zr_itv_dts_t* a, const zr_itv_dts_t* b) {
    ZR_ASSERT(a != NULL && b != NULL);
    set_total_ns(a, total_ns(a) + total_ns(b), "zr_itv_dts_add");
}

void zr_itv_dts_sub(zr_itv_dts_t* a, const zr_itv_dts_t* b) {
    ZR_ASSERT(a != NULL && b != NULL);
    set_total_ns(a, total_ns(a) - total_ns(b), "zr_itv_dts_sub");
}

void zr_itv_dts_mul(zr_itv_dts_t* dts, const number_t* factor) { dts_scale_(dts, factor, false, "zr_itv_dts_mul"); }

void zr_itv_dts_div(zr_itv_dts_t* dts, const number_t* divisor) { dts_scale_(dts, divisor, true, "zr_itv_dts_div"); }

void zr_itv_ytm_check_leading_prec(const zr_itv_ytm_t* ytm, int precision) {
    ZR_ASSERT(ytm != NULL);
    // Only the year field is measured: with precision 2, 99 years pass and 100 raise, whatever the
    // months are.
    check_precision_(zr_itv_ytm_get_field(ytm, ZR_ITV_FIELD_YEAR), precision, "zr_itv_ytm_check_leading_prec");
}

void zr_itv_dts_check_leading_prec(const zr_itv_dts_t* dts, int precision) {
    ZR_ASSERT(dts != NULL);
    check_precision_(zr_itv_dts_get_field(dts, ZR_ITV_FIELD_DAY), precision, "zr_itv_dts_check_leading_prec");
}

void zr_itv_dts_trim_fsec(zr_itv_dts_t* dts, int precision) {
    ZR_ASSERT(dts != NULL);
    if (precision < 0 || precision > 9) raise("zr_itv_dts_trim_fsec", ERROR_DT_INVALID_FSEC_PREC_SPECIFIED);
    // Digits are cut, not rounded, so nothing can carry into the seconds: at precision 3,
    // 123456789 becomes 123000000 and -123456789 becomes -123000000. Precision 0 clears the field.
    const int64_t ns = zr_itv_dts_get_field(dts, ZR_ITV_FIELD_NSEC);
    zr_itv_dts_set_field(dts, ZR_ITV_FIELD_NSEC, static_cast<int32_t>(zr_itv_trunc_digits(ns, 9 - precision)));
}

}  // extern "C"
