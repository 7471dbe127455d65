#!/usr/bin/env python3
"""Writes the NUMBER arithmetic fixture: operands and the results of Python's
decimal module (precision 38, ROUND_HALF_UP), with the deliberate differences
of our arithmetic modelled or marked:

- add/sub: the operand with the smaller exponent is cut to a window of 20
  base-100 digits from the other's first digit before the operation (so
  1 - 1E-50 is 1); the expected value is Python's result on the cut operands,
  and `exact_differs` marks where Python's plain result is another.
- rem: REMAINDER rounds the quotient half up (the process-wide mode); Python's
  remainder_near rounds half even. The expected value is the half-up one;
  `exact_differs` marks where remainder_near answers otherwise.
- pow with a fraction and exp: repeated square roots and rounded products;
  the result may be off by up to `tolerance` units of the 38th digit.
- mod/rem whose integer quotient needs more than 38 digits raise -5068, as
  Python's decimal refuses them (DivisionImpossible).

Output: tests/unit/datatype/generated/number_arith_fixture.cpp. Rerun with
python3 tools/gen_number_arith_fixture.py [--check] (from any directory).
"""
import decimal
import random
import sys
from decimal import Decimal
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "tests/unit/datatype/generated/number_arith_fixture.cpp"
OVERFLOW = -5068
# Units of the 38th digit that pow with a fraction and exp may be off by
# (measured bound of the repeated square roots and products at 39-40 digits;
# NUMBER_E itself is truncated at its 38th digit).
POW_TOLERANCE = 300
# Integer powers: products kept at 20 digit bytes, rounded once at the end.
INTEGER_POW_TOLERANCE = 2
CTX = decimal.Context(prec=38, rounding=decimal.ROUND_HALF_UP, Emax=999999, Emin=-999999,
                      traps=[decimal.InvalidOperation, decimal.DivisionByZero])
WIDE = decimal.Context(prec=600, rounding=decimal.ROUND_HALF_UP, Emax=999999, Emin=-999999)
# What our parser keeps of an operand: 38 digits, truncated.
OPERAND = decimal.Context(prec=38, rounding=decimal.ROUND_DOWN, Emax=999999, Emin=-999999)
TOP = Decimal("1E126")
BOTTOM = Decimal("1E-130")


def e100(v):
    """Base-100 exponent of the first digit of a non-zero value."""
    return v.adjusted() // 2


def in_range(v):
    return v == 0 or BOTTOM <= abs(v) < TOP


def cut_to_window(base, other):
    """`other` truncated to 20 base-100 digits from `base`'s first digit."""
    if other == 0 or base == 0:
        return other
    quantum = Decimal(1).scaleb(2 * (e100(base) - 19))
    if abs(other) < quantum:
        return Decimal(0)
    return other.quantize(quantum, rounding=decimal.ROUND_DOWN, context=WIDE)


def windowed_sum(x, y):
    if x == 0 or y == 0:
        return CTX.plus(x + y)
    if e100(x) > e100(y) or (e100(x) == e100(y) and abs(x) >= abs(y)):
        base, other = x, y
    else:
        base, other = y, x
    return CTX.plus(WIDE.add(base, cut_to_window(base, other)))


def integer_quotient_too_wide(q):
    return q != 0 and q.adjusted() + 1 > 38


def model(op, x, y):
    """(expected text or error code, exact_differs, tolerance)."""
    if op == "add":
        got = windowed_sum(x, y)
        return got, got != CTX.add(x, y), 0
    if op == "sub":
        got = windowed_sum(x, -y)
        return got, got != CTX.subtract(x, y), 0
    if op == "mul":
        return CTX.multiply(x, y), False, 0
    if op == "div":
        return CTX.divide(x, y), False, 0
    if op == "mod":
        q = WIDE.divide_int(x, y)
        if integer_quotient_too_wide(q):
            return OVERFLOW, False, 0
        return CTX.plus(WIDE.subtract(x, WIDE.multiply(q, y))), False, 0
    if op == "rem":
        t = y.copy_abs()
        q = WIDE.divide(x, t).quantize(Decimal(1), rounding=decimal.ROUND_HALF_UP, context=WIDE)
        if integer_quotient_too_wide(WIDE.divide_int(x, t)):
            return OVERFLOW, False, 0
        got = CTX.plus(WIDE.subtract(x, WIDE.multiply(q, t)))
        return got, got != CTX.remainder_near(x, y), 0
    if op == "sqrt":
        return CTX.sqrt(x), False, 0
    if op == "pow":
        exact_integer = y == y.to_integral_value()
        got = CTX.power(x, y)
        if exact_integer:
            return got, False, 0 if y.copy_abs() <= 2 else INTEGER_POW_TOLERANCE
        return got, False, POW_TOLERANCE
    if op == "exp":
        return CTX.exp(x), False, POW_TOLERANCE
    raise ValueError(op)


def random_value(rng, digits_max=38, exp_lo=-40, exp_hi=40):
    digits = rng.randint(1, digits_max)
    mantissa = rng.randint(10 ** (digits - 1), 10 ** digits - 1)
    value = Decimal(mantissa).scaleb(rng.randint(exp_lo, exp_hi) - digits + 1)
    return -value if rng.random() < 0.5 else value


