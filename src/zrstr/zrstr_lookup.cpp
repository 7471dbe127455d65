/*
 * Lookups of a character set by name or by alias.
 *
 * The name is hostile input (it may come off the wire): at most 17 of its
 * bytes are copied into a zeroed, terminated buffer, so a name without a
 * terminator is never read past its length, and the buffer is compared with
 * the rows' fields as terminated strings, ignoring ASCII case. Rows are tried
 * in id order and the first match wins, so names shared by two rows give the
 * lower id. An empty name (or a negative length) matches nothing, not the
 * rows whose Oracle name is empty.
 */
#include <cstring>

#include "zrstr/zrstr_charset.h"
#include "zrstr_units.h"

using namespace zrstr_internal;

namespace {

constexpr int32_t kMaxNameBytes = ZRSTR_NAME_SIZE;

bool equal_ignoring_case_(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (ascii_to_upper(static_cast<unsigned char>(*a)) !=
            ascii_to_upper(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

template <typename Matches>
int32_t find_(const char* name, int32_t len, Matches matches) {
    char key[kMaxNameBytes + 1] = {};
    if (name != nullptr && len > 0)
        std::memcpy(key, name, static_cast<size_t>(len < kMaxNameBytes ? len : kMaxNameBytes));
    if (key[0] == '\0') return ZRSTR_CS_NONE;
    for (int32_t id = 0; id < ZRSTR_CHARSET_COUNT; ++id) {
        if (matches(zrstr_charsets[id], key)) return id;
    }
    return ZRSTR_CS_NONE;
}

}  // namespace

extern "C" int32_t zrstr_get_charset_id(const char* name, int32_t len) {
    return find_(name, len, [](const zrstr_charset_t& row, const char* key) {
        return equal_ignoring_case_(key, row.name) || equal_ignoring_case_(key, row.ora_name);
    });
}

extern "C" int32_t zrstr_get_charset_id_by_alias(const char* name, int32_t len) {
    return find_(name, len, [](const zrstr_charset_t& row, const char* key) {
        return equal_ignoring_case_(key, row.iana_name);
    });
}
