// The CONNECT greeting that opens every session, read off the socket byte by
// byte, with and without SKIP_CHAR_CONV and with the character-set choices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/sys/zr_env.h"
#include "common/net/zr_network.h"
#include "common/net/zr_sock.h"
#include "gateway/session/gw_env.h"
#include "gateway_harness.h"
#include "scoped_env.h"

namespace {

using zrmsg_test::Bytes;

// The gateway reads ZR_NLS_LANG and KQ_NLS_LANG from the environment snapshot
// the process takes at its first lookup, after main has begun; unsetting
// them here, during static initialisation, keeps them out of that snapshot
// whatever the environment the tests were started in.
const zr_test::ScopedEnv kNoZrNlsLang("ZR_NLS_LANG", nullptr);
const zr_test::ScopedEnv kNoKqNlsLang("KQ_NLS_LANG", nullptr);

// The greeting as the server must see it, written out from the message
// layout: the header (type 0, a 72-byte body, tsn 0), then the 13 fields,
// integers big-endian, texts as length, bytes and zero fill to a multiple of
// four. Only the process id is patched in.
Bytes expected_greeting(uint8_t charset_id, uint8_t flags_byte_2) {
    Bytes wire = {
        0, 0, 0, 0,   0, 0, 0, 72,  0, 0, 0, 0, 0, 0, 0, 0,  // header
        0, 0, 0, 2,                                        // protocol major
        0, 0, 0, 15,                                       // protocol minor
        0, 0, 0, charset_id,                               // character set
        0, 0, 0, 0,                                        // 0
        0, 0, 0, 0,                                        // 0
        0, 0, 0, 6,                                        // gateway major
        0, 0, 0, 0,                                        // gateway minor
        0, 0, 0, 14, 'O', 'R', 'A', 'C', 'L', 'E', ' ', 'G', 'A', 'T', 'E', 'W', 'A', 'Y', 0, 0,
        0, 0, 0, 3,  '6', '.', '0', 0,                     // version text
        0, 0, 0, 0,                                        // process id, patched below
        0, 0, 0, 0,                                        // 0
        0, 0, 0, 4,                                        // 4
        0, flags_byte_2, 0, 0,                             // flags
    };
    constexpr size_t kPidOffset = 72;
    const auto pid = static_cast<uint32_t>(getpid());
    for (int i = 0; i < 4; ++i) wire[kPidOffset + i] = static_cast<uint8_t>(pid >> (24 - 8 * i));
    return wire;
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
    uint8_t expected_charset;
    uint8_t expected_flags_byte_2;  // the flags word is 0x00XX0000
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
    // Neither variable reached the snapshot (see kNoZrNlsLang).
    ASSERT_EQ(zr_getenv_alt("ZR_NLS_LANG", "KQ_NLS_LANG", nullptr), nullptr);
    const Bytes expected = expected_greeting(c.expected_charset, c.expected_flags_byte_2);
    ASSERT_EQ(expected.size(), size_t{88});
    EXPECT_EQ(read_greeting(gateway.port(), expected.size()), expected);
}

// With neither ZR_NLS_LANG nor KQ_NLS_LANG set, an unconfigured character set
// falls back to MSWIN949 (2).
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectGreeting,
    testing::Values(GreetingCase{"UnconfiguredFallsBackToMswin949", 32, 0, 2, 0},
                    GreetingCase{"ConfiguredCharacterSetIsSent", 3, 0, 3, 0},
                    GreetingCase{"SkipCharConvSetsFlag0x10000", 32, 1, 2, 0x01}),
    [](const testing::TestParamInfo<GreetingCase>& info) { return std::string(info.param.name); });

}  // namespace
