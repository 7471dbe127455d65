// The system message report: catalogue messages formatted with their
// arguments, to standard output while no event source is registered, and not
// to standard output once one is.
#include "common/sys/zr_sysmsg.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "child_checks.h"
#include "common/sys/zr_err_codes.h"

namespace {

TEST(SysMsg, ReportWithoutSourcePrintsTheCatalogueMessageToStandardOutput) {
    testing::internal::CaptureStdout();
    const int count = zr_sysmsg_report(ZR_SYSMSG_TYPE_ERROR, ZR_SYSMSG_EVENT_ID,
                                       STDOUT_COMMON_PRINT_STRING_2, "/var/zr", 13,
                                       "Permission denied");
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "Failure to create directory: /var/zr (13:Permission denied)\n");
    EXPECT_EQ(count, static_cast<int>(text.size()));
}

TEST(SysMsg, ReportIsCutTo1019Characters) {
    const std::string path(3000, 'p');
    testing::internal::CaptureStdout();
    const int count = zr_sysmsg_report(ZR_SYSMSG_TYPE_ERROR, ZR_SYSMSG_EVENT_ID,
                                       STDOUT_COMMON_PRINT_STRING_1, path.c_str());
    const std::string text = testing::internal::GetCapturedStdout();
    const std::string full = "Create directory fail cascade: " + path + "\n";
    EXPECT_EQ(text, full.substr(0, ZR_SYSMSG_SIZE - 1));
    EXPECT_EQ(count, ZR_SYSMSG_SIZE - 1);
}

class SysMsgDeathTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs in the child: its standard output goes to `path`, which the parent reads.
[[noreturn]] void fatal_to_file_(const char* path) {
    if (std::freopen(path, "w", stdout) == nullptr) std::_Exit(99);
    zr_sysmsg_fatal(STDOUT_COMMON_PRINT_STRING_1, 3, "/gone");
}

TEST_F(SysMsgDeathTest, FatalReportsFlushesAndExitsWithTheStatus) {
    // The child runs this body again and must find the parent's file name: it
    // inherits it through the environment.
    if (std::getenv("ZRT_SYSMSG_OUT") == nullptr) {
        const std::string name =
            testing::TempDir() + "zr_sysmsg_fatal_" + std::to_string(getpid()) + ".txt";
        setenv("ZRT_SYSMSG_OUT", name.c_str(), 1);
    }
    const std::string out = std::getenv("ZRT_SYSMSG_OUT");
    EXPECT_EXIT(fatal_to_file_(out.c_str()), testing::ExitedWithCode(3), "");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Create directory fail cascade: /gone\n");
    std::remove(out.c_str());
    unsetenv("ZRT_SYSMSG_OUT");
}

// The child's syslog admits debug records only, so the report (an error) is
// dropped inside the C library: nothing reaches the host's log, and no log
// daemon needs to be there.
void registered_source_() {
    setlogmask(LOG_MASK(LOG_DEBUG));
    zr_sysmsg_register("zrgw-unit-test");
    zr_sysmsg_register("second-name-is-ignored");
    testing::internal::CaptureStdout();
    const int count = zr_sysmsg_report(ZR_SYSMSG_TYPE_ERROR, ZR_SYSMSG_EVENT_ID,
                                       STDOUT_COMMON_PRINT_STRING_1, "/x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(count, static_cast<int>(std::string("Create directory fail cascade: /x\n").size()));
}

TEST_F(SysMsgDeathTest, RegisteredSourceKeepsReportsOffStandardOutput) {
    EXPECT_EXIT(zr_test::run_child_checks(registered_source_), testing::ExitedWithCode(0), "");
}

}  // namespace
