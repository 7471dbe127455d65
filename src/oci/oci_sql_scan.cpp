/*
 * The SQL scanner (oci_sql_scan.h): one function per kind of token, each
 * given where its token starts and answering where it ends.
 */
#include "oci_sql_scan.h"

#include <cctype>

namespace oci {

namespace {

using Kind = SqlToken::Kind;

bool word_char_(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool word_start_(char c) { return word_char_(c) && c != '$'; }

// The end of a run quoted by `quote` whose body starts at `from`: a doubled
// quote stays inside; with `backslash`, a backslash escapes the next byte.
size_t quoted_end_(std::string_view text, size_t from, char quote, bool backslash) {
    for (size_t i = from; i < text.size(); ++i) {
        if (backslash && text[i] == '\\') {
            ++i;
        } else if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return text.size();
}

// "/*" at `at`: comments nest, each "/*" needing its own "*/".
size_t block_comment_end_(std::string_view text, size_t at) {
    int depth = 0;
    for (size_t i = at; i + 1 < text.size(); ++i) {
        if (text[i] == '/' && text[i + 1] == '*') {
            ++depth;
            ++i;
        } else if (text[i] == '*' && text[i + 1] == '/') {
            ++i;
            if (--depth == 0) return i + 1;
        }
    }
    return text.size();
}

// The end of a dollar-quoted body whose opening "$tag$" starts at `at`, or
// 0 when no tag opens there ("$1", a '$' inside a word).
size_t dollar_body_end_(std::string_view text, size_t at) {
    size_t tag_end = at + 1;
    if (tag_end < text.size() && std::isdigit(static_cast<unsigned char>(text[tag_end]))) return 0;
    while (tag_end < text.size() && word_char_(text[tag_end]) && text[tag_end] != '$') ++tag_end;
    if (tag_end >= text.size() || text[tag_end] != '$') return 0;
    const std::string_view tag = text.substr(at, tag_end - at + 1);
    const size_t close = text.find(tag, tag_end + 1);
    return close == std::string_view::npos ? text.size() : close + tag.size();
}

// A string prefix (E, B, X, N, U&) or a quoted name's (U&) at `at`, when a
// quote follows it: the end of the literal, with its kind.
size_t prefixed_literal_end_(std::string_view text, size_t at, Kind& kind) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    size_t quote = at + 1;
    if (c == 'U' && quote < text.size() && text[quote] == '&') ++quote;
    if (quote >= text.size() || (text[quote] != '\'' && text[quote] != '"')) return 0;
    const bool unicode = quote == at + 2;
    if (text[quote] == '"') {
        if (!unicode) return 0;
        kind = Kind::quoted_name;
        return quoted_end_(text, quote + 1, '"', false);
    }
    if (!unicode && c != 'E' && c != 'B' && c != 'X' && c != 'N') return 0;
    kind = Kind::string;
    return quoted_end_(text, quote + 1, '\'', c == 'E');
}

// The token starting at `at`: its kind and end.
size_t token_end_(std::string_view text, size_t at, Kind& kind) {
    const size_t n = text.size();
    const char c = text[at];
    const auto next_is = [&](char next) { return at + 1 < n && text[at + 1] == next; };
    if (std::isspace(static_cast<unsigned char>(c))) {
        kind = Kind::blank;
        size_t end = at;
        while (end < n && std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        return end;
    }
    if (c == '-' && next_is('-')) {
        kind = Kind::comment;
        const size_t end = text.find('\n', at);
        return end == std::string_view::npos ? n : end;
    }
    if (c == '/' && next_is('*')) {
        kind = Kind::comment;
        return block_comment_end_(text, at);
    }
    if (c == '\'' || c == '"') {
        kind = c == '\'' ? Kind::string : Kind::quoted_name;
        return quoted_end_(text, at + 1, c, false);
    }
    if (c == '$') {
        if (const size_t end = dollar_body_end_(text, at); end != 0) {
            kind = Kind::dollar_body;
            return end;
        }
    }
    const bool named = at + 1 < n && (std::isalnum(static_cast<unsigned char>(text[at + 1])) || text[at + 1] == '_');
    if (c == ':' && named && (at == 0 || text[at - 1] != ':')) {
        kind = Kind::placeholder;
        size_t end = at + 1;
        while (end < n && word_char_(text[end])) ++end;
        return end;
    }
    if (word_start_(c)) {
        if (const size_t end = prefixed_literal_end_(text, at, kind); end != 0) return end;
        kind = Kind::word;
        size_t end = at;
        while (end < n && word_char_(text[end])) ++end;
        return end;
    }
    kind = Kind::symbol;
    return at + 1;
}

}  // namespace

std::string SqlToken::upper() const {
    if (kind != Kind::word) return {};
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string SqlToken::value() const {
    if (kind != Kind::string || text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::string(text);
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\'') ++i;   // '' stands for one quote
    }
    return out;
}

std::vector<SqlToken> sql_tokens(std::string_view text) {
    std::vector<SqlToken> tokens;
    for (size_t at = 0; at < text.size();) {
        Kind kind;
        const size_t end = token_end_(text, at, kind);
        tokens.push_back({kind, text.substr(at, end - at)});
        at = end;
    }
    return tokens;
}

}  // namespace oci
