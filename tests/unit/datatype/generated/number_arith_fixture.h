// The NUMBER arithmetic fixture written by tools/gen_number_arith_fixture.py.
#pragma once

#include <cstdint>

struct number_arith_case {
    const char* op;      // add sub mul div mod rem sqrt pow exp
    const char* x;
    const char* y;       // nullptr for sqrt and exp
    const char* expect;  // nullptr when the operation raises `code`
    int32_t code;
    int exact_differs;   // Python's plain operation answers otherwise (see the generator)
    int tolerance;       // units of the 38th digit the result may be off by
};

extern const number_arith_case number_arith_cases[];
extern const int number_arith_case_count;
