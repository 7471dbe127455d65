/*
 * The SQL keyword scanner: a character state machine that finds the n-th
 * word of SQL text outside comments, and the keyword table that classifies a
 * word by the keyword it begins with.
 *
 * States: between words; after "/"; in a block comment; after "*" in a block
 * comment; after "-"; in a line comment; in a word. A zero character ends the
 * walk, except that it ends a word first. A "/" that ends a word also opens a
 * block comment when a "*" follows, so a hint written right after SELECT is
 * skipped like any other comment. The token buffer is thread_local, so
 * threads scanning at once never share it.
 */
#include "gateway/session/gw_sql_scan.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

struct Keyword {
    std::string_view text;
    int32_t kind;
};

// Searched in this order; the first keyword that begins the word wins, so
// COMMENT is tried before COMMIT and OF before OR.
constexpr std::array<Keyword, 31> kKeywords = {{
    {"ALTER", 2},      {"BEGIN", 3},     {"CALL", 4},      {"CREATE", 5},   {"COMMENT", 6},
    {"COMMIT", 7},     {"CURRENT", 8},   {"DECLARE", 9},   {"DELETE", 10},  {"DROP", 11},
    {"GLOBAL", 12},    {"GRANT", 13},    {"INSERT", 14},   {"MERGE", 15},   {"NOAUDIT", 16},
    {"OF", 17},        {"OR", 18},       {"PUBLIC", 19},   {"RENAME", 20},  {"REPLACE", 21},
    {"REVOKE", 22},    {"ROLLBACK", 23}, {"SAVEPOINT", 24}, {"SELECT", 25}, {"SET", 26},
    {"TABLE", 27},     {"TEMPORARY", 28}, {"TRUNCATE", 29}, {"UPDATE", 30}, {"WITH", 31},
    {"EXPLAIN", 32},
}};

// The longest part of a word the keyword test looks at.
constexpr size_t kKindWordMax = 127;

thread_local char token_[GW_SQL_TOKEN_MAX + 1];

enum class State { kBetween, kAfterSlash, kBlock, kBlockStar, kAfterDash, kLine, kWord };

bool is_space_(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Finds the n-th word from `p`: true with [*start, *end), false when the text
// ends first. *pos follows the end of each word passed.
bool find_nth_word_(const char* p, const char** pos, int32_t n, const char** start, const char** end) {
    State state = State::kBetween;
    const char* word = nullptr;
    int32_t count = 0;
    for (;; ++p) {
        const char c = *p;
        if (state == State::kWord) {
            if (c != '\0' && !is_space_(c) && c != '/') continue;
            *pos = p;
            if (++count == n) {
                *start = word;
                *end = p;
                return true;
            }
            if (c == '\0') return false;
            state = State::kBetween;
            // A "/" that ends a word still opens a block comment behind it;
            // any other character after it is read between words.
            if (c == '/' && p[1] == '*') {
                ++p;
                state = State::kBlock;
            }
            continue;
        }
        if (c == '\0') return false;
        switch (state) {
            case State::kBetween:
                if (c == '/') {
                    state = State::kAfterSlash;
                } else if (c == '-') {
                    state = State::kAfterDash;
                } else if (gw_sql_is_word_start(c)) {
                    word = p;
                    state = State::kWord;
                }
                break;
            case State::kAfterSlash:
                state = c == '*' ? State::kBlock : State::kBetween;
                break;
            case State::kBlock:
                if (c == '*') state = State::kBlockStar;
                break;
            case State::kBlockStar:
                if (c == '/') {
                    state = State::kBetween;
                } else if (c != '*') {
                    state = State::kBlock;
                }
                break;
            case State::kAfterDash:
                state = c == '-' ? State::kLine : State::kBetween;
                break;
            case State::kLine:
                if (c == '\n') state = State::kBetween;
                break;
            case State::kWord:
                break;
        }
    }
}

const char* walk_start_(const char* text, const char** pos) { return text != nullptr ? text : *pos; }

}  // namespace

extern "C" bool gw_sql_is_word_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '\'' || c == ':' || c == '"';
}

extern "C" int32_t gw_sql_keyword_kind(const char* start, const char* end) {
    const size_t len = std::min(static_cast<size_t>(end - start), kKindWordMax);
    for (const Keyword& keyword : kKeywords) {
        if (keyword.text.size() <= len && strncasecmp(start, keyword.text.data(), keyword.text.size()) == 0)
            return keyword.kind;
    }
    return GW_SQL_KIND_NONE;
}

extern "C" const char* gw_sql_copy_token(const char* start, const char* end) {
    const size_t len = std::min(static_cast<size_t>(end - start), static_cast<size_t>(GW_SQL_TOKEN_MAX));
    std::memcpy(token_, start, len);
    token_[len] = '\0';
    return token_;
}

extern "C" void gw_sql_token_clear(void) { std::memset(token_, 0, sizeof token_); }

extern "C" const char* gw_sql_next_token(const char* text, const char** pos, int32_t n) {
    const char* start = nullptr;
    const char* end = nullptr;
    if (!find_nth_word_(walk_start_(text, pos), pos, n, &start, &end)) return nullptr;
    gw_sql_token_clear();
    return gw_sql_copy_token(start, end);
}

extern "C" int32_t gw_sql_nth_keyword_kind(const char* text, const char** pos, int32_t n) {
    const char* start = nullptr;
    const char* end = nullptr;
    if (!find_nth_word_(walk_start_(text, pos), pos, n, &start, &end)) return 0;
    return gw_sql_keyword_kind(start, end);
}
