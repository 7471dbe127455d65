// Directory creation, path operations and decimal parsing.
//
// Directory tests run in a fresh temporary directory; reports of failures are
// read from standard output, where they go while no event source is
// registered. Cases that need the registry environment (home directory,
// instance name) run in a child process, since it is read once per process.
#include "common/sys/zr_util_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_checks.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_product.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// ---- Path operations --------------------------------------------------------

TEST(PathDirname, KeepsThePathUpToAndIncludingItsLastSeparator) {
    struct Case {
        const char* path;
        const char* want;  // nullptr: none
    };
    // The "want" text keeps its separator, so joining a file name to it needs no extra slash. In
    // the device path \\server\share/x the "/" does not count, so the cut falls after the
    // backslash behind "server" and "share/x" is dropped.
    const Case cases[] = {
        {"/var/log/zrgw/gw.log", "/var/log/zrgw/"},
        {"/var/log/", "/var/log/"},
        {"/file", "/"},
        {"dir\\sub/file", "dir\\sub/"},  // the later of the two separators
        {"dir/sub\\file", "dir/sub\\"},
        {"\\\\server\\share/x", "\\\\server\\"},  // device path: only backslashes
        {"file", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        // The fill makes an untouched buffer recognisable: when there is no directory part, out[0]
        // must still be "#", not an empty string's NUL.
        std::memset(out, '#', sizeof out);
        const char* got = zr_path_dirname(c.path, out, sizeof out);
        const char* label = c.path != nullptr ? c.path : "(null)";
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr) << label;
            EXPECT_EQ(out[0], '#') << label;
        } else {
            ASSERT_EQ(got, out) << label;
            EXPECT_STREQ(out, c.want) << label;
        }
    }
}

TEST(PathDirname, RefusesAnOutputTooSmallWithoutWritingIt) {
    // The result "/abcd/" has six characters and a NUL, so this array is one byte short and the
    // seven bytes of "exact" below just hold it.
    char out[6];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(zr_path_dirname("/abcd/e", out, sizeof out), nullptr);  // needs 7 bytes
    EXPECT_EQ(out[0], '#');
    char exact[7];
    EXPECT_STREQ(zr_path_dirname("/abcd/e", exact, sizeof exact), "/abcd/");
}

TEST(PathNormalize, RunsOfSeparatorsBecomeOneSlashAndDevicePathsStay) {
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"C://a\\\\/b/", "C:/a/b/"},
        {"//var///log//", "/var/log/"},
        {"\\a\\b", "/a/b"},
        {"plain", "plain"},
        {"", ""},
        {"\\\\server\\\\share//x", "\\\\server\\\\share//x"},
    };
    for (const Case& c : cases) {
        // The call rewrites the text in place, so it gets a writable copy. The string object keeps
        // its old size: "//var///log//" still counts 13 after the text has shrunk to 9 characters,
        // which is why the comparison goes through c_str() and stops at the NUL.
        std::string path = c.path;
        zr_path_normalize(path.data());
        EXPECT_STREQ(path.c_str(), c.want) << c.path;
    }
}

TEST(PathAppendSlash, AppendsOnlyWhereNeededAndOnlyWithRoom) {
    struct Case {
        const char* path;
        size_t size;
        int want_rc;
        const char* want;
    };
    // Return codes: 0 for a slash added, 1 for nothing to add (a final separator of either kind,
    // or an empty path), -1 for no room. "/var/log" has 8 characters, so with "/" and NUL it needs
    // 10 bytes; a size of 9 leaves it unchanged.
    const Case cases[] = {
        {"/var/log", 16, 0, "/var/log/"},
        {"/var/log/", 16, 1, "/var/log/"},
        {"C:\\dir\\", 16, 1, "C:\\dir\\"},
        {"", 16, 1, ""},
        {"/var/log", 10, 0, "/var/log/"},  // exactly room for "/" and NUL
        {"/var/log", 9, -1, "/var/log"},
    };
    for (const Case& c : cases) {
        // The array is larger than some of the sizes passed, so the refusal has to come from the
        // size argument.
        char buffer[16];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(zr_path_append_slash(buffer, c.size), c.want_rc) << c.path << " size " << c.size;
        EXPECT_STREQ(buffer, c.want) << c.path << " size " << c.size;
    }
}

TEST(InstancePath, GivenPathGetsAFinalSlashWhenItFits) {
    char out[16];
    EXPECT_EQ(zr_get_instance_path("/srv/gw", out, sizeof out, ZR_PRODUCT_GATEWAY), 0);
    EXPECT_STREQ(out, "/srv/gw/");
    EXPECT_EQ(zr_get_instance_path("/srv/gw/", out, sizeof out, ZR_PRODUCT_GATEWAY), 0);
    EXPECT_STREQ(out, "/srv/gw/");
    // A known text shows that the refused call writes nothing. The path below has 17 characters
    // and cannot fit 16 bytes even without a slash.
    std::strcpy(out, "untouched");
    EXPECT_EQ(zr_get_instance_path("/srv/gateway/abcd", out, sizeof out, ZR_PRODUCT_GATEWAY), -1);
    EXPECT_STREQ(out, "untouched");
}

