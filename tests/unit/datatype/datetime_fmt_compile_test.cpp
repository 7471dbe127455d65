// Format-model compilation: longest-match elements, letter case, literals,
// FF precision, suffixes, the datatype checks, the conflict table of models
// compiled for parsing, the measures and the flat copy.
#include <gtest/gtest.h>

#include <vector>

#include "common/sys/zr_err_codes.h"
#include "datatype/datetime_fmt.h"
#include "fmt_test_util.h"

namespace {

using fmt_test::compile_code;
using fmt_test::Model;
using Compile = fmt_test::FmtTest;

// Compiles format models and inspects the tokens, flags and lengths that come out. ids reduces a
// compiled context to its token ids, so a whole model is compared as one vector, while models that
// may be refused go through compile_code, which gives the error code or 0. Separators are tokens
// too, so elements parted by one separator stand at even indexes, and the tests address them that
// way. Whether a model is valid also depends on the datatype and on compiling for parsing or
// writing, so the same text can appear with two outcomes.
std::vector<int32_t> ids(const dt_fmt_ctx_t* ctx) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < ctx->token_cnt; ++i) out.push_back(ctx->tokens[i].id);
    return out;
}

TEST_F(Compile, GatewayModelGivesThirteenTokensAndGrowsOnce) {
    Model m("YYYY/MM/DD HH24:MI:SSXFF", DT_FMT_TYPE_TIMESTAMP, 1, fmt_test::kMswin949);
    // Indexes used below: 1 is the first slash, 5 the space and 12 the FF. X is an element with an
    // id of its own, 44, and not punctuation like the 54s.
    EXPECT_EQ(ids(m.get()), (std::vector<int32_t>{13, 54, 19, 54, 25, 54, 39, 54, 40, 54, 41, 44, 43}));
    EXPECT_EQ(m->token_cap, 17);
    EXPECT_STREQ(m->tokens[1].text, "/");
    EXPECT_STREQ(m->tokens[5].text, " ");
    // A bare FF stores 0 because the model names no digit count; the precision given by the caller
    // then sets its length.
    EXPECT_EQ(m->tokens[12].fsec_prec, 0);
    EXPECT_EQ(m->has_fsec, 1);
    EXPECT_EQ(m->has_tz, 0);
    EXPECT_EQ(m->radix_char, '.');
    EXPECT_EQ(m->date_lang, 1u);
    EXPECT_EQ(m->user_date_lang, 8u);
    EXPECT_EQ(m->charset_id, 2u);
}

TEST_F(Compile, LongestNameWinsAndLetterCaseIsKept) {
    // HH12HH24HH has no separators, so taking HH first would split it wrongly. The dots of A.M.
    // belong to the element, a run of separators is one token (54), quoted text is another kind
    // (51), and an empty model gives no tokens.
    struct {
        const char* model;
        std::vector<int32_t> ids;
    } const cases[] = {
        {"MONTH", {21}}, {"MON", {20}}, {"HH12HH24HH", {38, 39, 37}}, {"DDD", {26}}, {"DAY", {24}},
        {"DY", {27}}, {"SSSSS", {42}}, {"SYYYY", {12}}, {"YEAR", {10}}, {"IYYY", {6}}, {"RRRR", {18}},
        {"A.M.", {34}}, {"yyyy-mm-dd", {13, 54, 19, 54, 25}}, {"\"at\"HH", {51, 37}}, {"", {}},
        {" - ", {54}}, {"-\"x\"", {54, 51}},
    };
    for (const auto& c : cases) {
        Model m(c.model, DT_FMT_TYPE_TS_TZ, 0);
        EXPECT_EQ(ids(m.get()), c.ids) << c.model;
    }
    // 1 is small letters, 2 a capital followed by small ones, 0 capitals. A.m. counts as 2 despite
    // its dots, while tzr stays 0 although it is written small.
    Model lower("yyyy Month MONTH A.m. tzr", DT_FMT_TYPE_TS_TZ, 0);
    EXPECT_EQ(lower->tokens[0].letter_case, 1u);
    EXPECT_EQ(lower->tokens[2].letter_case, 2u);
    EXPECT_EQ(lower->tokens[4].letter_case, 0u);
    EXPECT_EQ(lower->tokens[6].letter_case, 2u);
    EXPECT_EQ(lower->tokens[8].letter_case, 0u);
    Model run(" - ", DT_FMT_TYPE_DATE, 0);
    // The width counts the characters of the run, spaces included.
    EXPECT_EQ(run->tokens[0].width, 3u);
}

