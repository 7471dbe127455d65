/*
 * NLS setting texts: the date languages and calendars by name, the NLS_SORT,
 * NLS_COMP and NLS_NUMERIC_CHARACTERS values and the key=value parser.
 * Parsers work on a local copy; only zr_nls_parse raises.
 */
#include "datatype/nls.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"

namespace {

// The position in the array is the language id handed to callers, so reordering changes ids, and
// every id below ZR_NLS_LANG_NONE needs an entry here.
constexpr const char* kLanguages[] = {"AMERICAN",   "KOREAN",  "JAPANESE",
                                      "VIETNAMESE", "BRAZILIAN PORTUGUESE",
                                      "TRADITIONAL CHINESE", "RUSSIAN", "SIMPLIFIED CHINESE"};
constexpr const char* kCalendars[] = {"GREGORIAN"};

struct sort_row {
    const char* name;
    const char* second;  // the second part the name needs, or null
    bool extended_allowed;
};
// Locale texts of the rows are not used by the parser; only the names are.
constexpr sort_row kSorts[] = {
    {"BINARY", nullptr, false}, {"EBCDIC", nullptr, false}, {"GERMAN", nullptr, true},
    {"FRENCH", nullptr, true},  {"DUTCH", nullptr, true},   {"THAI", "DICTIONARY", true},
    {"SCHINESE", "PINYIN", true},
};

bool is_nls_space_(char c) { return c == ' ' || c == '\f' || c == '\t' || c == '\r' || c == '\n'; }

// Returns the index of the first match, ignoring letter case. On failure *id is left untouched.
template <size_t N>
bool find_name_(const char* str, const char* const (&names)[N], uint32_t* id) {
    ZR_ASSERT(str != NULL);
    for (size_t i = 0; i < N; ++i) {
        if (zr_nls_str_equal(str, names[i])) {
            *id = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

[[noreturn]] void raise_invalid_(const char* fn) {
    gw_throw_err(__FILE__, __LINE__, fn, nullptr, 0, ERROR_EXP_INVALID_NLS_PARAM);
    // Keeps the [[noreturn]] promise even if control came back from the call above.
    assert_abort();
}

}  // namespace

bool zr_nls_date_lang_is_valid(uint32_t lang) { return lang < ZR_NLS_LANG_NONE; }

bool zr_nls_date_lang_from_str(const char* str, uint32_t* id) { return find_name_(str, kLanguages, id); }

bool zr_nls_calendar_from_str(const char* str, uint32_t* id) { return find_name_(str, kCalendars, id); }

const char* zr_nls_date_lang_name(uint32_t lang) {
    // An id out of range gives an empty text, not a null pointer.
    return zr_nls_date_lang_is_valid(lang) ? kLanguages[lang] : "";
}

// Splits a name with an optional leading X and an optional suffix: "XGERMAN_CI" gives extended 1,
// sort_id 2 and sensitivity 1. Fields are written along the way, so *sort is meaningful only when
// the result is true.
bool zr_nls_sort_from_str(const char* str, zr_nls_sort_t* sort) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(sort != NULL);
    // Must come before the copy, which has room for exactly ZR_NLS_SETTING_MAX characters and the
    // terminator.
    if (std::strlen(str) > ZR_NLS_SETTING_MAX) return false;
    char copy[ZR_NLS_SETTING_MAX + 1];
    std::strcpy(copy, str);
    char* text = zr_nls_trim(copy);
    sort->extended = 0;
    // No name in kSorts starts with X, so a leading X can only be the extended mark.
    if (*text == 'X' || *text == 'x') {
        sort->extended = 1;
        ++text;
    }
    if (zr_nls_count_char(text, '_') > 2) return false;
    char* parts[3] = {};
    const int32_t n = zr_nls_split(text, '_', parts, 3);
    if (n > 2) return false;
    size_t row = 0;
    while (row < std::size(kSorts) && !zr_nls_str_equal(parts[0], kSorts[row].name)) ++row;
    if (row == std::size(kSorts)) return false;
    sort->sort_id = static_cast<uint32_t>(row);
    const sort_row& r = kSorts[row];
    if (r.second != nullptr) {
        // For these names the second part belongs to the name: "THAI" alone is refused, and there
        // is no place left for CI or AI.
        if (n != 2 || !zr_nls_str_equal(parts[1], r.second)) return false;
        sort->sensitivity = 2;
    } else if (n == 1) {
        sort->sensitivity = 2;
    } else if (zr_nls_str_equal(parts[1], "CI")) {
        sort->sensitivity = 1;
    } else if (zr_nls_str_equal(parts[1], "AI")) {
        sort->sensitivity = 0;
    } else {
        return false;
    }
    // Checked last: "XBINARY" is recognised as a name but refused, because its row does not allow
    // the mark.
    return sort->extended == 0 || r.extended_allowed;
}

bool zr_nls_comp_from_str(const char* str, uint32_t* comp) {
    static constexpr const char* kComps[] = {"BINARY", "LINGUISTIC"};
    return find_name_(str, kComps, comp);
}

bool zr_nls_numeric_chars_from_str(const char* str, zr_nls_numeric_chars_t* chars) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(chars != NULL);
    const size_t len = std::strlen(str);
    // The quotes are part of the text, so the shortest accepted form is a quote, the decimal
    // character, the group character and a quote.
    if (len < 4 || str[0] != '\'' || str[len - 1] != '\'') return false;
    const char decimal = str[1], group = str[2];
    // Digits, signs and angle brackets are refused because they could not be told apart from the
    // other parts of a number. The cast is needed since isdigit is undefined for negative char
    // values.
    const auto refused = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || std::strchr("+-<>", c) != nullptr;
    };
    if (decimal == group || refused(decimal) || refused(group)) return false;
    chars->decimal = static_cast<uint8_t>(decimal);
    chars->group = static_cast<uint8_t>(group);
    return true;
}