// The order matters: the lookups without a home directory come first, and the same process must
// still find the home once the registry values and ZR_SID are set. An earlier failure may
// therefore not be remembered.
void instance_path_checks_() {
    char out[ZR_PATH_LENGTH_SIZE];
    // Nothing read yet: no home directory to build on.
    unsetenv("ZR_SID");
    EXPECT_EQ(zr_get_instance_path("", out, sizeof out, ZR_PRODUCT_GATEWAY), -1);
    EXPECT_STREQ(zr_path_strip_home("/opt/zr/log", ZR_PRODUCT_GATEWAY), "/opt/zr/log");

    zr_registry_install_memory();
    zr_registry_memory_set("SOFTWARE/Pelvorin/Zorvan/ORCL", "ZR_HOME", "/opt/zr");
    setenv("ZR_SID", "ORCL", 1);
    // A null path asks for the built one just as the empty path did above. It is put together from
    // the home directory "/opt/zr", "/instance/", the name in ZR_SID and "/path/".
    EXPECT_EQ(zr_get_instance_path(nullptr, out, sizeof out, ZR_PRODUCT_GATEWAY), 0);
    EXPECT_STREQ(out, "/opt/zr/instance/ORCL/path/");

    struct Case {
        const char* path;
        const char* want;
    };
    // The home directory goes together with the separator behind it, leaving a relative path.
    // "/opt/zr2/log" begins with the same characters, but "2" follows them instead of a separator,
    // so a bare prefix comparison would be wrong.
    const Case cases[] = {
        {"/opt/zr/log/gw.log", "log/gw.log"},
        {"/opt/zr", "/opt/zr"},
        {"/opt/zr2/log", "/opt/zr2/log"},  // not below the home directory
        {"/srv/other", "/srv/other"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(zr_path_strip_home(c.path, ZR_PRODUCT_SERVER), c.want) << c.path;
}

TEST(InstancePathDeathTest, HomeAndInstanceNameFromTheRegistryEnvironment) {
    // This style starts the test program anew for the child, so nothing the parent has already
    // read from the registry environment carries over, and the child's environment changes end
    // with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zr_test::run_child_checks(instance_path_checks_), testing::ExitedWithCode(0), "");
}

// ---- Decimal parsing --------------------------------------------------------

TEST(StrToU16, AcceptsDigitsOnlyUpTo65535) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t want;
    };
    // An empty text is accepted as 0. 65536 would wrap to 0 in 16 bits, and the 20-digit number
    // exceeds even 64 bits, so the range has to be checked while digits are added up.
    const Case cases[] = {
        {"65535", true, 65535}, {"65536", false, 0}, {"0", true, 0},     {"08080", true, 8080},
        {"", true, 0},          {"12a", false, 0},   {"-1", false, 0},   {"+1", false, 0},
        {" 1", false, 0},       {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // No accepted case yields 4242, so it tells a refused text, which must leave the output
        // alone, from one that stored 0.
        uint16_t out = 4242;
        EXPECT_EQ(zr_str_to_u16(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.want : 4242) << c.text;
    }
}

TEST(StrToU32, AcceptsDigitsOnlyUpTo4294967295) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t want;
    };
    // 4294967296 is 2^32 and would wrap to 0; 65536 shows that the 16-bit limit does not apply
    // here.
    const Case cases[] = {
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"65536", true, 65536},
        {"", true, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t out = 4242;
        EXPECT_EQ(zr_str_to_u32(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.want : 4242u) << c.text;
    }
}

// ---- Directory creation -----------------------------------------------------

class MakeDir : public testing::Test {
  protected:
    static bool is_dir_(const std::string& path) { return fs::is_directory(path); }

    // Each test gets its own fixture object and so its own directory, which lets the tests reuse
    // short names such as "a" and "f".
    zr_test::TempDir dir_{"zr_mkdir"};
};

TEST_F(MakeDir, RecursiveCreatesEveryMissingLevelAndSucceedsAgain) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(zr_mkdir_recursive(dir_.join("a/b/c/").c_str()), 0);
    EXPECT_TRUE(is_dir_(dir_.join("a/b/c")));
    EXPECT_EQ(zr_mkdir_recursive(dir_.join("a/b/c").c_str()), 0);
    // "a/b" exists by now, so only "d" is new; repeated and final separators must not count as
    // empty levels.
    EXPECT_EQ(zr_mkdir_recursive(dir_.join("a//b///d//").c_str()), 0);
    EXPECT_TRUE(is_dir_(dir_.join("a/b/d")));
    EXPECT_EQ(zr_mkdir_recursive("/"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MakeDir, PathsOutsideTheLimitsAreRefusedSilentlyAndCreateNothing) {
    // Relative names are tried from inside the temporary directory, so that a
    // wrong acceptance would show up there.
    const fs::path saved = fs::current_path();
    fs::current_path(dir_.path());
    const std::string too_long = dir_.join(std::string(ZR_PATH_LENGTH_SIZE, 'x'));
    // The directory, one "/" and this name add up to ZR_PATH_LENGTH_SIZE - 1 characters, leaving
    // one byte for the NUL. The directory's own path must be short enough for the subtraction not
    // to go below zero.
    const std::string longest_allowed = dir_.join(std::string(ZR_PATH_LENGTH_SIZE - 2 - dir_.path().size(), 'y'));
    const char* refused[] = {nullptr,        "",           "relative/dir", "+/plus",
                             "-dash",        "!bang",      "\\\\server\\share",
                             too_long.c_str()};
    testing::internal::CaptureStdout();
    for (const char* path : refused) {
        const char* label = path != nullptr ? path : "(null)";
        EXPECT_EQ(zr_mkdir_recursive(path), -1) << label;
        EXPECT_EQ(zr_mkdir_parents(path), ERROR_SYSCALL_MKDIR) << label;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The working directory belongs to the whole process, so it is put back before other tests
    // run. The emptiness check must precede the longest allowed path, which does create a
    // directory.
    fs::current_path(saved);
    EXPECT_TRUE(fs::is_empty(dir_.path()));

    ASSERT_EQ(longest_allowed.size(), static_cast<size_t>(ZR_PATH_LENGTH_SIZE - 1));
    EXPECT_EQ(zr_mkdir_recursive(longest_allowed.c_str()), 0);
    EXPECT_TRUE(is_dir_(longest_allowed));
}

TEST_F(MakeDir, FileInTheWayFailsAndIsReportedOnStandardOutput) {
    // The temporary stream closes at the end of this statement, so the file is there before the
    // first call.
    std::ofstream(dir_.join("f")) << "x";
    testing::internal::CaptureStdout();
    EXPECT_EQ(zr_mkdir_recursive(dir_.join("f").c_str()), -1);
    EXPECT_EQ(zr_mkdir_recursive(dir_.join("f/sub").c_str()), -1);
    // The numbers are the Linux errno values. An existing name counts as success only if it is a
    // directory: "f" itself gives 17, while a name below it gives 20.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failure to create directory: " + dir_.join("f") + " (17:File exists)\n" +
                  "Failure to create directory: " + dir_.join("f/sub") + " (20:Not a directory)\n");
}

TEST_F(MakeDir, FailureOfAMissingParentIsReportedAtEachLevelAbove) {
    // A dangling link: the kernel says the parent is missing, and the parent
    // cannot be made because the link's name is taken.
    ASSERT_EQ(symlink(dir_.join("nowhere/deeper").c_str(), dir_.join("link").c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(zr_mkdir_recursive(dir_.join("link/x/y").c_str()), -1);
    // The attempts climb from "link/x/y" to "link", and the reports appear on the way back,
    // innermost first. Only the level where creation really failed carries an error number; those
    // above it add a cascade line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failure to create directory: " + dir_.join("link") + " (17:File exists)\n" +
                  "Create directory fail cascade: " + dir_.join("link/x") + "\n" +
                  "Create directory fail cascade: " + dir_.join("link/x/y") + "\n");
    EXPECT_FALSE(fs::exists(dir_.join("nowhere")));
}

TEST_F(MakeDir, ParentsCreatesEveryDirectoryBeforeTheLastSeparatorOnly) {
    EXPECT_EQ(zr_mkdir_parents(dir_.join("a/b/file").c_str()), 0);
    EXPECT_TRUE(is_dir_(dir_.join("a/b")));
    EXPECT_FALSE(fs::exists(dir_.join("a/b/file")));

    EXPECT_EQ(zr_mkdir_parents(dir_.join("c//d///file").c_str()), 0);
    EXPECT_TRUE(is_dir_(dir_.join("c/d")));
    EXPECT_FALSE(fs::exists(dir_.join("c/d/file")));

    EXPECT_EQ(zr_mkdir_parents(dir_.join("e/f/").c_str()), 0);  // nothing after the last one
    EXPECT_TRUE(is_dir_(dir_.join("e/f")));
    EXPECT_EQ(zr_mkdir_parents(dir_.join("a/b/file").c_str()), 0);  // all there already
}

TEST_F(MakeDir, ParentsStopsAtAFileInTheWayWithTheCutPathReported) {
    std::ofstream(dir_.join("f")) << "x";
    testing::internal::CaptureStdout();
    // Levels are made from the top down, so the failure at "f" ends the work before "f/g" is
    // tried: one report, and no cascade lines as in the recursive call.
    EXPECT_EQ(zr_mkdir_parents(dir_.join("f/g/file").c_str()), ERROR_SYSCALL_MKDIR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failure to create directory: " + dir_.join("f") + " (17:File exists)\n");
    EXPECT_FALSE(fs::exists(dir_.join("f/g")));
}

}  // namespace
