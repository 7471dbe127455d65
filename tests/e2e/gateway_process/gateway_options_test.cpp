// The gateway program's command line, gateway home and configuration limits,
// each run to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <csignal>

#include "gateway_process.h"
#include "zrmsg/zrmsg.h"

namespace zr_test {
namespace {

struct OptionCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // a text standard output holds
};

TEST(GatewayOptions, CommandLineTable) {
    const OptionCase cases[] = {
        {{"-H"}, 0, "Usage: vandrel [options]\n\noptions\n-------\n"},
        {{"--help"}, 0, "      Maximum number of threads to be generated. (default: 100, maximum: 1024)\n\n"},
        {{"-v"}, 0, " Gateway for Oracle (Build "},
        {{"--VERSION"}, 0, "Compiled at "},
        {{"-x"}, 1, "ERROR: Invalid option '-x'.\n"},
        {{"5", "2"}, 1, "ERROR: Invalid option '2'.\n"},
        {{"0", "1"}, 1, "ERROR: Invalid option '1'.\n"},
        {{"1", "2", "3", "4"}, 1, "ERROR: Invalid option\n"},
    };
    for (const OptionCase& c : cases) {
        const ProgramResult result = run_gateway(GatewayOptions().arguments(c.args));
        EXPECT_EQ(result.status, c.status) << c.args[0];
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.args[0] << ": " << result.out;
    }
}

TEST(GatewayOptions, NamedConfigurationFileMustExist) {
    const ProgramResult result = run_gateway(GatewayOptions().arguments({"5", "1", "/nonexistent/zrgw.cfg"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.fatal.find(" Configuration file '/nonexistent/zrgw.cfg' does not exist!\n"), std::string::npos)
        << result.fatal;
}

TEST(GatewayOptions, NoHomeInTheEnvironmentIsFatal) {
    const ProgramResult result = run_gateway(GatewayOptions().no_home());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("$ZRGW_HOME/$KQGW_HOME or $ZR_HOME/$KQ_HOME is not set"), std::string::npos);
}

TEST(GatewayOptions, ProductHomeGivesClientGatewayUnderIt) {
    TempDir product("gw_product");
    // A configuration file there that stops the start-up proves it was read.
    std::filesystem::create_directories(product.join("client/gateway/oracle/config"));
    std::ofstream(product.join("client/gateway/oracle/config/zrgw.cfg")) << "FETCH_SIZE=0\n";
    const ProgramResult result = run_gateway(GatewayOptions().set_env("ZR_HOME", product.path()).no_home());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Fetch size should be less than 64kb!"), std::string::npos) << result.err;
}

TEST(GatewayOptions, ConfigurationLimitsAreFatal) {
    const struct {
        const char* line;
        const char* fatal;
    } cases[] = {
        {"FETCH_SIZE=65537", "Fetch size should be less than 64kb! FETCH_SIZE=65537 is outside 1..64K (65536 bytes)"},
        {"FETCH_SIZE=0", "Fetch size should be less than 64kb! FETCH_SIZE=0 is outside 1..64K (65536 bytes)"},
        {"FETCH_SIZE=-1K", "Fetch size should be less than 64kb! FETCH_SIZE=-1K is outside 1..64K (65536 bytes)"},
        {"LISTENER_PORT=65535", "Listener port 65535 is out of range (1-65534)!"},
        {"LISTENER_PORT=abc", "Invalid value of LISTENER_PORT: 'abc'"},
        // Refused as the file is read, before the log's attributes are set;
        // later log failures never end the process.
        {"MAX_LOG_BACKUP_SIZE=-1", "Invalid value of MAX_LOG_BACKUP_SIZE: '-1'"},
        // Sizes the log would raise without a word, in either order.
        {"MAX_LOG_SIZE=100K",
         "MAX_LOG_SIZE=102400 (bytes) is below the 1M a log file may hold: 0 (no limit) or 1M and more"},
        {"MAX_LOG_BACKUP_SIZE=2M\nMAX_LOG_SIZE=1M",
         "MAX_LOG_BACKUP_SIZE=2097152 (bytes) is below three times MAX_LOG_SIZE=1048576: 0 (no limit) or 3145728 "
         "and more"},
        // The test's pool: MAX_POOL_SIZE=8, the special thread and 7 workers.
        {"LOGON_PENDING_PER_HOST=7",
         "LOGON_PENDING_PER_HOST=7 would let one host hold every worker of MAX_POOL_SIZE=8: at most 6"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = run_gateway(GatewayOptions().cfg(std::string(c.line) + "\n"));
        EXPECT_EQ(result.status, 1) << c.line;
        EXPECT_NE(result.fatal.find(c.fatal), std::string::npos) << c.line << ": " << result.fatal;
    }
}

// Damaged settings end the start-up with status 1 and one line that names the
// key and the value as written, instead of running on a guess.
TEST(GatewayOptions, BadSettingsRefuseTheStartNamingKeyAndValue) {
    const char* const cases[] = {
        "LISTENER_PORT=21028abc", "LOG_LVL=abc",          "LOG_LVL=6",           "LOG_LVL=-1",
        "MAX_POOL_SIZE=-1",       "MAX_POOL_SIZE=1025",   "MIN_POOL_SIZE=-3",    "MIN_POOL_SIZE=0",
        "MAX_LOG_SIZE=-5",        "MAX_LOG_BACKUP_SIZE=1KB", "PREFETCH_MEMORY=12x", "FETCH_SIZE=32KB",
        "FETCH_ROWS_CNT=-1",      "CHARACTER_SET=NOSUCHSET", "CHARACTER_SET=UTF16", "LISTENER_ADDRESS=localhost",
        "LOGON_TIMEOUT=0",        "LOGON_FAILURE_DELAY=1s",  "MAX_SESSION_MEMORY=-5M", "CURSOR_IDLE_TIME=0",
        "CURSOR_IDLE_TIME=3601",
    };
    for (const char* line : cases) {
        const std::string text(line);
        const size_t equals = text.find('=');
        const std::string expected =
            "Invalid value of " + text.substr(0, equals) + ": '" + text.substr(equals + 1) + "'\n";
        const ProgramResult result = run_gateway(GatewayOptions().cfg(text + "\n"));
        EXPECT_EQ(result.status, 1) << line;
        EXPECT_NE(result.fatal.find(expected), std::string::npos) << line << ": " << result.fatal;
        EXPECT_EQ(result.err, expected) << line;  // one line, nothing else
    }
}

// The smallest pool with a worker (the special-connection thread and one)
// starts and serves: the per-host logon limit left out is then one.
TEST(GatewayOptions, SmallestPoolWithAWorkerServes) {
    GatewayProcess gateway(GatewayOptions().pool(2, 2));
    EXPECT_EQ(ping(*gateway.connect()).type(), ZRMSG_OK_REPLY);
    EXPECT_EQ(gateway.stop(SIGTERM).status, 0);
}

// Every thread's log moves to backup/ at the stop, the listener thread's
// (vandrel_0_..., which writes from LOG_LVL 4) included: none stays in the
// log directory.
TEST(GatewayOptions, StopMovesEveryThreadsLogToTheBackups) {
    GatewayProcess gateway(GatewayOptions().cfg("LOG_LVL=4\n"));
    EXPECT_EQ(ping(*gateway.connect()).type(), ZRMSG_OK_REPLY);
    // The worker has seen its peer go before the stop, so no session is cut.
    ASSERT_TRUE(gateway.wait_for_log("ERROR_GW_CONN_CLOSED"));
    const std::filesystem::path dir = gateway.home().join("oracle/log");
    const auto logs_in = [](const std::filesystem::path& at) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at))
            if (entry.is_regular_file()) names.push_back(entry.path().filename());
        return names;
    };
    const auto listeners = [](const std::vector<std::string>& names) {
        return std::count_if(names.begin(), names.end(),
                             [](const std::string& n) { return n.rfind("vandrel_0_", 0) == 0; });
    };
    ASSERT_EQ(listeners(logs_in(dir)), 1);
    EXPECT_EQ(gateway.stop(SIGTERM).status, 0);
    const std::vector<std::string> left = logs_in(dir);
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(listeners(logs_in(dir / "backup")), 1);
}

