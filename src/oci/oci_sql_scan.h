/*
 * The SQL scanner: splits a statement's text into tokens as the server's
 * lexer reads it, so that what the layer rewrites (oci_sql.h) is found only
 * in code, never inside a literal, a quoted name or a comment.
 *
 * Tokens tile the text: each starts where the one before ended, so copying
 * every token's text gives back the statement. The scanner never fails: an
 * unterminated string, quoted name, dollar-quoted body or comment runs to
 * the end of the text, as the server would refuse it anyway.
 *   blank         spaces, tabs, newlines
 *   comment       "-- ..." to the end of the line, or "/ * ... * /" nested as
 *                 the server nests them
 *   string        '...' ('' inside), E'...' (backslash escapes too), and the
 *                 B'', X'', N'' and U&'' forms
 *   quoted_name   "..." ("" inside), U&"..." too
 *   dollar_body   $tag$ ... $tag$ (the tag may be empty)
 *   word          a name or keyword, a number: letters, digits, '_', '$',
 *                 '#' and bytes of multi-byte characters
 *   placeholder   ':' and a name or number (a letter, digit or '_' first),
 *                 not part of '::' or ':='
 *   symbol        one character of anything else
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oci {

struct SqlToken {
    enum class Kind { blank, comment, string, quoted_name, dollar_body, word, placeholder, symbol };
    Kind kind;
    std::string_view text;   // points into the scanned text

    // Neither blank nor a comment.
    bool significant() const { return kind != Kind::blank && kind != Kind::comment; }
    bool is_symbol(char c) const { return kind == Kind::symbol && text.size() == 1 && text[0] == c; }
    // The word in upper case ("" for another kind).
    std::string upper() const;
    // A string literal's value, its quotes removed and doubled quotes made
    // one (escape forms are taken as written); the text as is for another kind.
    std::string value() const;
};

// The tokens of `text`, which must outlive them.
std::vector<SqlToken> sql_tokens(std::string_view text);

}  // namespace oci
