/*
 * The SQL keyword scanner: walks SQL text word by word, skipping block and
 * line comments, and classifies a statement by a leading keyword.
 *
 * A word starts with a letter, a quote or a colon and runs to the next white
 * space, "/" or the end of the text; quotes do not group words. Keywords match
 * as prefixes without regard to case (ORDER is OR, SETTINGS is SET).
 *
 * The token buffer is per thread: a returned token stays valid until the
 * calling thread's next gw_sql_next_token.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GW_SQL_TOKEN_MAX = 128, /* a longer word is cut to this many characters */
    GW_SQL_KIND_NONE = 1,   /* a word that starts with no keyword */
};

/* The n-th word (1-based) from `text`, or from *pos when `text` is NULL,
 * copied into the thread's token buffer (cleared, then gw_sql_copy_token);
 * NULL when the text ends first. *pos is moved to the end of each word
 * passed. */
const char* gw_sql_next_token(const char* text, const char** pos, int32_t n);

/* Copies the word [start, end), cut to GW_SQL_TOKEN_MAX characters, into
 * the thread's token buffer with its terminating zero and returns the
 * buffer. */
const char* gw_sql_copy_token(const char* start, const char* end);

/* Empties the thread's token buffer: every byte zero. */
void gw_sql_token_clear(void);

/* The keyword kind of the n-th word, found as gw_sql_next_token finds it; 0
 * when the text ends first. */
int32_t gw_sql_nth_keyword_kind(const char* text, const char** pos, int32_t n);

/* The kind of the first keyword that begins the word [start, end): 2 ALTER to
 * 32 EXPLAIN, GW_SQL_KIND_NONE when none does. */
int32_t gw_sql_keyword_kind(const char* start, const char* end);

/* A letter, a single quote, a colon or a double quote. */
bool gw_sql_is_word_start(char c);

#ifdef __cplusplus
}
#endif
