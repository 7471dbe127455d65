/*
 * Escaping of a log message, so that one event stays one line.
 *
 * Messages carry bytes that peers sent (statement text, bound values, names)
 * and a newline among them would forge a line of its own. Every control
 * character (0x00-0x1F but the tab, 0x7F) and every byte that does not start or continue
 * a well-formed UTF-8 sequence is written as \xHH, a backslash as \\; the
 * rest (printable ASCII and whole UTF-8 characters) is kept. A message that
 * needs nothing escaped, the common case, is used as it is.
 */
#include "client_log_internal.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character at `p` (at most `left`
// bytes), 0 when the byte there starts none (overlong forms, surrogates and
// code points above U+10FFFF are not well formed).
size_t utf8_length_(const unsigned char* p, size_t left) {
    const unsigned char b = p[0];
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (left < n || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return n;
}

// A tab keeps a line whole, and the gateway's own formats indent with it.
bool plain_ascii_(unsigned char b) { return (b >= 0x20 && b < 0x7F && b != '\\') || b == '\t'; }

}  // namespace

bool client_log_needs_escape(const char* text, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        if (plain_ascii_(p[i])) {
            ++i;
            continue;
        }
        const size_t n = p[i] >= 0x80 ? utf8_length_(p + i, length - i) : 0;
        if (n == 0) return true;
        i += n;
    }
    return false;
}

size_t client_log_escape(const char* text, size_t length, char* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t used = 0;
    for (size_t i = 0; i < length;) {
        if (plain_ascii_(p[i])) {
            out[used++] = static_cast<char>(p[i++]);
            continue;
        }
        const size_t n = p[i] >= 0x80 ? utf8_length_(p + i, length - i) : 0;
        if (n > 0) {
            for (size_t k = 0; k < n; ++k) out[used++] = static_cast<char>(p[i++]);
        } else if (p[i] == '\\') {
            out[used++] = '\\';
            out[used++] = '\\';
            ++i;
        } else {
            out[used++] = '\\';
            out[used++] = 'x';
            out[used++] = kHex[p[i] >> 4];
            out[used++] = kHex[p[i] & 0xF];
            ++i;
        }
    }
    out[used] = '\0';
    return used;
}
