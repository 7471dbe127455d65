/*
 * NUMBER arithmetic and text conversion against Boost.Multiprecision's
 * number<cpp_dec_float<38>, et_off> in one run: add, multiply, divide, to
 * text and from text over the same 256 pairs of 38-digit operands (fixed
 * seed, decimal exponents -20..20, both signs).
 *
 * Before timing, every result of ours is checked against Boost's: the values
 * must agree to within one unit of the 37th significant digit (Boost keeps
 * guard digits and rounds differently in the last place). Each pass times
 * every operation for both libraries back to back, in an order that flips
 * from pass to pass, each by this thread's CPU time (time the bench is not
 * running on a shared machine counts against neither side); the report gives
 * each side's median ns/op and the median and range of the per-pass ratios
 * Boost time / our time (above 1: ours is faster).
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <boost/multiprecision/cpp_dec_float.hpp>

#include "bench_passes.h"
#include "common/err/client_try.h"
#include "datatype/number.h"
#include "datatype/number_arith.h"
#include "datatype/number_text.h"
#include "session_stack.h"

namespace {

using Boost = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<38>,
                                            boost::multiprecision::et_off>;

constexpr int kOperands = 256;
constexpr int kPasses = 15;
constexpr int kRepeats = 200;  // sweeps over the operands per timing
constexpr uint32_t kSeed = 20261212;

struct Operands {
    std::vector<std::string> x_text, y_text;
    std::vector<number_t> x, y;
    std::vector<Boost> bx, by;
};

std::string random_text_(std::mt19937& rng) {
    std::string digits;
    digits += static_cast<char>('1' + rng() % 9);
    for (int i = 1; i < 38; ++i) digits += static_cast<char>('0' + rng() % 10);
    const int exponent = static_cast<int>(rng() % 41) - 20;
    return std::string(rng() % 2 ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "E" +
           std::to_string(exponent);
}

Operands make_operands_() {
    std::mt19937 rng(kSeed);
    Operands ops;
    for (int i = 0; i < kOperands; ++i) {
        ops.x_text.push_back(random_text_(rng));
        ops.y_text.push_back(random_text_(rng));
        number_t x, y;
        number_from_str_ctx(nullptr, &x, 0, ops.x_text.back().c_str());
        number_from_str_ctx(nullptr, &y, 0, ops.y_text.back().c_str());
        ops.x.push_back(x);
        ops.y.push_back(y);
        ops.bx.emplace_back(ops.x_text.back());
        ops.by.emplace_back(ops.y_text.back());
    }
    return ops;
}

[[noreturn]] void die_(const char* what, int i) {
    std::fprintf(stderr, "number_bench: %s differs from Boost at operand %d\n", what, i);
    std::exit(1);
}

// |ours - boost| <= 1 unit of boost's 37th significant digit.
bool agree_(const number_t& ours, const Boost& theirs) {
    number_t b;
    number_from_str_ctx(nullptr, &b, 0, theirs.str(40, std::ios_base::scientific).c_str());
    if (number_cmp(&ours, &b) == 0) return true;
    number_t diff = ours;
    number_sub(&diff, &b);
    number_abs(&diff);
    number_t bound = b;
    number_abs(&bound);
    const number_t scale = [] {
        number_t s;
        number_from_str_ctx(nullptr, &s, 0, "1E-36");
        return s;
    }();
    number_mul(&bound, &scale);
    return number_cmp(&diff, &bound) <= 0;
}

void check_same_results_(const Operands& ops) {
    for (int i = 0; i < kOperands; ++i) {
        number_t r = ops.x[i];
        number_add(&r, &ops.y[i]);
        if (!agree_(r, ops.bx[i] + ops.by[i])) die_("add", i);
        r = ops.x[i];
        number_mul(&r, &ops.y[i]);
        if (!agree_(r, ops.bx[i] * ops.by[i])) die_("multiply", i);
        r = ops.x[i];
        number_div(&r, &ops.y[i]);
        if (!agree_(r, ops.bx[i] / ops.by[i])) die_("divide", i);
        char text[64];
        number_to_str_ctx(nullptr, &ops.x[i], sizeof text, text, "S");
        number_t back;
        number_from_str_ctx(nullptr, &back, 0, text);
        if (number_cmp(&back, &ops.x[i]) != 0 || !agree_(back, Boost(ops.bx[i].str(38, std::ios_base::scientific))))
            die_("to text", i);
        if (!agree_(ops.x[i], Boost(ops.x_text[i]))) die_("from text", i);
    }
}

// CPU ns per operation of `body` (one call per operand index), over kRepeats sweeps.
template <class Body>
double time_ns_(Body&& body) {
    const double start = zr_bench::thread_cpu_seconds();
    for (int r = 0; r < kRepeats; ++r)
        for (int i = 0; i < kOperands; ++i) body(i);
    const double ns = (zr_bench::thread_cpu_seconds() - start) * 1e9;
    return ns / (double{kRepeats} * kOperands);
}

struct Variant {
    const char* name;
    double (*ours)(const Operands&);
    double (*boost)(const Operands&);
};

volatile uint8_t sink_;

double ours_add_(const Operands& o) {
    return time_ns_([&](int i) {
        number_t r = o.x[i];
        number_add(&r, &o.y[i]);
        sink_ = r.len;
    });
}
double boost_add_(const Operands& o) {
    return time_ns_([&](int i) {
        const Boost r = o.bx[i] + o.by[i];
        sink_ = static_cast<uint8_t>(r.backend().order());
    });
}
double ours_mul_(const Operands& o) {
    return time_ns_([&](int i) {
        number_t r = o.x[i];
        number_mul(&r, &o.y[i]);
        sink_ = r.len;
    });
}
double boost_mul_(const Operands& o) {
    return time_ns_([&](int i) {
        const Boost r = o.bx[i] * o.by[i];
        sink_ = static_cast<uint8_t>(r.backend().order());
    });
}
double ours_div_(const Operands& o) {
    return time_ns_([&](int i) {
        number_t r = o.x[i];
        number_div(&r, &o.y[i]);
        sink_ = r.len;
    });
}
double boost_div_(const Operands& o) {
    return time_ns_([&](int i) {
        const Boost r = o.bx[i] / o.by[i];
        sink_ = static_cast<uint8_t>(r.backend().order());
    });
}
double ours_to_text_(const Operands& o) {
    return time_ns_([&](int i) {
        char text[64];
        number_to_str_ctx(nullptr, &o.x[i], sizeof text, text, "S");
        sink_ = static_cast<uint8_t>(text[1]);
    });
}
double boost_to_text_(const Operands& o) {
    return time_ns_([&](int i) {
        const std::string text = o.bx[i].str(38, std::ios_base::scientific);
        sink_ = static_cast<uint8_t>(text[1]);
    });
}
double ours_from_text_(const Operands& o) {
    return time_ns_([&](int i) {
        number_t r;
        number_from_str_ctx(nullptr, &r, static_cast<int32_t>(o.x_text[i].size()), o.x_text[i].data());
        sink_ = r.len;
    });
}
double boost_from_text_(const Operands& o) {
    return time_ns_([&](int i) {
        const Boost r(o.x_text[i]);
        sink_ = static_cast<uint8_t>(r.backend().order());
    });
}

}  // namespace

int main() {
    // Nothing here should raise; a raise is reported, not fatal.
    zr_test::ScopedSessionStack session;
    int32_t raised = 0;
    client_try(
        [&] {
            const Operands ops = make_operands_();
            check_same_results_(ops);
            const Variant variants[] = {
                {"add", ours_add_, boost_add_},           {"multiply", ours_mul_, boost_mul_},
                {"divide", ours_div_, boost_div_},        {"to text", ours_to_text_, boost_to_text_},
                {"from text", ours_from_text_, boost_from_text_},
            };
            std::printf("%d operand pairs of 38 digits, %d passes, Boost cpp_dec_float<38> as baseline\n",
                        kOperands, kPasses);
            std::printf("%-10s %12s %12s %10s %18s\n", "operation", "ours ns/op", "boost ns/op", "ratio",
                        "ratio range");
            for (const Variant& v : variants) {
                std::vector<double> ours, theirs, ratios;
                for (int pass = 0; pass < kPasses; ++pass) {
                    double a, b;
                    if (pass % 2 == 0) {
                        a = v.ours(ops);
                        b = v.boost(ops);
                    } else {
                        b = v.boost(ops);
                        a = v.ours(ops);
                    }
                    ours.push_back(a);
                    theirs.push_back(b);
                    ratios.push_back(b / a);
                }
                const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
                std::printf("%-10s %12.1f %12.1f %9.2fx %8.2f..%-8.2f\n", v.name, zr_bench::median(ours),
                            zr_bench::median(theirs), zr_bench::median(ratios), *lo, *hi);
            }
        },
        [&](int32_t code) { raised = code; });
    if (raised != 0) {
        std::fprintf(stderr, "number_bench: raised %d\n", raised);
        return 1;
    }
    return 0;
}
