// The gateway program's command line, gateway home and configuration limits,
// each run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gateway_process.h"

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
        {"FETCH_SIZE=65537", "Fetch size should be less than 64kb!"},
        {"FETCH_SIZE=0", "Fetch size should be less than 64kb!"},
        {"FETCH_SIZE=-1K", "Fetch size should be less than 64kb!"},
        {"LISTENER_PORT=65535", "Listener port 65535 is out of range (1-65534)!"},
        {"LISTENER_PORT=abc", "Listener port 0 is out of range (1-65534)!"},
        // The log's attributes are checked once, at start-up; later log
        // failures never end the process.
        {"MAX_LOG_SIZE=-5", "MAX_LOG_SIZE or MAX_LOG_BACKUP_SIZE are inappropriate"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = run_gateway(GatewayOptions().cfg(std::string(c.line) + "\n"));
        EXPECT_EQ(result.status, 1) << c.line;
        EXPECT_NE(result.fatal.find(c.fatal), std::string::npos) << c.line << ": " << result.fatal;
    }
}

}  // namespace
}  // namespace zr_test
