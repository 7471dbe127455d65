/*
 * The working record of one compile, parse or write over a compiled model.
 */
#include <cstring>

#include "common/sys/zr_err_codes.h"
#include "datetime_fmt_internal.h"

void dt_parse_ctx_init(dt_parse_ctx_t* pctx, const dt_fmt_ctx_t* ctx, const char* input,
                       int32_t input_len, const char* model, int32_t model_len, uint8_t parse) {
    ZR_ASSERT(pctx != NULL);
    std::memset(pctx, 0, sizeof *pctx);
    pctx->fmt = ctx;
    pctx->model = model;
    pctx->model_len = model_len;
    pctx->parse = parse;
    if (input == nullptr) return;
    if (parse == 0) {
        pctx->str = const_cast<char*>(input);
        pctx->str_len = input_len;
        return;
    }
    // The parse reads its own copy; what lies beyond it may only be blanks,
    // else the text would be read cut short without a word.
    int32_t n = input_len;
    if (n > DT_PARSE_INPUT_MAX) {
        for (int32_t i = DT_PARSE_INPUT_MAX; i < input_len; ++i) {
            if (!is_fmt_delimiter(static_cast<uint8_t>(input[i]))) dt_fmt_raise(__func__, ERROR_DT_INVALID_STR_LEN);
        }
        n = DT_PARSE_INPUT_MAX;
    }
    std::memcpy(pctx->str_copy, input, static_cast<size_t>(n));
    pctx->str_copy[n] = '\0';
    pctx->str = pctx->str_copy;
    pctx->str_len = n;
}

void dt_parse_ctx_init_output(dt_parse_ctx_t* pctx, const dt_fmt_ctx_t* ctx, char* buf, int32_t size) {
    ZR_ASSERT(buf != NULL);
    ZR_ASSERT(size >= 1);
    // One byte stays for the terminator, so a cut text is always terminated.
    dt_parse_ctx_init(pctx, ctx, buf, size - 1, nullptr, 0, 0);
}
