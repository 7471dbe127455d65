/*
 * Character-wise search over MSWIN949 text: splitting at a character count
 * and Knuth-Morris-Pratt matching a character at a time, so a match never
 * starts on the second byte of a pair. A byte 0x81-0xFE takes the next byte
 * with it (one byte when it ends the text), as the row counts characters.
 * No slot reaches these functions; they keep to the lengths they are given.
 */
#include "common/sys/zr_assert.h"
#include "zrstr/zrstr_korean.h"

namespace {

// Bytes of the character at offset, never past len.
int32_t char_len_(const uint8_t* str, int32_t len, int32_t offset) {
    return str[offset] >= 0x81 && str[offset] <= 0xFE && offset + 1 < len ? 2 : 1;
}

bool same_char_(const uint8_t* a, int32_t a_len, const uint8_t* b, int32_t b_len) {
    return a_len == b_len && a[0] == b[0] && (a_len == 1 || a[1] == b[1]);
}

}  // namespace

extern "C" void zrstr_mswin949_split_by_chars(const uint8_t* str, int32_t len, int32_t n,
                                              int32_t* byte_pos, int32_t* rest) {
    ZR_ASSERT(str != NULL);
    ZR_ASSERT(byte_pos != NULL);
    ZR_ASSERT(rest != NULL);
    if (len < 0) len = 0;
    int32_t offset = 0;
    for (int32_t k = 0; k < n && offset < len; ++k) offset += char_len_(str, len, offset);
    *byte_pos = offset;
    *rest = len - offset;
}

extern "C" void zrstr_mswin949_substr_pos(const uint8_t* str, int32_t len, int32_t char_start,
                                          int32_t char_cnt, int32_t* byte_start,
                                          int32_t* byte_len) {
    ZR_ASSERT(byte_start != NULL);
    ZR_ASSERT(byte_len != NULL);
    int32_t rest = 0;
    zrstr_mswin949_split_by_chars(str, len, char_start, byte_start, &rest);
    int32_t taken = 0;
    zrstr_mswin949_split_by_chars(str + *byte_start, rest, char_cnt, &taken, &rest);
    *byte_len = taken;
}

extern "C" void zrstr_mswin949_kmp_table(const uint8_t* pattern, int32_t len, int32_t* fail,
                                         int32_t* char_pos, int32_t* char_len,
                                         int32_t* char_cnt) {
    ZR_ASSERT(pattern != NULL);
    ZR_ASSERT(fail != NULL && char_pos != NULL && char_len != NULL && char_cnt != NULL);
    int32_t count = 0;
    for (int32_t offset = 0; offset < len; ++count) {
        char_pos[count] = offset;
        char_len[count] = char_len_(pattern, len, offset);
        offset += char_len[count];
    }
    char_pos[count] = len < 0 ? 0 : len;
    *char_cnt = count;
    fail[0] = -1;
    int32_t k = -1;
    for (int32_t i = 0; i < count; ++i) {
        while (k >= 0 && !same_char_(pattern + char_pos[i], char_len[i], pattern + char_pos[k],
                                     char_len[k]))
            k = fail[k];
        fail[i + 1] = ++k;
    }
}

extern "C" bool zrstr_mswin949_kmp_search(const uint8_t* text, int32_t text_len,
                                          const uint8_t* pattern, int32_t pattern_chars,
                                          const int32_t* char_pos, const int32_t* char_len,
                                          const int32_t* fail, int32_t start, int32_t* match) {
    ZR_ASSERT(text != NULL && pattern != NULL && match != NULL);
    ZR_ASSERT(char_pos != NULL && char_len != NULL && fail != NULL);
    const int32_t from = start < 0 ? 0 : start;
    if (pattern_chars <= 0 && from <= text_len) {
        *match = from;  // the empty pattern matches where the search starts
        return true;
    }
    int32_t j = 0;
    for (int32_t offset = from; offset < text_len;) {
        const int32_t n = char_len_(text, text_len, offset);
        while (j >= 0 && !same_char_(text + offset, n, pattern + char_pos[j], char_len[j])) j = fail[j];
        ++j;
        offset += n;
        if (j == pattern_chars) {
            *match = offset - char_pos[pattern_chars];
            return true;
        }
    }
    *match = text_len;
    return false;
}
