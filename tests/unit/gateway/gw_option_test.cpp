// zrgw.cfg: value forms, comments, unknown keys, flags that stay on, lines
// too long to read, and the defaults of a missing default file.
#include "gateway/config/gw_option.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "common/region/region_alloc.h"
#include "temp_dir.h"
#include "zrstr/zrstr_charset.h"

namespace {

// Checks option parsing by writing short configuration texts to a file, loading them and reading
// the result from the global gw_option. The fixture supplies a temporary directory and an
// allocator for each test, and its load helper carries text through the file into gw_option_load.
// Two further tests need no file: one sets the per-host logon setting directly and asks for the
// resulting limit, the other calls the trimming, splitting and size helpers. Since gw_option is
// shared by all of them, a test that changes it must not rely on what an earlier one left.
class OptionFile : public testing::Test {
  protected:
    void TearDown() override {
        // gw_option outlives the fixture, so its directory pointer is dropped before the allocator
        // handed to the load goes away.
        gw_option.log_dir = nullptr;
        region_alloc_delete(allocator_);
    }
    void load(const std::string& text) {
        const std::string path = dir_.join("zrgw.cfg");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load opens it. Binary mode keeps "\r\n" as written, and each call replaces the
        // previous text.
        std::ofstream(path, std::ios::binary) << text;
        gw_option_load(allocator_, path.c_str(), nullptr);
    }
    zr_test::TempDir dir_{"gw_option"};
    allocator_t* allocator_ = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
};

TEST_F(OptionFile, MissingDefaultFileKeepsDefaults) {
    // With no explicit path the load falls back to the default path, whose absence is no error.
    gw_option_load(allocator_, nullptr, dir_.join("absent.cfg").c_str());
    EXPECT_EQ(gw_option.log_dir, nullptr);
    EXPECT_EQ(gw_option.log_lvl, 2);
    EXPECT_EQ(gw_option.listener_port, 9999);
    EXPECT_EQ(gw_option.fetch_size, 32768);
    EXPECT_EQ(gw_option.min_pool_size, 10);
    EXPECT_EQ(gw_option.max_pool_size, 100);
    EXPECT_EQ(gw_option.character_set, GW_OPTION_CHARSET_NONE);
    EXPECT_EQ(gw_option.prefetch_rows, 1);
    EXPECT_EQ(gw_option.ignore_warning, 0);
    EXPECT_EQ(gw_option.logon_pending_per_host, 0);   // derived from the pool
    EXPECT_EQ(gw_option.max_session_memory, int64_t{128} << 20);
    // The halving comes before the multiplication, so an odd page count rounds down: 5 pages count
    // as 2. The order matters for an exact match.
    EXPECT_EQ(gw_option.max_gateway_memory, sysconf(_SC_PHYS_PAGES) / 2 * sysconf(_SC_PAGESIZE));
}

TEST_F(OptionFile, LinesReadAsTheirKeysSay) {
    struct Case {
        std::string text;
        // Evaluated only after the load, reading the global at that moment.
        std::function<bool()> holds;
    };
    // Suffixes multiply by powers of 1024, so 64K is 64 * 1024 = 65536, and a product beyond
    // int64_t stops at INT64_MAX. A repeated LOG_DIR takes the last value, while a flag once set
    // to yes ignores a later no. Zero for either memory limit selects its default.
    const Case cases[] = {
        {"fetch_size = 64K\n", [] { return gw_option.fetch_size == 65536; }},
        {"FETCH_SIZE=1\r\n", [] { return gw_option.fetch_size == 1; }},
        {"MAX_LOG_SIZE=2G\n", [] { return gw_option.max_log_size == 2147483648LL; }},
        {"MAX_LOG_SIZE=4g\n", [] { return gw_option.max_log_size == 4294967296LL; }},
        {"MAX_LOG_BACKUP_SIZE=3m\n", [] { return gw_option.max_log_backup_size == 3145728; }},
        {"MAX_LOG_SIZE=99999999999999999G\n", [] { return gw_option.max_log_size == INT64_MAX; }},
        {"LOG_DIR=/a\nLOG_DIR = /b \n", [] { return std::string(gw_option.log_dir) == "/b"; }},
        {"SKIP_CHAR_CONV=yes\nSKIP_CHAR_CONV=no\n", [] { return gw_option.skip_char_conv == 1; }},
        {"IGNORE_WARNING=N\n", [] { return gw_option.ignore_warning == 0; }},
        {"CHARACTER_SET=UTF8\n", [] { return gw_option.character_set != GW_OPTION_CHARSET_NONE; }},
        // IANA spellings name the same rows as the table's own names.
        {"CHARACTER_SET=utf-8\n", [] { return gw_option.character_set == zrstr_get_charset_id("UTF8", 4); }},
        {"CHARACTER_SET=EUC-KR\n", [] { return gw_option.character_set == zrstr_get_charset_id("EUCKR", 5); }},
        {"CHARACTER_SET=Shift_JIS\n", [] { return gw_option.character_set == zrstr_get_charset_id("SJIS", 4); }},
        {"MIN_POOL_SIZE=+3\nPREFETCH_MEMORY=12k\n", [] {
             return gw_option.min_pool_size == 3 && gw_option.prefetch_memory == 12288;
         }},
        {"LISTENER_ADDRESS=127.0.0.2\n", [] { return gw_option.listener_address == htonl(0x7f000002); }},
        {"#LOG_LVL=5\n", [] { return gw_option.log_lvl == 2; }},
        {" #LOG_LVL=5\n", [] { return gw_option.log_lvl == 2; }},  // a key "#LOG_LVL": unknown
        {"QUERY_WITH_UR=Y\nLOG_LVL\n", [] { return gw_option.log_lvl == 2; }},
        {"LISTENER_PORT=1\nLISTENER_PORT=65534\n", [] { return gw_option.listener_port == 65534; }},
        {"MAX_SESSION_MEMORY=16M\n", [] { return gw_option.max_session_memory == 16777216; }},
        {"MAX_SESSION_MEMORY=0\n", [] { return gw_option.max_session_memory == GW_OPTION_SESSION_MEMORY_DEFAULT; }},
        {"max_gateway_memory=2G\n", [] { return gw_option.max_gateway_memory == int64_t{2} << 30; }},
        {"MAX_GATEWAY_MEMORY=0\n", [] { return gw_option.max_gateway_memory == gw_option_gateway_memory_default(); }},
        {"LOG_LVL=3\n", [] { return gw_option.cursor_idle_time_sec == 10; }},
        {"cursor_idle_time=3600\n", [] { return gw_option.cursor_idle_time_sec == 3600; }},
        // The tail of an over-long line must not read as a line of its own.
        {"X=" + std::string(2000, 'a') + "LOG_LVL=5\nMAX_POOL_SIZE=7", [] {
             // Both halves matter: the level stays at its default, and the line after the long one
             // is still read, even without a closing newline.
             return gw_option.log_lvl == 2 && gw_option.max_pool_size == 7;
         }},
    };
    // An earlier case sets LOG_LVL to 3 and the last expects 2, so this loop also depends on every
    // load starting again from the defaults.
    for (const Case& c : cases) {
        load(c.text);
        EXPECT_TRUE(c.holds()) << c.text;
    }
}

// One host's connections waiting for their logon never hold every worker:
// the setting when it leaves one free, else the workers less one.
TEST(OptionRule, LogonPendingLimitLeavesAWorkerToOtherHosts) {
    // A setting of 0 means workers less one, so 99 workers give 98. A larger setting is capped the
    // same way, 6 of 3 giving 2, and the result stays at least 1.
    const struct {
        int32_t set;
        uint32_t workers;
        int32_t limit;
    } cases[] = {
        {0, 3, 2}, {0, 99, 98}, {1, 3, 1}, {2, 3, 2},
        {6, 3, 2},   // a pool the descriptor limit keeps smaller than MAX_POOL_SIZE
        {0, 1, 1},   // one worker: it cannot be kept from one host
    };
    for (const auto& c : cases) {
        gw_option.logon_pending_per_host = c.set;
        EXPECT_EQ(gw_option_logon_pending_limit(c.workers), c.limit) << c.set << " of " << c.workers;
    }
    // Puts back the defaults, as this test writes the global without the fixture.
    gw_option_set_default();
}

TEST(OptionText, TrimAndSplitKeepOnlyTheInnerText) {
    char line[] = " \t key name = \tvalue with blanks \r\n";
    char key[GW_OPTION_KEY_MAX + 1];
    // Room for 15 characters and the terminator, fewer than the value has, to force the cut.
    char value[16];
    ASSERT_NE(gw_option_split(line, key, sizeof key, value, sizeof value), nullptr);
    EXPECT_STREQ(key, "key name");
    EXPECT_STREQ(value, "value with blan");  // cut to the buffer
    char no_equals[] = "LOG_LVL";
    EXPECT_EQ(gw_option_split(no_equals, key, sizeof key, value, sizeof value), nullptr);
    EXPECT_EQ(gw_str_trim(nullptr), nullptr);
    EXPECT_EQ(gw_option_size(""), 0);
    // The sign applies to the scaled number: -1 * 1024.
    EXPECT_EQ(gw_option_size("-1k"), -1024);
}

}  // namespace
