// The SQL keyword scanner: words outside comments, the keyword table's
// prefix rule and order, cut tokens and walks that go on from a position.
#include "gateway/session/gw_sql_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct KindCase {
    const char* word;
    int32_t kind;
};

TEST(GwSqlKeywordKind, ClassifiesByTheFirstKeywordThatBeginsTheWord) {
    const KindCase cases[] = {
        {"ALTER", 2},      {"begin", 3},   {"Call", 4},       {"CREATE", 5},   {"COMMENT", 6},
        {"COMMIT", 7},     {"CURRENT", 8}, {"DECLARE", 9},    {"DELETE", 10},  {"DROP", 11},
        {"GLOBAL", 12},    {"GRANT", 13},  {"INSERT", 14},    {"MERGE", 15},   {"NOAUDIT", 16},
        {"OF", 17},        {"OR", 18},     {"PUBLIC", 19},    {"RENAME", 20},  {"REPLACE", 21},
        {"REVOKE", 22},    {"ROLLBACK", 23}, {"SAVEPOINT", 24}, {"select", 25}, {"SET", 26},
        {"TABLE", 27},     {"TEMPORARY", 28}, {"TRUNCATE", 29}, {"UPDATE", 30}, {"WITH", 31},
        {"EXPLAIN", 32},
        // Prefix matches, in table order.
        {"ORDER", 18},     {"SETTINGS", 26}, {"COMMITTED", 7}, {"OFFSET", 17},
        // No keyword begins these.
        {"FROM", 1},       {"SEL", 1},     {"", 1},
    };
    for (const KindCase& c : cases) {
        const std::string word = c.word;
        EXPECT_EQ(gw_sql_keyword_kind(word.data(), word.data() + word.size()), c.kind) << c.word;
    }
}

struct TokenCase {
    const char* sql;
    int32_t n;
    const char* token;  // nullptr: the text ends first
};

TEST(GwSqlNextToken, FindsTheNthWordOutsideComments) {
    const TokenCase cases[] = {
        {"select a from t", 1, "select"},
        {"select a from t", 4, "t"},  // ends inside the word
        {"select a from t", 5, nullptr},
        {"  /* lead */ update t", 1, "update"},
        {"/* star **/ delete", 1, "delete"},  // "**/" closes the comment
        {"-- line\ninsert", 1, "insert"},
        {"- x", 1, "x"},                       // one dash opens nothing
        {"a/b", 2, "b"},                       // "/" ends a word
        {"SELECT/*+ hint */ a", 2, "a"},       // ... and still opens a comment
        {"SELECT/*+ hint */ a", 1, "SELECT"},
        {"x/**/y", 2, "y"},
        {"x/* a */ /* b */ y", 2, "y"},
        {"'quoted words' x", 2, "words'"},     // quotes do not group
        {":bind, 123 \"q\"", 2, "\"q\""},      // digits start no word
        {"/* never closed select", 1, nullptr},
        {"", 1, nullptr},
    };
    for (const TokenCase& c : cases) {
        const char* pos = nullptr;
        const char* token = gw_sql_next_token(c.sql, &pos, c.n);
        if (c.token == nullptr) {
            EXPECT_EQ(token, nullptr) << c.sql;
        } else {
            ASSERT_NE(token, nullptr) << c.sql;
            EXPECT_STREQ(token, c.token) << c.sql;
        }
    }
}

TEST(GwSqlNextToken, GoesOnFromTheSavedPosition) {
    const char* pos = nullptr;
    EXPECT_STREQ(gw_sql_next_token("create or replace view", &pos, 1), "create");
    EXPECT_STREQ(gw_sql_next_token(nullptr, &pos, 2), "replace");
    EXPECT_EQ(gw_sql_nth_keyword_kind(nullptr, &pos, 1), GW_SQL_KIND_NONE);  // "view"
    EXPECT_EQ(gw_sql_nth_keyword_kind(nullptr, &pos, 1), 0);                // the end
}

TEST(GwSqlNextToken, CutsALongWordTo128Characters) {
    const std::string sql = std::string(200, 'x') + " y";
    const char* pos = nullptr;
    EXPECT_EQ(std::string(gw_sql_next_token(sql.c_str(), &pos, 1)), std::string(128, 'x'));
}

struct CopyCase {
    size_t before;  // length of the token copied first ('x's)
    size_t length;  // length of the word copied then ('y's)
    size_t kept;    // characters the token then holds
};

// A copy ends its token, so a shorter word after a longer one shows none of
// the longer; a word is cut to 128 characters, and a clear empties the whole
// buffer.
TEST(GwSqlCopyToken, CopiesTheWordCutTo128AndTerminatedAndClearEmptiesIt) {
    const CopyCase cases[] = {
        {0, 0, 0}, {0, 5, 5}, {128, 3, 3}, {10, 128, 128}, {0, 129, 128}, {200, 300, 128},
    };
    for (const CopyCase& c : cases) {
        const std::string before(c.before, 'x');
        const std::string word(c.length, 'y');
        gw_sql_copy_token(before.data(), before.data() + before.size());
        const char* token = gw_sql_copy_token(word.data(), word.data() + word.size());
        EXPECT_EQ(std::string(token), std::string(c.kept, 'y')) << c.before << " " << c.length;
        gw_sql_token_clear();
        for (size_t i = 0; i <= GW_SQL_TOKEN_MAX; ++i) ASSERT_EQ(token[i], '\0') << c.length << " at " << i;
    }
}

// Each thread has its own token buffer: another thread's scan leaves ours.
TEST(GwSqlNextToken, TokenStaysValidWhileAnotherThreadScans) {
    const char* pos = nullptr;
    const char* mine = gw_sql_next_token("select", &pos, 1);
    std::thread([] {
        const char* other = nullptr;
        for (int i = 0; i < 100; ++i) gw_sql_next_token("truncate", &other, 1);
    }).join();
    EXPECT_STREQ(mine, "select");
}

}  // namespace
