/*
 * Date-language names: the generated UTF-16BE records converted on each use
 * into the compiled model's character set, and the widths month and day
 * names are written with.
 */
#include <cstring>

#include "datatype/nls.h"
#include "datetime_fmt_internal.h"
#include "tables/nls_names_data.h"
#include "zrstr/zrstr_charset.h"

namespace {

// Turns a record number into text: the offset and length tables locate the UTF-16BE bytes, and the
// conversion writes them in the model's character set into the context's name_buf. The name
// lookups compute a record number from language, letter case and index, then end here. They share
// that one buffer, so a returned name lasts only until the next lookup on the same context; copy
// it first if two are needed together.
const char* record_(dt_parse_ctx_t* pctx, int record) {
    return zr_nls_name_to_charset(pctx->fmt->charset_id, nls_name_text + nls_name_offset[record],
                                  nls_name_len[record], DT_NAME_BUF_SIZE, pctx->name_buf);
}

// Start of each table within one block of names, a block being one language in one letter case.
// The starts follow from the table sizes 12, 12, 7, 7, 4 and 4, so a block covers positions 0 to
// 45.
enum name_table { kMonth = 0, kMonthAbbr = 12, kDay = 24, kDayAbbr = 31, kEra = 38, kMeridian = 42 };

// Record `idx` (below `count`) of one table of the context's language.
const char* name_(dt_parse_ctx_t* pctx, int table, int32_t count, int32_t idx, uint32_t letter_case) {
    ZR_ASSERT(pctx != NULL);
    ZR_ASSERT(idx >= 0);
    // An index past its table would still hit a record, but of the next table: month 12 is
    // position 12, the first abbreviation.
    ZR_ASSERT(idx < count);
    ZR_ASSERT(letter_case < 3);
    const uint32_t lang = pctx->fmt->date_lang;
    ZR_ASSERT(zr_nls_date_lang_is_valid (lang));
    // Blocks run by language, then by letter case. Language 1, case 2, day 3 gives (1 * 3 + 2) = 5
    // whole blocks, plus 24 + 3.
    const int record = static_cast<int>((lang * 3 + letter_case) * kNlsNamesPerCase) + table + idx;
    return record_(pctx, record);
}

// Width forms by language: MONTH, MON, DAY, DY.
constexpr const char* kWidthForms[4][8] = {
    {"%-9s", "%-4s", "%-4s", "%-16s", "%-9s", "%-4s", "%-8s", "%-4s"},
    {"%-3s", "%-4s", "%-4s", "%-4s", "%-3s", "%-6s", "%-3s", "%-6s"},
    {"%-9s", "%-6s", "%-6s", "%-8s", "%-13s", "%-6s", "%-11s", "%-6s"},
    {"%-3s", "%-2s", "%-2s", "%-8s", "%-3s", "%-4s", "%-2s", "%-4s"},
};

}  // namespace

char* zr_nls_name_to_charset(uint32_t charset_id, const uint8_t* text, int32_t byte_len,
                             int32_t buf_size, char* buf) {
    ZR_ASSERT(charset_id < ZRSTR_CHARSET_COUNT);
    ZR_ASSERT(buf_size >= 1);
    int32_t written = 0;
    // The converter is offered one byte less than the buffer holds, which keeps room for the
    // terminator placed at the written count.
    zrstr_charsets[charset_id].from_ucs2(text, byte_len, reinterpret_cast<uint8_t*>(buf), buf_size - 1,
                                         nullptr, &written, 1);
    buf[written] = '\0';
    return buf;
}

const char* zr_nls_get_month_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    return name_(pctx, kMonth, 12, idx, letter_case);
}

const char* zr_nls_get_month_abbr(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    return name_(pctx, kMonthAbbr, 12, idx, letter_case);
}

const char* zr_nls_get_day_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    return name_(pctx, kDay, 7, idx, letter_case);
}

const char* zr_nls_get_day_abbr(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    return name_(pctx, kDayAbbr, 7, idx, letter_case);
}

const char* zr_nls_get_era_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    return name_(pctx, kEra, 4, idx, letter_case);
}

const char* zr_nls_get_meridian_name(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    return name_(pctx, kMeridian, 4, idx, letter_case);
}

// The Roman months depend on the letter case alone.
const char* zr_nls_get_roman_month(dt_parse_ctx_t* pctx, int32_t idx, uint32_t letter_case) {
    ZR_ASSERT(pctx != NULL);
    ZR_ASSERT(idx >= 0);
    ZR_ASSERT(idx < 12);
    ZR_ASSERT(letter_case < 3);
    // Twelve records per letter case, with no language term: case 1, index 3 is kNlsRomanFirst +
    // 15.
    return record_(pctx, kNlsRomanFirst + static_cast<int>(letter_case) * 12 + idx);
}

// The element picks the row and the language the column, so a valid language must be below 8.
const char* zr_nls_name_width_form(uint32_t lang, int32_t elem_id) {
    ZR_ASSERT(zr_nls_date_lang_is_valid (lang));
    switch (elem_id) {
        case DT_MONTH: return kWidthForms[0][lang];
        case DT_MON: return kWidthForms[1][lang];
        case DT_DAY: return kWidthForms[2][lang];
        // Every other element id, not just DY, gets the short day widths.
        default: return kWidthForms[3][lang];
    }
}
