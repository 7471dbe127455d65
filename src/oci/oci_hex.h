/*
 * Bytes as hexadecimal digits, two per byte: the server's bytea text, RAW
 * shown as text, the branch names of global transactions.
 */
#pragma once

#include <cstddef>
#include <string>

namespace oci {

inline void append_hex(std::string& out, const void* bytes, size_t count, bool upper_case) {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto* from = static_cast<const unsigned char*>(bytes);
    const size_t start = out.size();
    out.resize(start + 2 * count);
    char* to = out.data() + start;
    for (size_t i = 0; i < count; ++i) {
        *to++ = digits[from[i] >> 4];
        *to++ = digits[from[i] & 15];
    }
}

}  // namespace oci
