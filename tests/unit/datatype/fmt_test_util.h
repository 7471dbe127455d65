// Helpers of the format-model tests: a compiled model owned by the test, the
// message of the last raise, and DATE/TIMESTAMP text through a model.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/err/zr_err_stack.h"
#include "datatype/datetime_fmt.h"
#include "datatype/datetime_text.h"
#include "number_test_util.h"

namespace fmt_test {

constexpr uint32_t kMswin949 = 2;
constexpr uint32_t kUtf8 = 3;

// A model compiled on the system allocator, freed with the test, also when
// compiling raises (the owner is a member, complete before compiling starts).
class Model {
public:
    Model(const char* model, int32_t datatype, uint8_t parse, uint32_t charset = kUtf8) {
        dt_fmt_ctx_set(&_system_allocator, &owned_.ctx, model, 0, datatype, parse, charset);
    }
    dt_fmt_ctx_t* operator->() { return &owned_.ctx; }
    const dt_fmt_ctx_t* get() const { return &owned_.ctx; }

private:
    struct Owner {
        dt_fmt_ctx_t ctx{};
        Owner() = default;
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        ~Owner() { dt_fmt_ctx_free(&_system_allocator, &ctx); }
    } owned_;
};

class FmtTest : public number_test::NumberTest {
protected:
    // The message of the error on top of the session stack.
    std::string message() {
        const zr_err_inst_t* top = zr_err_stack_top(session_.get());
        return top != nullptr ? zr_err_inst_get_msg(top) : "";
    }
};

// The code compiling `model` raises (0 when it compiles).
inline int32_t compile_code(const char* model, int32_t datatype, uint8_t parse) {
    return number_test::raised([&] { Model m(model, datatype, parse); });
}

inline std::string date_text(const zr_date_t& d, const char* model, uint32_t charset = kUtf8,
                             uint32_t lang = 1) {
    Model m(model, DT_FMT_TYPE_DATE, 0, charset);
    m->date_lang = lang;
    char buf[512];
    EXPECT_EQ(zr_date_to_str(&d, buf, sizeof buf, m.get()), 0) << model;
    return buf;
}

inline std::string ts_text(const zr_timestamp_t& ts, const char* model, int32_t prec, uint32_t lang = 0) {
    Model m(model, DT_FMT_TYPE_TIMESTAMP, 0);
    m->date_lang = lang;
    char buf[512];
    EXPECT_EQ(zr_timestamp_to_str(&ts, buf, sizeof buf, m.get(), prec), 0) << model;
    return buf;
}

inline zr_date_t parse_date(const char* text, const char* model, uint32_t lang = 0) {
    Model m(model, DT_FMT_TYPE_DATE, 1);
    m->date_lang = lang;
    zr_date_t d{};
    zr_date_from_str(&d, text, 0, m.get());
    return d;
}

}  // namespace fmt_test
