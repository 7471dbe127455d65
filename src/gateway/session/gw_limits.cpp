/*
 * The time limits in force: the constants of gw_limits.h, divided once per
 * process by the test seam ZRGW_TEST_LIMIT_DIVISOR. A value that is not an
 * integer of 1..10000 is ignored.
 */
#include "gateway/session/gw_limits.h"

#include <cstdlib>

namespace {

constexpr long kMaxDivisor = 10000;

int64_t divisor_() {
    const char* text = std::getenv("ZRGW_TEST_LIMIT_DIVISOR");
    if (text == nullptr || *text == '\0') return 1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > kMaxDivisor) return 1;
    return value;
}

int64_t divisor_once_() {
    static const int64_t divisor = divisor_();
    return divisor;
}

gw_time_limits_t make_limits_() {
    const int64_t divisor = divisor_once_();
    return {GW_LIMIT_MESSAGE_MS / divisor, GW_LIMIT_REPLY_MS / divisor, GW_LIMIT_LOGON_IDLE_MS / divisor,
            GW_LIMIT_SPECIAL_IDLE_MS / divisor};
}

}  // namespace

extern "C" const gw_time_limits_t* gw_time_limits(void) {
    static const gw_time_limits_t limits = make_limits_();
    return &limits;
}

extern "C" int64_t gw_limit_scaled_ms(int64_t limit_ms) { return limit_ms / divisor_once_(); }
