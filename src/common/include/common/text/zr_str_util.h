/*
 * The text/ folder: strings and formatting: string helpers, LIKE matching,
 * number text, the dump writer with its printf engine, and hex dumps. It uses
 * sys/ and alloc/ (the dump writer grows through an allocator).
 *
 * String utilities: free functions over zero-terminated byte strings. They
 * fit a number's decimal text into a width, expand exponent notation, match
 * LIKE patterns, search, trim, convert the case of letters and replace text.
 *
 * Everything works in place or into a caller's buffer: nothing allocates,
 * nothing keeps state, and the functions are safe on distinct buffers from any
 * thread. Text is treated as hostile: no function reads past a string's
 * terminator or the length it was given, or writes past the bytes its
 * contract names. Letter case and white space follow the standard library's
 * toupper, tolower and isspace in the current locale, applied to each byte as
 * an unsigned char.
 *
 * Where a missing argument is named as an assertion below, it ends the process
 * through ZR_ASSERT; elsewhere the pointers must be valid unless said otherwise.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fits the decimal text of a number into size characters, in place, and
 * returns 0. Asserts str != NULL.
 *   - The integer part is the text before the first "."; all of it when there
 *     is no point.
 *   - When the integer part is shorter than size: zeros at the end of an
 *     all-digit fraction are removed, then a final "."; text that now fits is
 *     kept. Otherwise the value is printed again with the decimals that fit
 *     ("%.*lf"); fewer when rounding widened it ("9.99" in 3 gives "10").
 *   - Otherwise the value is printed in exponent form ("%.*E") with size - 7
 *     decimals, fewer when a sign or a three-digit exponent needs the room, and
 *     none below size 8 ("1E+10" in 5 or 6 characters).
 *   - When not even the shortest form fits (size 4 or less for most values),
 *     the text becomes size "#" characters; size 0 or below gives "".
 * The result never has more than size characters nor more than the text had,
 * so it stays inside the text's own bytes. */
int str_fit_number(char* str, int size);

/* Rewrites a number in exponent notation ("1.234e2", "-5E-03") as plain
 * decimal where the exponent is small, in place. Asserts str != NULL and
 * size <= 14. str must have room for size + 1 bytes (or hold a longer text).
 *   - The mantissa is the text before the first "e" or "E": an optional sign,
 *     digits and at most one "."; the exponent is the signed decimal number
 *     after it (0 when there is none). Text whose mantissa is not of that form
 *     is left unchanged.
 *   - Exponent 0: the text is cut at the "e"; with a "." it is fitted with
 *     str_fit_number, without one it stays as it is, however long.
 *   - The value d.ddd x 10^E (mantissa normalised to one leading digit) with
 *     |E| of 10 or more: the mantissa, padded with "0" or cut short (not
 *     rounded), followed by "e%02d" of E, exactly size characters
 *     ("1.50000e20", "-1.500e-20" in 10); "#" characters when not even one
 *     digit fits beside the exponent.
 *   - Otherwise plain decimal ("1.234e2" -> "123.4", "-1.5e-2" -> "-0.015"),
 *     fitted with str_fit_number.
 *   - A zero mantissa gives "0"; an exponent beyond +-999999999 gives "#"s.
 * Every other number comes back in at most size characters. */
void str_expand_exponent(char* str, int size);

/* 1 when the whole text matches the pattern, else 0. In the pattern "%"
 * matches any run of characters (the empty one too), "_" any one character,
 * "\" makes the next character literal (a "\" at the very end is itself a
 * literal "\"), and every other character matches itself, case included.
 * Two empty strings match. Time is at most proportional to the product of the
 * two lengths, whatever the pattern. */
int str_like_match(const char* str, const char* pattern);

/* The leftmost position in str of any character of set; NULL when there is
 * none or set is empty. Points into str. */
const char* str_find_first_of(const char* str, const char* set);

/* Cuts trailing white space in place and returns the first character that is
 * not white space (pointing into str); NULL when str is NULL. */
char* str_trim(char* str);

/* Copies src into dst, replacing every occurrence of search by replace, left
 * to right; the search goes on after each replacement, so a replacement is
 * never searched again. An empty search text copies src unchanged. Returns the
 * length of the result, or -1 when it does not fit with its terminator into
 * dst_size bytes, in which case dst holds "" (when dst_size > 0).
 * src and dst must not overlap. */
int64_t str_replace_all(const char* src, char* dst, size_t dst_size, const char* search,
                        const char* replace);

/* In place, each byte below 128 of the first len bytes through toupper;
 * nothing when str is NULL or len < 1. */
void str_upper(char* str, int64_t len);

/* As str_upper with tolower. */
void str_lower(char* str, int64_t len);

/* Copies len bytes of src to dst (no terminator added), bytes below 128
 * through toupper; nothing when src is NULL or len < 1. */
void str_copy_upper(char* dst, const char* src, int64_t len);

/* In place, of the first len bytes, the first one and every one following a
 * " " or a "-" through toupper; the others unchanged ("new york-city" ->
 * "New York-City"). Nothing when str is NULL or len < 1. */
void str_initcap(char* str, int64_t len);

/* Removes the leading and trailing " " of the first len bytes by moving the
 * rest to the start of the buffer (no terminator is written) and returns the
 * number of blanks removed; len when all are blanks, 0 when len < 1. */
int64_t str_trim_blanks(char* str, int64_t len);

/* The first position in haystack where needle occurs, comparing toupper of
 * both; haystack itself for an empty needle, NULL when absent. Points into
 * haystack. Asserts haystack != NULL && needle != NULL. */
const char* str_case_search(const char* haystack, const char* needle);

/* 1 when the first len bytes are all white space or len < 1, else 0. */
int str_is_blank(const char* str, int64_t len);

#ifdef __cplusplus
}
#endif
