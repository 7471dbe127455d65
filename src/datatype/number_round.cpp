/*
 * NUMBER rounding: the process-wide rounding mode and rounding to a multiple
 * of 10^pos in one of seven modes.
 *
 * Decimal position pos falls in digit byte k = e - floor(pos / 2): in its
 * upper decimal digit when pos is odd, its lower one when even. Everything
 * after that digit is dropped; the kept part grows by one unit of 10^pos in
 * magnitude when the mode asks for it.
 */
#include <atomic>

#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "number_internal.h"

using namespace number_internal;

namespace {

// Set at start-up, if at all, before the arithmetic runs; relaxed atomic so
// that a late change is still no data race.
std::atomic<uint32_t> round_mode_{NUMBER_ROUND_HALF_UP};

bool any_nonzero_(const uint8_t* d, int from, int n) {
    for (int i = from < 0 ? 0 : from; i < n; ++i)
        if (d[i] != 0) return true;
    return false;
}

}  // namespace

extern "C" {

void number_set_round_mode(uint32_t mode) { round_mode_.store(mode, std::memory_order_relaxed); }

uint32_t number_get_round_mode(void) { return round_mode_.load(std::memory_order_relaxed); }

void number_round_at_withmode(number_t* x, int pos, uint32_t mode) {
    ZR_ASSERT(number_is_valid_ptr(x));
    ZR_ASSERT(mode <= NUMBER_ROUND_FLOOR);
    if (x->len <= 1) return;
    unpacked u;
    unpack(x, &u);
    round_unpacked(&u, round_position(pos), mode, "number_round_at_withmode");
    if (u.n == 0) number_copy(x, &NUMBER_ZERO);
    else write_normal(x, u.neg, u.e, u.d, u.n);
}

}  // extern "C"

namespace number_internal {

bool rounds_away(uint32_t mode, bool neg, int first_dropped, bool rest_nonzero, int last_kept) {
    switch (mode) {
        case NUMBER_ROUND_TRUNCATE: return false;
        case NUMBER_ROUND_AWAY_FROM_ZERO: return true;
        case NUMBER_ROUND_HALF_DOWN: return first_dropped > 5 || (first_dropped == 5 && rest_nonzero);
        case NUMBER_ROUND_HALF_UP: return first_dropped >= 5;
        case NUMBER_ROUND_HALF_EVEN:
            return first_dropped > 5 || (first_dropped == 5 && (rest_nonzero || last_kept % 2 == 1));
        case NUMBER_ROUND_CEILING: return !neg;
        case NUMBER_ROUND_FLOOR: return neg;
        default: ZR_ASSERT(false); return false;
    }
}


void round_unpacked(unpacked* u, int pos, uint32_t mode, const char* fn) {
    const int k = u->e - floor_div2(pos);
    const bool upper = (pos - 2 * floor_div2(pos)) == 1;
    auto at = [&](int i) -> int { return i >= 0 && i < u->n ? u->d[i] : 0; };

    // The digit at 10^(pos-1) and whether anything after it is non-zero.
    int first_dropped;
    bool rest;
    if (upper) {
        if (k >= u->n) return;
        first_dropped = at(k) % 10;
        rest = any_nonzero_(u->d, k + 1, u->n);
    } else {
        if (k + 1 >= u->n) return;
        first_dropped = at(k + 1) / 10;
        rest = at(k + 1) % 10 != 0 || any_nonzero_(u->d, k + 2, u->n);
    }
    if (first_dropped == 0 && !rest) return;

    const int last_kept = upper ? at(k) / 10 : at(k) % 10;
    const bool inc = rounds_away(mode, u->neg, first_dropped, rest, last_kept);
    int n = k + 1 < 0 ? 0 : k + 1;
    if (upper && k >= 0) u->d[k] = static_cast<uint8_t>(u->d[k] / 10 * 10);
    const int unit = upper ? 10 : 1;
    if (inc) {
        if (k < 0) {
            // Nothing kept: the result is the unit itself.
            u->e = floor_div2(pos);
            u->d[0] = static_cast<uint8_t>(unit);
            n = 1;
        } else {
            int j = k;
            int carry = unit;
            while (j >= 0 && carry != 0) {
                const int v = u->d[j] + carry;
                u->d[j] = static_cast<uint8_t>(v % 100);
                carry = v / 100;
                --j;
            }
            if (carry != 0) {
                ++u->e;
                u->d[0] = 1;
                n = 1;
            }
        }
        if (u->e > kExpMax) raise(fn, ERROR_NUMBER_OVERFLOW);
    }
    while (n > 0 && u->d[n - 1] == 0) --n;
    u->n = n;
}

}  // namespace number_internal