TEST_F(Compile, BadModelsRaiseTheirCodes) {
    // DDTH compiles for writing but not for parsing, and TZR for datatype 21 but not for 7. TH is
    // refused after DAY, which gives a name, and after quoted text. MO and A are only beginnings
    // of longer names, and FF0 is an error although a bare FF is stored as 0.
    struct {
        const char* model;
        int32_t datatype;
        uint8_t parse;
        int32_t code;
    } const cases[] = {
        {"RRR", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},   {"YE", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},
        {"MO", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},    {"TZX", 21, 0, ERROR_DT_INVALID_FORMAT_TOKEN},
        {"A", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},     {"9", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},
        {"DDTH", 7, 1, ERROR_DT_INVALID_FORMAT_TOKEN},  {"DAYTH", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},
        {"FF0", 7, 0, ERROR_DT_INVALID_FRACTION_FMT},   {"FF", 5, 0, ERROR_DT_NOT_DATE_TOKEN},
        {"TZH", 5, 0, ERROR_DT_NOT_DATE_TOKEN},         {"YYYY", 6, 0, ERROR_DT_NOT_TIME_TOKEN},
        {"TZR", 7, 0, ERROR_DT_NOT_TIME_TOKEN},         {"\"x\"TH", 7, 0, ERROR_DT_INVALID_FORMAT_TOKEN},
        {"DDTH", 7, 0, 0},                              {"TZR", 21, 1, 0},
        {"TZD", 22, 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(compile_code(c.model, c.datatype, c.parse), c.code) << c.model;
}

TEST_F(Compile, ConflictingElementsAreRefusedWhenParsing) {
    // Order matters: HH24 HH passes and HH HH24 does not, and for TZH with TZR the code tells
    // which of the two came second. Repeating HH24, SYYYY or J is allowed, repeating YYYY or DD is
    // not.
    struct {
        const char* model;
        int32_t code;
        // Word the message has to quote, or nullptr when the code alone is compared. J with YYYY
        // names the Julian date in either order.
        const char* word;
    } const cases[] = {
        {"YYYY YYYY", ERROR_DT_FMT_ALREADY_UPDATED, "YEAR"},
        {"HH24 AM", ERROR_DT_HH24_WITH_AM_PM, nullptr},
        {"AM HH24", ERROR_DT_HH24_WITH_AM_PM, nullptr},
        {"SSSSS HH", ERROR_DT_HOUR_CONFLICT_WITH_SSSSS, nullptr},
        {"HH SSSSS", ERROR_DT_HOUR_CONFLICT_WITH_SSSSS, nullptr},
        {"MI SSSSS", ERROR_DT_MIN_CONFLICT_WITH_SSSSS, nullptr},
        {"SSSSS SS", ERROR_DT_SEC_CONFLICT_WITH_SSSSS, nullptr},
        {"J YYYY", ERROR_DT_FMT_ALREADY_UPDATED, "Julian date"},
        {"YYYY J", ERROR_DT_FMT_ALREADY_UPDATED, "Julian date"},
        {"MM MON", ERROR_DT_FMT_ALREADY_UPDATED, "MONTH"},
        {"DD DD", ERROR_DT_FMT_ALREADY_UPDATED, "DAY"},
        {"SYYYY BC", ERROR_DT_SYYY_WITH_AD_BC, nullptr},
        {"AD SYYYY", ERROR_DT_SYYY_WITH_AD_BC, nullptr},
        {"HH HH12", ERROR_DT_FMT_ALREADY_UPDATED, "HOUR"},
        {"HH HH24", ERROR_DT_FMT_ALREADY_UPDATED, "HOUR"},
        {"FF FF3", ERROR_DT_FMT_ALREADY_UPDATED, "fractions of a second"},
        {"TZH TZR", ERROR_DT_TZR_CONFLICT_WITH_TZH, nullptr},
        {"TZR TZH", ERROR_DT_TZH_CONFLICT_WITH_TZR, nullptr},
        {"HH24 HH24", 0, nullptr},
        {"SYYYY SYYYY", 0, nullptr},
        {"J J", 0, nullptr},
        {"HH24 HH", 0, nullptr},
        {"HH24 SSSSS", 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compile_code(c.model, DT_FMT_TYPE_TS_TZ, 1), c.code) << c.model;
        if (c.word != nullptr) {
            // The message is read before the next row compiles. Searching with the quotes matches
            // the whole name and not a part of a longer one.
            EXPECT_NE(message().find(std::string("'") + c.word + "'"), std::string::npos) << message();
        }
    }
    // Writing checks nothing: YYYY twice writes the year twice.
    EXPECT_EQ(compile_code("YYYY YYYY", DT_FMT_TYPE_DATE, 0), 0);
}

TEST_F(Compile, SuffixesFractionDigitsAndSwitchesAreStored) {
    // A suffix is kept on the token of its element and takes none of its own: TH is 1, SP is 2 and
    // SPTH is 4, and sp in small letters counts as SP.
    Model m("DDTH DDSPTH DDsp FF3 FF: FM DD FX DD FM DD", DT_FMT_TYPE_TIMESTAMP, 0);
    EXPECT_EQ(m->tokens[0].suffix, 1u);
    EXPECT_EQ(m->tokens[2].suffix, 4u);
    EXPECT_EQ(m->tokens[4].suffix, 2u);
    EXPECT_EQ(m->tokens[6].fsec_prec, 3);
    EXPECT_EQ(m->tokens[8].fsec_prec, 0);
    EXPECT_EQ(m->tokens[8].punc_follows, 1);
    EXPECT_EQ(m->tokens[12].fm, 1);
    EXPECT_EQ(m->tokens[14].fx, 1);
    // FM is a switch, so the second one turns it off again; FX is given once and stays on.
    EXPECT_EQ(m->tokens[18].fm, 0);
    EXPECT_EQ(m->tokens[18].fx, 1);
}

TEST_F(Compile, MaxLengthCoversTheLongestText) {
    // Lengths add up by token: 10 for the date, 1 for the space, 8 for the time, 1 for X and 6 for
    // FF at precision 6 make 26. Spelled numbers need room for their longest wording, such as the
    // 14 characters of twenty-seventh. FF3 stays at 3 even when the precision is 9.
    struct {
        const char* model;
        int32_t prec;
        uint32_t len;
    } const cases[] = {
        {"YYYY/MM/DD HH24:MI:SSXFF", 6, 26}, {"DDSPTH", 0, 14}, {"DDDSP", 0, 26}, {"SSSSSSP", 0, 50},
        {"JSP", 0, 78}, {"DDTH", 0, 4}, {"SYYYY", 0, 5}, {"FF3", 9, 3}, {"TZH:TZM TZR TZD", 0, 3 + 1 + 2 + 1 + 32 + 1},
    };
    for (const auto& c : cases) {
        Model m(c.model, DT_FMT_TYPE_TS_TZ, 0);
        EXPECT_EQ(dt_fmt_ctx_get_str_len(m.get(), c.prec), c.len) << c.model;
    }
    EXPECT_EQ(zr_date_fmt_max_len("DD-MON-YYYY", 0), 11u);
    // 8 for the time, 1 for X and 9 for the bare FF, which takes its digits from the last
    // argument.
    EXPECT_EQ(zr_timestamp_fmt_max_len("HH24:MI:SSXFF", 0, 9), 18u);
}

TEST_F(Compile, FlatCopyStandsOnItsOwn) {
    Model m("YYYY\"-\"MM/DD", DT_FMT_TYPE_DATE, 0);
    // The caller owns the block, so its size is asked for first; the copy begins with the context
    // itself, which is why the start of buf can be read as one.
    std::vector<char> buf(dt_fmt_ctx_get_flat_size(m.get()));
    dt_fmt_ctx_copy_flat(m.get(), buf.data(), buf.size());
    const auto* copy = reinterpret_cast<const dt_fmt_ctx_t*>(buf.data());
    ASSERT_EQ(copy->token_cnt, 5);
    EXPECT_STREQ(copy->tokens[1].text, "-");
    EXPECT_STREQ(copy->tokens[3].text, "/");
    // The strings would compare equal even if they still lay in m, which is alive here; the
    // address range shows that the text is inside buf.
    EXPECT_GE(copy->tokens[3].text, buf.data());
    EXPECT_LT(copy->tokens[3].text, buf.data() + buf.size());
}

TEST_F(Compile, UserNlsSetsLanguageAndCalendar) {
    Model m("DD", DT_FMT_TYPE_DATE, 0);
    const char lang[] = "NLS_DATE_LANGUAGE = american ";
    // The length is passed apart from the text, so the terminating zero is taken off. Small
    // letters, spaces around the equals sign and a trailing space are accepted.
    dt_fmt_ctx_set_user_nls(&_system_allocator, m.operator->(), lang, sizeof lang - 1);
    // A named language sets both fields, which can differ after a plain compile: the gateway model
    // above has 1 and 8.
    EXPECT_EQ(m->date_lang, 0u);
    EXPECT_EQ(m->user_date_lang, 0u);
    dt_fmt_ctx_set_user_nls(&_system_allocator, m.operator->(), "NLS_CALENDAR=GREGORIAN", 22);
    EXPECT_EQ(m->calendar, 0u);
    EXPECT_EQ(m->user_calendar, 0u);
    // An empty string is no error, unlike the parameter NLS_SORT below, which is refused by its
    // name.
    dt_fmt_ctx_set_user_nls(&_system_allocator, m.operator->(), "", 0);
    EXPECT_EQ(number_test::raised([&] {
                  dt_fmt_ctx_set_user_nls(&_system_allocator, m.operator->(), "NLS_SORT=GERMAN", 15);
              }),
              ERROR_EXP_INVALID_NLS_PARAM);
}

}  // namespace
