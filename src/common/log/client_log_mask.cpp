/*
 * Masking of secrets in a log message: the password literal of a role
 * statement (CREATE ROLE / CREATE USER / ALTER ROLE / ALTER USER ...
 * PASSWORD '...'), which reaches the log with the statement text at the
 * detailed levels. Done on the formatted message, before escaping, so that
 * every line of every caller is covered whatever it logs a statement for.
 *
 * What counts: the word PASSWORD (any case, not part of a longer name),
 * then white space, then a string literal: '...' with '' inside, E'...'
 * with backslash escapes as well, or a dollar-quoted $tag$...$tag$. Its
 * content becomes "***" (fewer stars for a shorter one: the text never
 * grows, so the mask works in place). A literal cut short by the end of the
 * message is masked to that end. Other text, PASSWORD NULL included, is
 * left as it is.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "client_log_internal.h"

namespace {

constexpr std::string_view kKeyword = "password";
constexpr std::string_view kMask = "***";

bool word_char_(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Whether the keyword, as a whole word, starts at `at`.
bool keyword_at_(std::string_view text, size_t at) {
    if (at > 0 && word_char_(text[at - 1])) return false;
    if (text.size() - at < kKeyword.size()) return false;
    for (size_t i = 0; i < kKeyword.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != kKeyword[i]) return false;
    const size_t end = at + kKeyword.size();
    return end == text.size() || !word_char_(text[end]);
}

// The end of a quoted literal whose content starts at `from` (just past its
// opening quote): the position of its closing quote, or the text's size.
size_t quoted_end_(std::string_view text, size_t from, bool backslash_escapes) {
    for (size_t i = from; i < text.size(); ++i) {
        if (backslash_escapes && text[i] == '\\') {
            ++i;
        } else if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                ++i;
            } else {
                return i;
            }
        }
    }
    return text.size();
}

// The content of the literal that starts at `at` (after the white space),
// as [*begin, *end); false when no literal starts there.
bool literal_at_(std::string_view text, size_t at, size_t* begin, size_t* end) {
    if (at >= text.size()) return false;
    if (text[at] == '\'') {
        *begin = at + 1;
        *end = quoted_end_(text, *begin, false);
        return true;
    }
    if ((text[at] == 'E' || text[at] == 'e') && at + 1 < text.size() && text[at + 1] == '\'') {
        *begin = at + 2;
        *end = quoted_end_(text, *begin, true);
        return true;
    }
    if (text[at] != '$') return false;
    const size_t tag_end = text.find('$', at + 1);
    if (tag_end == std::string_view::npos) return false;
    const std::string_view tag = text.substr(at, tag_end + 1 - at);
    for (char c : tag.substr(1, tag.size() - 2))
        if (!word_char_(c) || c == '$') return false;
    *begin = tag_end + 1;
    const size_t close = text.find(tag, *begin);
    *end = close == std::string_view::npos ? text.size() : close;
    return true;
}

}  // namespace

size_t client_log_mask_secrets(char* text, size_t length) {
    size_t out = 0;
    size_t at = 0;
    while (at < length) {
        const std::string_view view(text, length);
        size_t begin = 0, end = 0;
        size_t after = at + kKeyword.size();
        if (keyword_at_(view, at)) {
            size_t gap = after;
            while (gap < length && std::isspace(static_cast<unsigned char>(text[gap]))) ++gap;
            if (gap > after && literal_at_(view, gap, &begin, &end)) {
                // Keyword, gap and opening quote as they are, then the mask.
                std::memmove(text + out, text + at, begin - at);
                out += begin - at;
                const size_t stars = std::min(kMask.size(), end - begin);
                std::memcpy(text + out, kMask.data(), stars);
                out += stars;
                at = end;
                continue;
            }
        }
        text[out++] = text[at++];
    }
    if (out < length) text[out] = '\0';
    return out;
}
