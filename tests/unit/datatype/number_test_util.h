// Helpers of the NUMBER tests: values from hex bytes and from text, their
// hex and text forms, and the code a call raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/err/client_try.h"
#include "datatype/number.h"
#include "datatype/number_text.h"
#include "session_stack.h"

namespace number_test {

// "02 c1 81" -> the NUMBER with those bytes (length byte first).
inline number_t bytes(const std::string& hex) {
    number_t x{};
    uint8_t* out = &x.len;
    size_t k = 0;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out[k++] = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return x;
}

inline std::string hex(const number_t& x) {
    char text[80];
    number_to_hex_str(&x, text, sizeof text);
    return text;
}

inline number_t num(const char* text) {
    number_t x{};
    number_from_str_ctx(nullptr, &x, 0, text);
    return x;
}

inline std::string str(const number_t& x) {
    char text[128];
    number_to_str_ctx(nullptr, &x, sizeof text, text, nullptr);
    return text;
}

// The code `body` raises; 0 when it returns.
inline int32_t raised(const std::function<void()>& body) {
    int32_t code = 0;
    client_try(body, [&](int32_t c) { code = c; });
    return code;
}

// Gives each test a session stack to raise on.
class NumberTest : public ::testing::Test {
protected:
    zr_test::ScopedSessionStack session_;
};

}  // namespace number_test
