/*
 * LIKE pattern matching (str_like_match).
 *
 * Patterns are untrusted, so the match must not explode on "%a%a%a...%b":
 * trying the rest of the pattern against every suffix recursively takes time
 * exponential in the number of "%". The classic wildcard walk avoids that.
 * Every pattern element other than "%" matches exactly one character, so only
 * the most recent "%" ever needs to be revisited: if the text after it cannot
 * match with the current skip, a longer skip is the only thing left to try,
 * and an earlier "%" could only have produced skips this one already covers.
 * The walk therefore keeps one backtrack point (the pattern after the last
 * "%" and the text position it was tried from) and runs in time at most
 * proportional to the product of the two lengths.
 *
 * An escape "\" takes the next pattern character literally; a "\" that ends
 * the pattern has nothing to escape and stands for itself. Both strings are
 * read only up to their terminators.
 */
#include "common/text/zr_str_util.h"

namespace {

constexpr char kAnyRun = '%';
constexpr char kAnyOne = '_';
constexpr char kEscape = '\\';

// Whether the one-character element at pattern (not "%", not the end)
// matches c; *next receives the element after it.
bool element_matches_(const char* pattern, char c, const char** next) {
    if (*pattern == kAnyOne) {
        *next = pattern + 1;
        return true;
    }
    if (*pattern == kEscape && pattern[1] != '\0') {
        *next = pattern + 2;
        return pattern[1] == c;
    }
    *next = pattern + 1;
    return *pattern == c;
}

}  // namespace

extern "C" int str_like_match(const char* str, const char* pattern) {
    const char* s = str;
    const char* p = pattern;
    const char* retry_pattern = nullptr;  // the pattern after the last "%"
    const char* retry_text = nullptr;     // where that "%" stopped skipping
    while (*s != '\0') {
        if (*p == kAnyRun) {
            while (*p == kAnyRun)
                ++p;
            retry_pattern = p;
            retry_text = s;
            continue;
        }
        const char* next = nullptr;
        if (*p != '\0' && element_matches_(p, *s, &next)) {
            p = next;
            ++s;
            continue;
        }
        if (retry_pattern == nullptr)
            return 0;
        // Let the last "%" swallow one more character and try again.
        p = retry_pattern;
        s = ++retry_text;
    }
    while (*p == kAnyRun)
        ++p;
    return *p == '\0' ? 1 : 0;
}