def fixed_cases():
    d = Decimal
    return [
        ("add", d("1"), d("-1E-50")), ("sub", d("1"), d("1E-50")), ("add", d("1E40"), d("1")),
        ("add", d("99999999999999999999999999999999999999"), d("1")),
        ("add", d("9.9999999999999999999999999999999999999"), d("5E-38")),
        ("sub", d("1.0000000000000000000000000000000000001"), d("1")),
        ("sub", d("-5"), d("-5")), ("add", d("123.456"), d("-123.457")),
        ("div", d("1"), d("3")), ("div", d("2"), d("3")), ("div", d("-1"), d("7")),
        ("div", d("1"), d("99999999999999999999999999999999999999")),
        ("div", d("12345678901234567890123456789012345678"), d("1.1")),
        ("div", d("1E-60"), d("3E+60")),
        ("mul", d("99999999999999999999999999999999999999"), d("99999999999999999999999999999999999999")),
        ("mul", d("-1.5"), d("2")), ("mul", d("1E-60"), d("1E-60")),
        ("mod", d("7"), d("-3")), ("mod", d("-7"), d("3")), ("mod", d("7.5"), d("2")),
        ("mod", d("1E+50"), d("7")), ("mod", d("1E+30"), d("7")),
        ("mod", d("1E+37"), d("1.234567890123456789012345678901234567")),
        ("rem", d("7"), d("3")), ("rem", d("8"), d("3")), ("rem", d("7.5"), d("5")),
        ("rem", d("-7.5"), d("5")), ("rem", d("2.5"), d("1")), ("rem", d("1E+50"), d("3")),
        ("sqrt", d("2"), None), ("sqrt", d("4"), None), ("sqrt", d("0.01"), None),
        ("sqrt", d("1E-130"), None), ("sqrt", d("99999999999999999999999999999999999999E+88"), None),
        ("pow", d("-2"), d("3")), ("pow", d("4"), d("0.5")), ("pow", d("2"), d("-2")),
        ("pow", d("1.5"), d("2")), ("pow", d("10"), d("100")), ("pow", d("2"), d("0.25")),
        ("exp", d("1"), None), ("exp", d("0.5"), None), ("exp", d("-2"), None),
    ]


def random_cases(rng):
    cases = []
    for _ in range(60):
        cases.append(("add", random_value(rng), random_value(rng)))
        cases.append(("sub", random_value(rng), random_value(rng)))
    for _ in range(25):
        x = random_value(rng, exp_lo=-3, exp_hi=3)
        cases.append(("sub", x, x + random_value(rng, exp_lo=-40, exp_hi=-3)))
    for _ in range(60):
        cases.append(("mul", random_value(rng), random_value(rng)))
        cases.append(("div", random_value(rng), random_value(rng)))
    for _ in range(40):
        cases.append(("mod", random_value(rng, exp_lo=-10, exp_hi=40), random_value(rng, exp_lo=-20, exp_hi=20)))
        cases.append(("rem", random_value(rng, exp_lo=-10, exp_hi=40), random_value(rng, exp_lo=-20, exp_hi=20)))
    for _ in range(40):
        cases.append(("sqrt", abs(random_value(rng, exp_lo=-100, exp_hi=100)), None))
    for _ in range(20):
        cases.append(("pow", abs(random_value(rng, 12, -2, 2)), Decimal(rng.randint(-20, 20))))
        cases.append(("pow", abs(random_value(rng, 12, -2, 2)), random_value(rng, 6, -2, 0).copy_abs()))
        cases.append(("exp", random_value(rng, 10, -3, 1), None))
    return cases


def c_string(v):
    return '"%s"' % v


def render(rows):
    lines = [
        "// generated by tools/gen_number_arith_fixture.py; do not edit",
        "// Operands and Python decimal's results (precision 38, half up); see the",
        "// generator for the differences it models or marks.",
        '#include "number_arith_fixture.h"',
        "",
        "const number_arith_case number_arith_cases[] = {",
    ]
    for op, x, y, want, differs, tol in rows:
        expect, code = ("nullptr", want) if isinstance(want, int) else (c_string(want), 0)
        lines.append("    {%s, %s, %s, %s, %d, %d, %d}," % (
            c_string(op), c_string(x), c_string(y) if y is not None else "nullptr",
            expect, code, 1 if differs else 0, tol))
    lines += ["};", "", "const int number_arith_case_count = %d;" % len(rows), ""]
    return "\n".join(lines)


def main():
    # Operands are built exactly; only CTX rounds.
    decimal.setcontext(WIDE)
    rng = random.Random(20261212)
    rows = []
    for op, x, y in fixed_cases() + random_cases(rng):
        x = OPERAND.plus(x)
        y = OPERAND.plus(y) if y is not None else None
        try:
            want, differs, tol = model(op, x, y)
        except decimal.DecimalException:
            continue
        if not isinstance(want, int) and not in_range(want):
            continue
        rows.append((op, x, y, want, differs, tol))
    text = render(rows)
    if "--check" in sys.argv[1:]:
        sys.exit(0 if OUT.exists() and OUT.read_text() == text else 1)
    if not OUT.exists() or OUT.read_text() != text:
        OUT.write_text(text)


if __name__ == "__main__":
    main()
