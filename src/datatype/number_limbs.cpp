/*
 * Base-10^8 limb helpers: conversion from and to base-100 digits and long
 * division. Each quotient limb is estimated in floating point from three
 * limbs of the dividend and two of the divisor, which puts it within a
 * unit or two of the true limb without scaling the operands (as Knuth's
 * algorithm D does to make a two-limb estimate good); add-backs and extra
 * subtractions then make it exact.
 */
#include "number_limbs.h"

#include <cstring>

#include "common/sys/zr_assert.h"

namespace number_internal {

namespace {

constexpr int kMaxLimbs = 48;

// w[0..nv] -= qhat * v[0..nv-1]; the top limb is returned as a signed value
// (negative when qhat was too large) and stored as is when not negative.
// The products are split first, each on its own, so that the serial pass
// carries only small borrows.
int64_t multiply_subtract_(uint32_t* w, const uint32_t* v, int nv, uint64_t qhat) {
    uint32_t lo[kMaxLimbs], hi[kMaxLimbs + 1];
    for (int k = 0; k < nv; ++k) {
        const uint64_t p = qhat * v[k];
        hi[k] = static_cast<uint32_t>(p / kLimbBase);
        lo[k] = static_cast<uint32_t>(p % kLimbBase);
    }
    hi[nv] = 0;
    int64_t borrow = 0;
    for (int k = nv - 1; k >= 0; --k) {
        // At most two bases below zero: lo and the lower product's hi are
        // each below the base.
        int64_t t = int64_t{w[k + 1]} - lo[k] - hi[k + 1] - borrow;
        borrow = t < 0 ? (t < -int64_t{kLimbBase} ? 2 : 1) : 0;
        w[k + 1] = static_cast<uint32_t>(t + borrow * int64_t{kLimbBase});
    }
    const int64_t top = int64_t{w[0]} - hi[0] - borrow;
    w[0] = top < 0 ? static_cast<uint32_t>(top + kLimbBase) : static_cast<uint32_t>(top);
    return top;
}

// w[1..nv] += v; returns the carry out of w[1], which a negative top absorbs.
int64_t add_back_(uint32_t* w, const uint32_t* v, int nv) {
    uint32_t carry = 0;
    for (int k = nv - 1; k >= 0; --k) {
        const uint32_t s = w[k + 1] + v[k] + carry;
        carry = s >= kLimbBase ? 1 : 0;
        w[k + 1] = s - carry * kLimbBase;
    }
    w[0] = 0;
    return carry;
}

// w[0..nv] < v (v has nv limbs).
bool below_(const uint32_t* w, const uint32_t* v, int nv) {
    if (w[0] != 0) return false;
    for (int k = 0; k < nv; ++k)
        if (w[k + 1] != v[k]) return w[k + 1] < v[k];
    return false;
}

}  // namespace

int digits_to_limbs(const uint8_t* d, int n, uint32_t* limbs) {
    const int full = n / kDigitsPerLimb;
    for (int i = 0; i < full; ++i) {
        const uint8_t* p = d + i * kDigitsPerLimb;
        limbs[i] = uint32_t{p[0]} * 1000000 + uint32_t{p[1]} * 10000 + uint32_t{p[2]} * 100 + p[3];
    }
    if (full * kDigitsPerLimb == n) return full;
    uint32_t last = 0;
    for (int k = 0; k < kDigitsPerLimb; ++k) {
        const int at = full * kDigitsPerLimb + k;
        last = last * 100 + (at < n ? d[at] : 0);
    }
    limbs[full] = last;
    return full + 1;
}

int integer_to_limbs(const uint8_t* d, int n, uint32_t* limbs) {
    const int count = (n + kDigitsPerLimb - 1) / kDigitsPerLimb;
    const int pad = count * kDigitsPerLimb - n;
    for (int i = 0; i < count; ++i) {
        uint32_t limb = 0;
        for (int k = 0; k < kDigitsPerLimb; ++k) {
            const int at = i * kDigitsPerLimb + k - pad;
            limb = limb * 100 + (at >= 0 ? d[at] : 0);
        }
        limbs[i] = limb;
    }
    return count;
}

void limbs_to_digits(const uint32_t* limbs, int count, uint8_t* d) {
    for (int i = 0; i < count; ++i) {
        const uint32_t hi = limbs[i] / 10000;
        const uint32_t lo = limbs[i] % 10000;
        d[4 * i] = static_cast<uint8_t>(hi / 100);
        d[4 * i + 1] = static_cast<uint8_t>(hi % 100);
        d[4 * i + 2] = static_cast<uint8_t>(lo / 100);
        d[4 * i + 3] = static_cast<uint8_t>(lo % 100);
    }
}

void divide_limbs(uint32_t* u, int nu, const uint32_t* v, int nv, uint32_t* q) {
    ZR_ASSERT(nv >= 1 && nv < nu && nu <= kMaxLimbs && u[0] == 0 && v[0] != 0);
    const double base = kLimbBase;
    // The divisor's leading limbs as a double: with the dividend's leading
    // limbs it estimates each quotient limb to within one or two, and no
    // scaling of the operands is needed; the estimate is then corrected
    // exactly.
    const double top = nv >= 2 ? v[0] * base + v[1] : v[0];
    const double inverse = 1.0 / top;
    for (int j = 0; j < nu - nv; ++j) {
        uint32_t* w = u + j;  // the nv + 1 limbs this step works on
        double num = w[0] * base + w[1];
        if (nv >= 2) num = num * base + w[2];
        // num is never negative: the conversion truncates like floor.
        uint64_t qhat = static_cast<uint64_t>(num * inverse);
        if (qhat >= kLimbBase) qhat = kLimbBase - 1;
        int64_t rest_top = multiply_subtract_(w, v, nv, qhat);
        while (rest_top < 0) {
            rest_top += add_back_(w, v, nv);
            --qhat;
        }
        while (!below_(w, v, nv)) {
            multiply_subtract_(w, v, nv, 1);
            ++qhat;
        }
        ZR_ASSERT(w[0] == 0 && qhat < kLimbBase);
        q[j] = static_cast<uint32_t>(qhat);
    }
}

}  // namespace number_internal
