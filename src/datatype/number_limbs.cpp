/*
 * Base-10^8 limb helpers: conversion from and to base-100 digits and Knuth's
 * long division (algorithm D). The divisor is first scaled so that its
 * leading limb is at least half the base; each quotient limb is then
 * estimated from two limbs of the dividend, refined with the divisor's second
 * limb, and is at most one too large, which one add-back repairs.
 */
#include "number_limbs.h"

#include <cstring>

#include "common/zr_assert.h"

namespace number_internal {

namespace {

constexpr int kMaxLimbs = 48;

// a *= f in place (a[0] must absorb the carry).
void scale_limbs_(uint32_t* a, int n, uint32_t f) {
    uint64_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const uint64_t p = uint64_t{a[i]} * f + carry;
        a[i] = static_cast<uint32_t>(p % kLimbBase);
        carry = p / kLimbBase;
    }
    ZR_ASSERT(carry == 0);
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

void divide_limbs(uint32_t* u, int nu, const uint32_t* v_in, int nv, uint32_t* q) {
    ZR_ASSERT(nv >= 1 && nv < nu && nu <= kMaxLimbs && u[0] == 0 && v_in[0] != 0);
    uint32_t v[kMaxLimbs];
    std::memcpy(v, v_in, sizeof(uint32_t) * static_cast<size_t>(nv));
    const uint32_t f = v[0] < kLimbBase / 2 ? kLimbBase / (v[0] + 1) : 1;
    if (f > 1) {
        scale_limbs_(u, nu, f);
        scale_limbs_(v, nv, f);
    }
    const uint64_t base = kLimbBase;
    // The two-limb estimate divides by v[0] through its reciprocal (a
    // hardware division costs as much as the rest of the step); the double's
    // result is off by at most one and corrected exactly.
    const double inverse = 1.0 / v[0];
    for (int j = 0; j < nu - nv; ++j) {
        const uint64_t num = u[j] * base + u[j + 1];
        uint64_t qhat = static_cast<uint64_t>(static_cast<double>(num) * inverse);
        int64_t rest = static_cast<int64_t>(num) - static_cast<int64_t>(qhat * v[0]);
        while (rest < 0) {
            --qhat;
            rest += v[0];
        }
        while (rest >= static_cast<int64_t>(v[0])) {
            ++qhat;
            rest -= v[0];
        }
        uint64_t rhat = static_cast<uint64_t>(rest);
        if (nv >= 2) {
            while (qhat >= base || qhat * v[1] > rhat * base + u[j + 2]) {
                --qhat;
                rhat += v[0];
                if (rhat >= base) break;
            }
        }
        uint64_t carry = 0;
        int64_t borrow = 0;
        for (int k = nv - 1; k >= 0; --k) {
            const uint64_t p = qhat * v[k] + carry;
            carry = p / base;
            int64_t t = int64_t{u[j + 1 + k]} - static_cast<int64_t>(p % base) - borrow;
            borrow = t < 0 ? 1 : 0;
            if (t < 0) t += static_cast<int64_t>(base);
            u[j + 1 + k] = static_cast<uint32_t>(t);
        }
        int64_t top = int64_t{u[j]} - static_cast<int64_t>(carry) - borrow;
        if (top < 0) {
            --qhat;
            uint64_t c = 0;
            for (int k = nv - 1; k >= 0; --k) {
                const uint64_t s = uint64_t{u[j + 1 + k]} + v[k] + c;
                u[j + 1 + k] = static_cast<uint32_t>(s % base);
                c = s / base;
            }
            top += static_cast<int64_t>(c);
        }
        ZR_ASSERT(top == 0);
        u[j] = 0;
        q[j] = static_cast<uint32_t>(qhat);
    }
    if (f > 1) {
        uint64_t r = 0;
        for (int k = nu - nv; k < nu; ++k) {
            const uint64_t cur = r * base + u[k];
            u[k] = static_cast<uint32_t>(cur / f);
            r = cur % f;
        }
    }
}

}  // namespace number_internal
