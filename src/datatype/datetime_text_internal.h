/*
 * The loops the text conversions share: one over the compiled elements that
 * writes a value's parts, one that reads them, and the owner of a model
 * compiled for one call.
 */
#pragma once

#include <cstdint>

#include "common/alloc/allocator.h"
#include "datetime_fmt_internal.h"

namespace datetime_text {

// The parts of a value an element may reach; null parts refuse their
// elements with `refusal`. A DATE refuses FF and X as well (date_only).
struct value_parts {
    zr_date_t* date;
    zr_time_t* time;
    timezone_t* tz;
    int32_t refusal;
    bool date_only;
};

// Writes through fmt into buf (size checked, terminated); 1 when cut.
int write_value(const dt_fmt_ctx_t* fmt, const value_parts& v, int32_t precision, char* buf, int32_t size);
// Reads str into the parts; the finishing steps are the caller's. Returns the
// parse context for them.
void read_value(dt_parse_ctx_t* pctx, const dt_fmt_ctx_t* fmt, const value_parts& v, int32_t precision,
                const char* str, int32_t len);
// len 0: the text's NUL-terminated length; below 1 raises
// ERROR_DT_INVALID_STR_LEN.
int32_t input_len(const char* str, int32_t len);
void check_precision(int32_t precision);
// Whether the n bytes are all zero (the NULL value of every kind).
bool all_zero(const uint8_t* bytes, size_t n);

// A model compiled on _system_allocator for character set 2 for one call,
// freed on every path.
class compiled_model {
public:
    compiled_model(const char* model, int32_t model_len, int32_t datatype, uint8_t parse);
    const dt_fmt_ctx_t* get() const { return &owned_.ctx; }

private:
    // A member, so its destructor also runs when compiling raises.
    struct owned_ctx {
        dt_fmt_ctx_t ctx{};
        owned_ctx() = default;
        owned_ctx(const owned_ctx&) = delete;
        owned_ctx& operator=(const owned_ctx&) = delete;
        ~owned_ctx();
    } owned_;
};

}  // namespace datetime_text
