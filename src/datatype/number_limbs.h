/*
 * Base-10^8 limbs for multiplication, division, MOD and square root: four
 * base-100 digits per limb, most significant limb first.
 */
#pragma once

#include <cstdint>

namespace number_internal {

constexpr uint32_t kLimbBase = 100000000;
constexpr int kDigitsPerLimb = 4;

// Digits d[0..n-1] as limbs from the left (the last limb padded with zero
// digits on the right); returns the limb count.
int digits_to_limbs(const uint8_t* d, int n, uint32_t* limbs);
// Digits d[0..n-1] as an integer: limbs from the right (the first limb padded
// on the left); returns the limb count.
int integer_to_limbs(const uint8_t* d, int n, uint32_t* limbs);
// Four digits per limb into d.
void limbs_to_digits(const uint32_t* limbs, int count, uint8_t* d);

// Integer division: u has nu limbs with u[0] == 0, v has nv limbs with
// v[0] != 0 and nv < nu. q receives nu - nv limbs; u is left holding the
// remainder in its last nv limbs (the others zero).
void divide_limbs(uint32_t* u, int nu, const uint32_t* v, int nv, uint32_t* q);

}  // namespace number_internal
