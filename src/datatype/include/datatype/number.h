/*
 * NUMBER: the exact decimal number of the server, as a short self-describing
 * byte string whose plain byte order (memcmp) is its numeric order.
 *
 *   byte 0      length L (0..23): the bytes that follow
 *   byte 1      sign and base-100 exponent e (-65..62): e + 193 for a positive
 *               value (0x80..0xFF), 62 - e for a negative one (0x00..0x7F)
 *   bytes 2..   base-100 digits, most significant first: 0x80 + d when
 *               positive, 0x80 - d when negative
 *   last        NUMBER_TOP (0xF0) after the digits of a negative value
 *
 * Zero is 01 80, NULL has L = 0. The value is d0 x 100^e + d1 x 100^(e-1) ...
 * Every operation delivers the normal form: first and last digit non-zero, at
 * most 38 significant decimal digits (20 digit bytes). Values live in
 * caller-owned storage; nothing here allocates. Invalid arguments are
 * assertion failures; errors raise through gw_throw_err.
 *
 * This header holds the format, comparison, rounding and the Oracle byte
 * mapping; number_text.h the text and native conversions; number_arith.h the
 * arithmetic.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NUMBER_TOP 240
/* Bytes of Oracle's NUMBER with its length byte (the SQLT_VNU form): room for
 * every value number_to_ora_number writes. */
#define NUMBER_ORA_SIZE 22

typedef struct number {
    uint8_t len;      /* L: bytes that follow */
    uint8_t exp;      /* sign and exponent byte */
    uint8_t coef[22]; /* digit bytes, then NUMBER_TOP for a negative value */
} number_t;

extern const number_t NUMBER_ZERO;
extern const number_t NUMBER_NULL;
extern const number_t NUMBER_ONE;
/* e to 38 significant digits, the 38th truncated (...977, not ...978). */
extern const number_t NUMBER_E;
extern const number_t NUMBER_MIN; /* minus 38 nines at e = 62 */
extern const number_t NUMBER_MAX; /* 38 nines at e = 62 */

/* Rounding modes of number_round_at_withmode and of every arithmetic result. */
enum number_round_mode {
    NUMBER_ROUND_TRUNCATE = 0,
    NUMBER_ROUND_AWAY_FROM_ZERO = 1,
    NUMBER_ROUND_HALF_DOWN = 2,
    NUMBER_ROUND_HALF_UP = 3,
    NUMBER_ROUND_HALF_EVEN = 4,
    NUMBER_ROUND_CEILING = 5,
    NUMBER_ROUND_FLOOR = 6,
};

/* x is not null and its length and zero form obey the validity rule. */
bool number_is_valid_ptr(const number_t* x);
bool number_is_nonnull_ptr(const void* x);
/* The whole value is in normal form (NULL, zero, or exponent in range, digit
 * bytes of its sign, first and last digit non-zero, at most 20 digit bytes,
 * the terminator exactly where a negative value needs it). Never asserts:
 * the check for values that come from the network. */
bool number_is_well_formed(const number_t* x);

/* memcmp order: the sign of the result is the numeric order; NULL is below
 * every value. */
int number_cmp(const number_t* x, const number_t* y);
/* Compares |x| with |y|; the caller's magnitude keys kx and ky decide first
 * when they differ. */
int number_cmp_abs(const number_t* x, const number_t* y, int kx, int ky);
void number_copy(number_t* dst, const number_t* src);
/* In place; zero and NULL are unchanged. */
void number_negate(number_t* x);
void number_abs(number_t* x);
/* Normalisation steps; raise ERROR_NUMBER_UNDERFLOW (-5069) when removing
 * leading zeros would take the exponent below -65 (x unchanged). */
void number_remove_head_zero(number_t* x);
void number_remove_tail_zero(number_t* x);

/* "02:c1:81"; "NULL" for a null pointer; never writes beyond size. */
void number_to_hex_str(const number_t* x, char* buf, size_t size);
void number_print_hex(const number_t* x);
void number_println_hex(const number_t* x);
uint8_t number_hex_pair_to_byte(char hi, char lo);
/* Reads the text form of number_to_hex_str and prints the value. */
void number_print_hex_str(const char* text);

void number_set_round_mode(uint32_t mode);
uint32_t number_get_round_mode(void);
/* Rounds x in place to a multiple of 10^pos; ERROR_NUMBER_OVERFLOW (-5068)
 * when a carry leaves the exponent range. */
void number_round_at_withmode(number_t* x, int pos, uint32_t mode);

/* Oracle's NUMBER bytes with a leading length byte (at most NUMBER_ORA_SIZE
 * bytes, and x->len + 1 for a normal value). x must hold a value in normal
 * form. A negative value with 20 digit bytes goes without Oracle's 102
 * terminator: Oracle holds at most 21 bytes after the length. */
void number_to_ora_number(const number_t* x, uint8_t* y);
/* The reverse; accepts the unterminated 20-digit negative form too. */
void number_from_ora_number(const uint8_t* y, number_t* x);

#ifdef __cplusplus
}
#endif
