/*
 * Searching, trimming, letter case and replacement over byte strings.
 *
 * Two kinds of input meet here: zero-terminated strings, read up to their
 * terminator, and (pointer, length) ranges, read and written only within the
 * length, terminators or not. Every byte handed to the <cctype> functions is
 * first made an unsigned char, since a negative char other than EOF is
 * undefined there. str_replace_all is told its destination's size and
 * measures the result before writing a byte of it, so a replacement that
 * grows the text cannot overflow the buffer.
 */
#include "common/text/zr_str_util.h"

#include <cctype>
#include <cstring>

#include "common/sys/zr_assert.h"

namespace {

constexpr int kAsciiLimit = 128;

bool is_space_(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int upper_(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

// The case conversions that leave bytes of 128 and above alone.
char upper_ascii_(char c) {
    return static_cast<unsigned char>(c) < kAsciiLimit ? static_cast<char>(upper_(c)) : c;
}
char lower_ascii_(char c) {
    return static_cast<unsigned char>(c) < kAsciiLimit
               ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
               : c;
}

// Whether needle is a prefix of text, comparing toupper of both.
bool starts_with_case_(const char* text, const char* needle) {
    for (; *needle != '\0'; ++text, ++needle) {
        if (*text == '\0' || upper_(*text) != upper_(*needle))
            return false;
    }
    return true;
}

// Calls on_hit with each occurrence of search in src, left to right and not
// overlapping, while on_hit returns true. An empty search has no occurrence.
template <typename OnHit>
void for_each_occurrence_(const char* src, const char* search, size_t search_len, OnHit on_hit) {
    if (search_len == 0)
        return;
    for (const char* hit = std::strstr(src, search); hit != nullptr && on_hit(hit);
         hit = std::strstr(hit + search_len, search)) {
    }
}

}  // namespace

extern "C" const char* str_find_first_of(const char* str, const char* set) {
    return std::strpbrk(str, set);
}

extern "C" char* str_trim(char* str) {
    if (str == nullptr)
        return nullptr;
    while (is_space_(*str))
        ++str;
    char* end = str + std::strlen(str);
    while (end > str && is_space_(end[-1]))
        --end;
    *end = '\0';
    return str;
}

extern "C" int64_t str_replace_all(const char* src, char* dst, size_t dst_size, const char* search,
                                   const char* replace) {
    const size_t search_len = std::strlen(search);
    const size_t replace_len = std::strlen(replace);
    const size_t src_len = std::strlen(src);

    // First pass: the result's length, without writing. A growing result
    // stops being counted once it cannot fit, so the length cannot overflow.
    const bool grows = replace_len > search_len;
    size_t result_len = src_len;
    for_each_occurrence_(src, search, search_len, [&](const char*) {
        result_len = result_len - search_len + replace_len;
        return !(grows && result_len >= dst_size);
    });
    if (result_len >= dst_size) {
        if (dst_size > 0)
            dst[0] = '\0';
        return -1;
    }

    char* out = dst;
    const char* rest = src;
    for_each_occurrence_(src, search, search_len, [&](const char* hit) {
        const auto kept = static_cast<size_t>(hit - rest);
        std::memcpy(out, rest, kept);
        std::memcpy(out + kept, replace, replace_len);
        out += kept + replace_len;
        rest = hit + search_len;
        return true;
    });
    std::memcpy(out, rest, std::strlen(rest) + 1);
    return static_cast<int64_t>(result_len);
}

extern "C" void str_upper(char* str, int64_t len) {
    if (str == nullptr)
        return;
    for (int64_t i = 0; i < len; ++i)
        str[i] = upper_ascii_(str[i]);
}

extern "C" void str_lower(char* str, int64_t len) {
    if (str == nullptr)
        return;
    for (int64_t i = 0; i < len; ++i)
        str[i] = lower_ascii_(str[i]);
}

extern "C" void str_copy_upper(char* dst, const char* src, int64_t len) {
    if (src == nullptr)
        return;
    for (int64_t i = 0; i < len; ++i)
        dst[i] = upper_ascii_(src[i]);
}

extern "C" void str_initcap(char* str, int64_t len) {
    if (str == nullptr)
        return;
    for (int64_t i = 0; i < len; ++i) {
        if (i == 0 || str[i - 1] == ' ' || str[i - 1] == '-')
            str[i] = static_cast<char>(upper_(str[i]));
    }
}

extern "C" int64_t str_trim_blanks(char* str, int64_t len) {
    if (len < 1)
        return 0;
    int64_t begin = 0;
    while (begin < len && str[begin] == ' ')
        ++begin;
    if (begin == len)
        return len;
    int64_t end = len;
    while (str[end - 1] == ' ')
        --end;  // stops at str[begin] at the latest
    std::memmove(str, str + begin, static_cast<size_t>(end - begin));
    return len - (end - begin);
}

extern "C" const char* str_case_search(const char* haystack, const char* needle) {
    ZR_ASSERT(haystack != NULL && needle != NULL);
    for (const char* start = haystack;; ++start) {
        if (starts_with_case_(start, needle))
            return start;
        if (*start == '\0')
            return nullptr;
    }
}

extern "C" int str_is_blank(const char* str, int64_t len) {
    for (int64_t i = 0; i < len; ++i) {
        if (!is_space_(str[i]))
            return 0;
    }
    return 1;
}