TEST(GatewayOptions, ConfigurationFileThatCannotBeReadIsFatal) {
    TempDir dir("gw_cfg_dir");
    const ProgramResult result = run_gateway(GatewayOptions().arguments({"5", "1", dir.path()}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.fatal.find("Configuration file '" + dir.path() + "' cannot be read"), std::string::npos)
        << result.fatal;
}

// Logs hold statements and bound values: the directory the gateway makes for
// them and every file in it are its user's alone, whatever the umask.
TEST(GatewayOptions, LogDirectoryAndFilesArePrivate) {
    GatewayProcess gateway;
    EXPECT_EQ(ping(*gateway.connect()).type(), ZRMSG_OK_REPLY);
    const std::filesystem::path dir = gateway.home().join("oracle/log");
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(dir).permissions() & perms::all, perms::owner_all);
    ASSERT_FALSE(gateway.log_files().empty());
    for (const std::string& name : gateway.log_files())
        EXPECT_EQ(std::filesystem::status(dir / name).permissions() & perms::all,
                  perms::owner_read | perms::owner_write)
            << name;
}

// The fatal error file's default lies in a shared directory: a symlink there
// must not lead the gateway's lines into another file.
TEST(GatewayOptions, FatalErrorFileThatIsASymlinkIsNotWritten) {
    TempDir dir("gw_err_link");
    const std::string target = dir.join("target");
    std::ofstream(target) << "";
    std::filesystem::create_symlink(target, dir.join("gateway.err"));
    const ProgramResult result = run_gateway(
        GatewayOptions().cfg("LOG_LVL=9\n").set_env("ZRGW_ERR_FILE", dir.join("gateway.err")));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Invalid value of LOG_LVL: '9'"), std::string::npos) << result.err;
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// A FIFO planted there, with nobody reading it, would hold the open of the
// file for ever: the start-up with a bad setting still ends at once, status
// 1, its line on standard error only.
TEST(GatewayOptions, FatalErrorFileThatIsAFifoHoldsNothingUp) {
    TempDir dir("gw_err_fifo");
    const std::string fifo = dir.join("gateway.err");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramResult result =
        run_gateway(GatewayOptions().cfg("LOG_LVL=9\n").set_env("ZRGW_ERR_FILE", fifo), 3000);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Invalid value of LOG_LVL: '9'"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zr_test
