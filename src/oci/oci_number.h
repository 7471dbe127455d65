/*
 * Oracle NUMBER bytes to and from decimal text.
 *
 * The internal form is an exponent byte and up to 20 base-100 digit bytes:
 * a positive value has exponent byte E + 193 and digits d + 1; a negative one
 * has 62 - E, digits 101 - d and a terminator byte 102 when fewer than 20
 * digits are used; zero is the single byte 0x80. SQLT_VNU prefixes the length.
 * Text of more than 40 significant digits is rounded half away from zero, as
 * Oracle rounds; 38 digits always survive exactly.
 */
#pragma once

#include <string>
#include <string_view>

#include "oci/oci.h"

namespace oci {

struct OraNumber {
    ub1 length = 0;      // bytes used in `bytes`, 1..21
    ub1 bytes[21] = {};
};

enum class NumberParse { ok, invalid, overflow };

// Decimal text ("-12.5", "1e+30", " 7 ") to NUMBER bytes. Values below
// 1e-130 become zero; at or above 1e126 they overflow.
NumberParse number_from_text(std::string_view text, OraNumber& out);

// Base-100 digits to NUMBER bytes: `pairs[0]` (not zero) stands at
// 100^exponent, each next one a power lower. More than 20 pairs are rounded
// half away from zero at the 21st (which the call may change); trailing
// zero pairs are dropped. The same limits as number_from_text.
NumberParse number_from_base100(bool negative, int exponent, int* pairs, int npairs, OraNumber& out);

// An integer's NUMBER bytes.
void number_from_integer(long long value, OraNumber& out);

// NUMBER bytes to Oracle's canonical text ("0", ".5", "-12.25", "100").
// False when the bytes are not a well-formed finite NUMBER.
bool number_to_text(const ub1* bytes, size_t length, std::string& out);

}  // namespace oci
