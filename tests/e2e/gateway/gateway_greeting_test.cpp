// The CONNECT greeting that opens every session, read off the socket byte by
// byte, with and without SKIP_CHAR_CONV and with the character-set choices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/zr_network.h"
#include "common/zr_sock.h"
#include "gateway/gw_env.h"
#include "gateway_harness.h"

namespace {

using zrmsg_test::Bytes;
using zrmsg_test::Record;

// The greeting as the server must see it: protocol 2.15, the character set,
// gateway 6.0 "ORACLE GATEWAY", the process id, 0, 4 and the flags.
Bytes expected_greeting(int32_t charset_id, int32_t flags) {
    Record r;
    zrmsg_set_connect_reply(r.get(), 2, 15, charset_id, 0, 0, 6, 0, "ORACLE GATEWAY", "6.0",
                            static_cast<int32_t>(getpid()), 0, 4, flags);
    return zrmsg_test::encode(r.get());
}

// Everything the gateway sent before the first request, up to `size` bytes
// and whatever else came within a short wait.
Bytes read_greeting(int32_t port, size_t size) {
    int32_t fd = -1;
    EXPECT_EQ(zr_network_connect("127.0.0.1", port, 4, &fd, 0), 0);
    Bytes got(size + 16);
    const int32_t n = zr_sock_readn_nonb_ex(fd, got.data(), static_cast<int32_t>(size), 5, 1);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // Nothing more follows the greeting.
    EXPECT_EQ(zr_sock_wait_readable_timeo(fd, 0), 0);
    (void)zr_network_close(fd);
    return got;
}

struct GreetingCase {
    const char* name;
    int32_t character_set;  // CHARACTER_SET; 32 = not configured
    uint8_t skip_char_conv;
    int32_t expected_charset;
    int32_t expected_flags;
    friend void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectGreeting : public testing::TestWithParam<GreetingCase> {
  protected:
    void TearDown() override { gw_session_conf = {32, 0}; }
};

TEST_P(ConnectGreeting, IsTheConnectReplyByteForByte) {
    const GreetingCase& c = GetParam();
    gw_session_conf = {c.character_set, c.skip_char_conv};
    zr_test::GatewayHarness gateway;
    const Bytes expected = expected_greeting(c.expected_charset, c.expected_flags);
    EXPECT_EQ(read_greeting(gateway.port(), expected.size()), expected);
}

// The test environment sets neither ZR_NLS_LANG nor KQ_NLS_LANG, so an
// unconfigured character set falls back to MSWIN949 (2).
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectGreeting,
    testing::Values(GreetingCase{"UnconfiguredFallsBackToMswin949", 32, 0, 2, 0},
                    GreetingCase{"ConfiguredCharacterSetIsSent", 3, 0, 3, 0},
                    GreetingCase{"SkipCharConvSetsFlag0x10000", 32, 1, 2, 0x10000}),
    [](const testing::TestParamInfo<GreetingCase>& info) { return std::string(info.param.name); });

}  // namespace