bool zr_nls_territory_is_valid(const char* str) {
    static constexpr const char* kNames[] = {"AMERICA", "KOREA", "DEFAULT"};
    uint32_t id;
    return find_name_(str, kNames, &id);
}

bool zr_nls_language_is_valid(const char* str) {
    // A separate, shorter list than kLanguages: "JAPANESE" is accepted as a date language but not
    // here.
    static constexpr const char* kNames[] = {"AMERICAN", "KOREAN", "DEFAULT"};
    uint32_t id;
    return find_name_(str, kNames, &id);
}

void zr_nls_parse(const char* str, uint32_t* kind, zr_nls_value_t* value) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(kind != NULL);
    ZR_ASSERT(value != NULL);
    // Exactly one "=" guarantees that the split fills both parts, so key and val are never null.
    // The length test protects the copy that follows.
    if (zr_nls_count_char(str, '=') != 1 || std::strlen(str) > ZR_NLS_SETTING_MAX) raise_invalid_(__func__);
    char copy[ZR_NLS_SETTING_MAX + 1];
    std::strcpy(copy, str);
    char* parts[2] = {};
    zr_nls_split(copy, '=', parts, 2);
    const char* key = parts[0];
    const char* val = parts[1];
    // Stays false for an unknown key, so that raises the same error as a bad value. For a known
    // key *kind is already set when its value is refused.
    bool ok = false;
    // Blanks around the key and value are gone after the split and letter case is ignored, so
    // "nls_sort = german_ci" is accepted.
    if (zr_nls_str_equal(key, "NLS_DATE_LANGUAGE")) {
        *kind = ZR_NLS_DATE_LANGUAGE;
        ok = zr_nls_date_lang_from_str(val, &value->date_lang);
    } else if (zr_nls_str_equal(key, "NLS_CALENDAR")) {
        *kind = ZR_NLS_CALENDAR;
        ok = zr_nls_calendar_from_str(val, &value->calendar);
    } else if (zr_nls_str_equal(key, "NLS_SORT")) {
        *kind = ZR_NLS_SORT;
        ok = zr_nls_sort_from_str(val, &value->sort);
    } else if (zr_nls_str_equal(key, "NLS_NUMERIC_CHARACTERS")) {
        *kind = ZR_NLS_NUMERIC_CHARACTERS;
        ok = zr_nls_numeric_chars_from_str(val, &value->numeric_chars);
    }
    if (!ok) raise_invalid_(__func__);
}

int32_t zr_nls_count_char(const char* str, char c) {
    ZR_ASSERT(str != NULL);
    int32_t n = 0;
    for (; *str != '\0'; ++str) n += *str == c ? 1 : 0;
    return n;
}

// Works in place: trailing blanks are overwritten with NUL, and the result points into str, so it
// lives only as long as that buffer. A text of blanks alone becomes empty.
char* zr_nls_trim(char* str) {
    ZR_ASSERT(str != NULL);
    size_t len = std::strlen(str);
    while (len > 0 && is_nls_space_(str[len - 1])) str[--len] = '\0';
    while (is_nls_space_(*str)) ++str;
    return str;
}

// Returns the number of pieces found, which can exceed max_parts: "a=b=c" with room for 2 stores
// "a" and "b" and returns 3. An empty text counts as one empty piece.
int32_t zr_nls_split(char* str, char sep, char** parts, int32_t max_parts) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(parts != NULL);
    int32_t n = 0;
    for (char* part = str;; ++n) {
        char* end = std::strchr(part, sep);
        // The piece must be terminated before it is trimmed, because zr_nls_trim works back from
        // the NUL.
        if (end != nullptr) *end = '\0';
        if (n < max_parts) parts[n] = zr_nls_trim(part);
        if (end == nullptr) return n + 1;
        part = end + 1;
    }
}

bool zr_nls_str_equal(const char* a, const char* b) {
    ZR_ASSERT(a != NULL);
    ZR_ASSERT(b != NULL);
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    }
    // True only when both texts end together, so a prefix such as "KOR" does not match "KOREAN".
    return *a == *b;
}
