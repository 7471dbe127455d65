// One connection served without a pool, over a socket pair: the greeting of
// each mode (BOOT before CONNECT in boot mode), a request served by the
// session loop, the socket closed at the end, the slot left empty, and the
// log named as outside listener mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/region/region_alloc.h"
#include "gateway/config/gw_option.h"
#include "gateway/pool/gw_pool.h"
#include "gateway/process/gw_start.h"
#include "gateway/session/gw_env.h"
#include "temp_dir.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Bytes;

// Exactly `n` bytes from `fd`; fewer when the other end closed first.
Bytes read_n(int fd, size_t n) {
    Bytes bytes(n);
    size_t have = 0;
    while (have < n) {
        const ssize_t got = read(fd, bytes.data() + have, n - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    return bytes;
}

// The type of the next whole message on `fd`, its body read past.
uint32_t next_message_type(int fd) {
    const Bytes header = read_n(fd, ZRMSG_HEADER_SIZE);
    if (header.size() != ZRMSG_HEADER_SIZE) return UINT32_MAX;
    const zrmsg_header_t h = zrmsg_read_header(header.data());
    EXPECT_EQ(read_n(fd, h.body_size).size(), h.body_size);
    return h.type;
}

// The log files under `dir`, backups included, by name.
std::vector<std::string> log_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".log") names.push_back(entry.path().filename());
    return names;
}

class OneShot : public testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override {
        if (gw_root_allocator == nullptr)
            gw_root_allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
        gw_option_set_default();
        gw_option.log_dir = const_cast<char*>(logs_.path().c_str());
        gw_option.log_lvl = 3;
    }
    void TearDown() override { gw_option.log_dir = nullptr; }

    zr_test::TempDir logs_{"one_shot"};
};

// The peer's whole side is written before the session starts and its write
// direction shut, so the session serves the PING, sees the end and returns.
TEST_P(OneShot, ServesOneSessionOnTheCallingThreadAndClosesIt) {
    const int32_t mode = GetParam();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    zrmsg_test::Record ping;
    zrmsg_set_zr_ping(ping.get(), 7);
    const Bytes request = zrmsg_test::encode(ping.get());
    ASSERT_EQ(write(pair[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_EQ(shutdown(pair[1], SHUT_WR), 0);

    EXPECT_EQ(gw_one_shot(pair[0], mode, GW_PROGNAME), 0);

    if (mode == GW_ENV_MODE_BOOT) {
        const Bytes boot = read_n(pair[1], 13);
        EXPECT_EQ(std::string(boot.begin(), boot.end()), std::string("BOOT SUCCESS", 13));
    }
    EXPECT_EQ(next_message_type(pair[1]), static_cast<uint32_t>(ZRMSG_CONNECT_REPLY));
    EXPECT_EQ(next_message_type(pair[1]), static_cast<uint32_t>(ZRMSG_OK_REPLY));
    EXPECT_EQ(read_n(pair[1], 1).size(), 0u);  // the gateway closed its end
    close(pair[1]);
    EXPECT_EQ(fcntl(pair[0], F_GETFD), -1);

    const gw_thr_t* slot = gw_thr_slot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->env, nullptr);
    EXPECT_EQ(slot->log, nullptr);
    EXPECT_EQ(gw_thr_id(), 0u);
    // Outside listener mode the log carries no thread id: "vandrel_<stamp>_<pid>.log".
    const std::vector<std::string> names = log_names(logs_.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names[0];
    ASSERT_EQ(name.rfind("vandrel_", 0), 0u) << name;
    EXPECT_EQ(name.find('_', 8), 8u + 14u) << name;
    EXPECT_NE(zr_test::read_file(logs_.path() + "/backup/" + name).find("WTHR INIT SUCCEEDED"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothModes, OneShot, testing::Values(GW_ENV_MODE_BOOT, GW_ENV_MODE_WORKER));

}  // namespace
