/*
 * NUMBER arithmetic. Every operation works in place on its first argument
 * (x op= y) and rounds its result to 38 significant digits with the
 * process-wide rounding mode (number_set_round_mode), unless norounding is
 * given (the result then still holds at most 20 digit bytes). A NULL operand
 * gives NULL. Errors raise through gw_throw_err with the operation's name:
 * ERROR_NUMBER_OVERFLOW (-5068), ERROR_NUMBER_UNDERFLOW (-5069),
 * ERROR_NUMBER_DIVIDE_BY_ZERO (-5070), ERROR_NUMBER_INVALID_ARGUMENT (-5073),
 * ERROR_NUMBER_EXCEEDS_PRECISION2 (-5111), ERROR_NOT_IMPLEMENTED (-3006); x
 * may then hold a partial result.
 */
#pragma once

#include <stdint.h>

#include "datatype/number.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "Not given" for a precision or scale. */
#define NUMBER_PREC_SCALE_NONE (-128)
/* Limbs of the fixed-point sum accumulator: limb 0 holds base-100 exponent
 * 62, limb 127 exponent -65; each may hold any signed amount. */
#define NUMBER_AGG_LIMBS 128

/* Whether number_force_prec_scale would leave x unchanged. */
bool number_fits_prec_scale(const number_t* x, int prec, int scale);
/* Rounds x half up to scale, then checks prec (ERROR_NUMBER_EXCEEDS_PRECISION2);
 * without scale, rounds x to prec significant digits. */
void number_force_prec_scale(number_t* x, int prec, int scale);

void number_add_internal(number_t* x, const number_t* y, int norounding);
void number_sub_internal(number_t* x, const number_t* y, int norounding);
void number_mul_internal(number_t* x, const number_t* y, int norounding);
void number_div_internal(number_t* x, const number_t* y, int norounding);
void number_add(number_t* x, const number_t* y);
void number_sub(number_t* x, const number_t* y);
void number_mul(number_t* x, const number_t* y);
void number_div(number_t* x, const number_t* y);
void number_add_or_sub(number_t* x, const number_t* y, int is_add);
/* MOD: x - y * TRUNC(x / y), the sign of x; y zero leaves x. REMAINDER:
 * x - y * ROUND(x / y) with the process-wide mode; y zero raises. Both are
 * exact, and raise ERROR_NUMBER_OVERFLOW when the integer quotient needs more
 * than 38 digits. */
void number_mod(number_t* x, const number_t* y);
void number_rem(number_t* x, const number_t* y);
void number_sqr(number_t* x);
void number_sqrt(number_t* x);
void number_pow(number_t* x, const number_t* y);
/* e to the power x, through NUMBER_E. */
void number_exp(number_t* x);
void number_sqrt_hw128(void);
void number_pow_hw128(void);
/* Writes the accumulator's value (acc: NUMBER_AGG_LIMBS limbs, not changed)
 * into x. */
void number_agg_to_number(const int64_t* acc, number_t* x);

#ifdef __cplusplus
}
#endif
