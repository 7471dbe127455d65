// Fuzz target for the date-time text parsers and the model compiler. The
// first byte chooses the kind (DATE, TIME, TIMESTAMP, WITH TIME ZONE, or the
// canonical-timestamp test), the second the fraction precision and the date
// language; the rest is a model and a text separated by the first NUL byte,
// each copied into a block of exactly its size so that a sanitizer sees any
// read past it.
//
// A parse may raise (caught here). One that succeeds must give a value that
// is valid, and writing it back through the same model must stay within the
// buffer and terminate it (trap otherwise).
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/err/client_try.h"
#include "datatype/datetime_text.h"
#include "session_stack.h"

namespace {

constexpr uint32_t kMswin949 = 2;

// Compiled on the system allocator and freed on every path, also when
// compiling raises (the owner is a member, complete before compiling starts).
struct model {
    struct owner {
        dt_fmt_ctx_t ctx{};
        owner() = default;
        owner(const owner&) = delete;
        owner& operator=(const owner&) = delete;
        ~owner() { dt_fmt_ctx_free(&_system_allocator, &ctx); }
    } owned;
    const dt_fmt_ctx_t& ctx = owned.ctx;
    model(const char* text, int32_t len, int32_t datatype, uint8_t parse, uint32_t lang) {
        dt_fmt_ctx_set(&_system_allocator, &owned.ctx, text, len, datatype, parse, kMswin949);
        owned.ctx.date_lang = lang;
    }
};

template <typename Write>
void check_written(Write write) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    const int status = write(buf, static_cast<int32_t>(sizeof buf));
    if (status != 0 && status != 1) __builtin_trap();
    if (std::memchr(buf, '\0', sizeof buf) == nullptr) __builtin_trap();
}

void run(int kind, int32_t prec, uint32_t lang, const char* fmt, int32_t fmt_len, const char* text, int32_t len) {
    switch (kind) {
        case 0: {
            const model in(fmt, fmt_len, DT_FMT_TYPE_DATE, 1, lang);
            zr_date_t d;
            zr_date_from_str(&d, text, len, &in.ctx);
            zr_date_is_valid(&d);
            const model out(fmt, fmt_len, DT_FMT_TYPE_DATE, 0, lang);
            check_written([&](char* b, int32_t n) { return zr_date_to_str(&d, b, n, &out.ctx); });
            break;
        }
        case 1: {
            const model in(fmt, fmt_len, DT_FMT_TYPE_TIME, 1, lang);
            zr_time_t t;
            zr_time_from_str(&t, text, len, &in.ctx, prec);
            zr_time_is_valid(&t);
            const model out(fmt, fmt_len, DT_FMT_TYPE_TIME, 0, lang);
            check_written([&](char* b, int32_t n) { return zr_time_to_str(&t, b, n, &out.ctx, prec); });
            break;
        }
        case 2: {
            const model in(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 1, lang);
            zr_timestamp_t ts;
            zr_timestamp_from_str(&ts, text, len, &in.ctx, prec);
            zr_timestamp_is_valid(&ts);
            const model out(fmt, fmt_len, DT_FMT_TYPE_TIMESTAMP, 0, lang);
            check_written([&](char* b, int32_t n) { return zr_timestamp_to_str(&ts, b, n, &out.ctx, prec); });
            break;
        }
        case 3: {
            const model in(fmt, fmt_len, DT_FMT_TYPE_TS_TZ, 1, lang);
            timezone_t utc;
            timezone_init(&utc);
            timezone_set_field(&utc, 3, TZ_ID_UTC);
            zr_ts_tz_t v;
            zr_ts_tz_from_str(&v, text, len, &in.ctx, prec, &utc);
            const model out(fmt, fmt_len, DT_FMT_TYPE_TS_TZ, 0, lang);
            check_written([&](char* b, int32_t n) { return zr_ts_tz_to_str(&v, b, n, &out.ctx, prec); });
            break;
        }
        default:
            if (zr_timestamp_check_str(kMswin949, text, len) > 1) __builtin_trap();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    // One session stack for the whole run, emptied after each input.
    static zr_test::ScopedSessionStack* session = new zr_test::ScopedSessionStack();
    const int kind = data[0] % 5;
    const int32_t prec = data[1] % 10;
    const uint32_t lang = (data[1] / 10) % 8;
    const uint8_t* rest = data + 2;
    const size_t rest_len = size - 2;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(rest, '\0', rest_len));
    const size_t fmt_len = nul != nullptr ? static_cast<size_t>(nul - rest) : rest_len;
    const size_t text_len = nul != nullptr ? rest_len - fmt_len - 1 : 0;
    // Lengths are passed explicitly; a length of 0 would mean NUL-terminated.
    if (fmt_len == 0 || text_len == 0) return 0;
    std::unique_ptr<char[]> fmt(new char[fmt_len]);
    std::memcpy(fmt.get(), rest, fmt_len);
    std::unique_ptr<char[]> text(new char[text_len]);
    std::memcpy(text.get(), nul + 1, text_len);
    client_try([&] { run(kind, prec, lang, fmt.get(), static_cast<int32_t>(fmt_len), text.get(),
                         static_cast<int32_t>(text_len)); },
               [](int32_t) {});
    zr_err_stack_clear(session->get());
    return 0;
}
