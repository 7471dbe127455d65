// The seeds a randomized test's long run checks, as the environment names
// them: <prefix>_SEEDS of them from <prefix>_FIRST_SEED.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zr_test {

struct SeedRange {
    uint32_t first;
    uint32_t count;
};

// `fallback` where the variable `name` is not set; text that is no whole
// number throws, so that a mistyped setting fails the run instead of
// checking no seed at all.
inline uint32_t seed_setting(const std::string& name, uint32_t fallback) {
    const char* text = getenv(name.c_str());
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value > UINT32_MAX)
        throw std::invalid_argument(name + " is no whole number: '" + text + "'");
    return static_cast<uint32_t>(value);
}

inline SeedRange seeds_from_env(const std::string& prefix, SeedRange fallback) {
    return {seed_setting(prefix + "_FIRST_SEED", fallback.first), seed_setting(prefix + "_SEEDS", fallback.count)};
}

}  // namespace zr_test
