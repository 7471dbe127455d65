// Fuzz target for the NUMBER and interval parsers and the NUMBER arithmetic
// on what they give. The first byte chooses the parser (NUMBER full or fast
// path, YEAR TO MONTH, DAY TO SECOND) or the arithmetic, the second the
// qualifier and fraction precision, or the operation and rounding mode; the
// rest is the text (two operands split at the first ';' for the arithmetic),
// copied into a block of exactly its size so that a sanitizer sees any read
// past it.
//
// A parse or an operation may raise (caught here); one that succeeds must
// give a well-formed value whose printed text parses back to the same value
// (trap otherwise).
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/err/client_try.h"
#include "datatype/interval.h"
#include "datatype/number_arith.h"
#include "datatype/number.h"
#include "datatype/number_text.h"
#include "session_stack.h"

namespace {

void check_number(const number_t& x) {
    if (!number_is_well_formed(&x)) __builtin_trap();
    char text[64];
    number_to_str_ctx(nullptr, &x, sizeof text, text, nullptr);
    number_t back;
    number_from_str_ctx(nullptr, &back, 0, text);
    if (number_cmp(&back, &x) != 0) __builtin_trap();
}

void check_ytm(const zr_itv_ytm_t& v) {
    char text[64];
    if (zr_itv_ytm_to_str(&v, text, 9, sizeof text) != 0) __builtin_trap();
    zr_itv_ytm_t back;
    zr_itv_ytm_from_str(&back, text, 0, ZR_ITV_YEAR_TO_MONTH, 9);
    if (zr_itv_ytm_cmp(&back, &v) != 0) __builtin_trap();
}

void check_dts(const zr_itv_dts_t& v) {
    // One sign across the fields.
    const int32_t d = zr_itv_dts_get_field(&v, ZR_ITV_FIELD_DAY);
    const int32_t s = zr_itv_dts_get_field(&v, ZR_ITV_FIELD_SECOND);
    const int32_t n = zr_itv_dts_get_field(&v, ZR_ITV_FIELD_NSEC);
    if ((d < 0 || s < 0 || n < 0) && (d > 0 || s > 0 || n > 0)) __builtin_trap();
    char text[64];
    if (zr_itv_dts_to_str(&v, text, 9, 9, sizeof text) != 0) __builtin_trap();
    zr_itv_dts_t back;
    zr_itv_dts_from_str(&back, text, 0, ZR_ITV_DAY_TO_SECOND, 9, 9);
    if (zr_itv_dts_cmp(&back, &v) != 0) __builtin_trap();
}

// x op= y for one of the operations, with the process-wide rounding mode
// set for the call.
void arithmetic(const char* text, int32_t len, uint8_t selector) {
    int32_t split = 0;
    while (split < len && text[split] != ';') ++split;
    if (split == len) return;
    number_t x, y;
    number_from_str_ctx(nullptr, &x, split, text);
    const int32_t y_len = len - split - 1;
    if (y_len < 1) return;
    number_from_str_ctx(nullptr, &y, y_len, text + split + 1);
    number_set_round_mode(selector / 16 % 7);
    struct restore_mode {
        ~restore_mode() { number_set_round_mode(NUMBER_ROUND_HALF_UP); }
    } restore;
    switch (selector % 16) {
        case 0: number_add(&x, &y); break;
        case 1: number_sub(&x, &y); break;
        case 2: number_mul(&x, &y); break;
        case 3: number_div(&x, &y); break;
        case 4: number_mod(&x, &y); break;
        case 5: number_rem(&x, &y); break;
        case 6: number_sqrt(&x); break;
        case 7: number_pow(&x, &y); break;
        case 8: number_exp(&x); break;
        default: {
            // y as an integer: a rounding position, or a precision and scale.
            int32_t v = 0;
            number_to_int32(&y, &v);
            if (selector % 16 == 9) number_round_at_withmode(&x, v, selector / 16 % 7);
            else number_force_prec_scale(&x, v % 64 - 8, v / 64 % 256 - 128);
            break;
        }
    }
    check_number(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    // One session stack for the whole run, emptied after each input.
    static zr_test::ScopedSessionStack* session = new zr_test::ScopedSessionStack();
    const int parser = data[0] % 5;
    const int qualifier = data[1] % ZR_ITV_QUALIFIER_COUNT;
    const int fraction_prec = (data[1] / ZR_ITV_QUALIFIER_COUNT) % 10;
    const size_t len = size - 2;
    std::unique_ptr<char[]> text(new char[len]);
    std::memcpy(text.get(), data + 2, len);
    const int32_t n = static_cast<int32_t>(len);
    client_try(
        [&] {
            switch (parser) {
                case 0: {
                    number_t x;
                    number_from_str_ctx(nullptr, &x, n, text.get());
                    check_number(x);
                    break;
                }
                case 1: {
                    number_t x;
                    number_from_str_nt_ctx(nullptr, &x, n, text.get());
                    check_number(x);
                    break;
                }
                case 2: {
                    zr_itv_ytm_t v;
                    const int ytm_qualifier = qualifier % 3;  // the YEAR TO MONTH rows
                    zr_itv_ytm_from_str(&v, text.get(), n, ytm_qualifier, 9);
                    check_ytm(v);
                    break;
                }
                case 4:
                    arithmetic(text.get(), n, data[1]);
                    break;
                default: {
                    zr_itv_dts_t v;
                    const int dts_qualifier = 3 + qualifier % 10;  // the DAY TO SECOND rows
                    zr_itv_dts_from_str(&v, text.get(), n, dts_qualifier, 9, fraction_prec);
                    check_dts(v);
                    break;
                }
            }
        },
        [](int32_t) {});
    zr_err_stack_clear(session->get());
    return 0;
}
