// Product and build information, selection by product kind, and the
// registry environment over the in-memory registry. The registry environment
// is read once per product and process, so those cases run in child
// processes; the kind selection reads the environment at each call and is
// tested in this process.
#include "common/sys/zr_product.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "child_checks.h"
#include "platform/registry.h"
#include "scoped_env.h"

namespace {

using zr_test::ScopedEnv;

// Whether `text` has the shape of `pattern`: "A" an upper-case letter, "a" a
// lower-case letter, "9" a digit, "_" a digit or blank, "+" one or more
// digits (last in the pattern only), anything else itself.
bool has_shape_(std::string_view text, std::string_view pattern) {
    // Position in text. Every pattern character except + consumes exactly one character of it.
    size_t i = 0;
    for (char p : pattern) {
        if (p == '+') {
            // Rejects an empty rest. A rest that starts with a non-digit moves i nowhere and is
            // rejected by the final length check, which works because + comes last in a pattern.
            if (i == text.size()) return false;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            continue;
        }
        if (i == text.size()) return false;
        // The character functions are undefined for negative values, which a plain char can hold.
        const auto c = static_cast<unsigned char>(text[i++]);
        const bool ok = p == 'A'   ? std::isupper(c) != 0
                        : p == 'a' ? std::islower(c) != 0
                        : p == '9' ? std::isdigit(c) != 0
                        : p == '_' ? (std::isdigit(c) != 0 || c == ' ')
                                   : c == static_cast<unsigned char>(p);
        if (!ok) return false;
    }
    // Text left over is a mismatch: 12a against + stops at position 2 of 3 and fails.
    return i == text.size();
}

TEST(BuildInfo, DescribesThisBuildTruthfully) {
    const std::string compiler = zr_get_build_compiler();
    EXPECT_TRUE(compiler.starts_with("g++ ") || compiler.starts_with("clang++ ")) << compiler;
    EXPECT_GT(compiler.size(), 5u);
    EXPECT_STREQ(zr_get_platform_name(), "LINUX_64");
#if defined(__x86_64__)
    EXPECT_STREQ(zr_get_platform_cpu(), "X86_64");
#elif defined(__aarch64__)
    EXPECT_STREQ(zr_get_platform_cpu(), "AARCH64");
#endif
    EXPECT_STREQ(zr_get_build_endian(), "little-endian");
    // The blank allowed by _ covers days below ten, which the standard __DATE__ form pads with a
    // blank instead of a zero.
    EXPECT_TRUE(has_shape_(zr_get_build_date(), "Aaa _9 9999")) << zr_get_build_date();
    EXPECT_TRUE(has_shape_(zr_get_build_time(), "99:99:99")) << zr_get_build_time();
    EXPECT_TRUE(has_shape_(zr_get_build_revision(), "+")) << zr_get_build_revision();
    // Searched for, not compared whole, because the other flags vary with the build configuration.
    EXPECT_NE(std::string(zr_get_build_flags()).find("-Wall"), std::string::npos);
    EXPECT_STREQ(zr_get_build_extra(), "");
    EXPECT_STREQ(zr_get_build_option(), "none");
    EXPECT_STRNE(zr_get_build_system(), "");
    EXPECT_STRNE(zr_get_build_label(), "");
}

TEST(ProductKind, ServerAndClusterManagerAreZorvanAndOtherKindsFollowZrHome) {
    struct Case {
        int32_t kind;
        const char* zr_home;  // nullptr: unset
        // True expects Zorvan with version 6.0, false expects Kestrova RIRORO with version 2.2.
        bool first_product;
    };
    // Kinds 1 and 2 ignore ZR_HOME. For the others its presence decides: kind 3 changes product
    // when it is set, even to an empty string, and the out-of-range kind -1 follows the same rule.
    const Case cases[] = {
        {1, nullptr, true}, {2, nullptr, true}, {3, nullptr, false}, {0, nullptr, false},
        {1, "/zr", true},   {2, "/zr", true},   {3, "/zr", true},    {3, "", true},
        {-1, "/zr", true},
    };
    for (const Case& c : cases) {
        ScopedEnv home("ZR_HOME", c.zr_home);
        const std::string label =
            "kind " + std::to_string(c.kind) + ", ZR_HOME " + (c.zr_home ? c.zr_home : "unset");
        EXPECT_STREQ(zr_get_product_name(c.kind), c.first_product ? "Zorvan" : "Kestrova RIRORO")
            << label;
        // The two blanks at the end belong to the banner, so an exact comparison or a text
        // appended to it has to count them.
        EXPECT_STREQ(zr_get_product_version_banner(c.kind),
                     c.first_product ? "Zorvan 6  " : "Kestrova RIRORO 2  ")
            << label;
        // The version text holds the major number alone; the minor number is available only as an
        // integer.
        EXPECT_STREQ(zr_get_product_version_str(c.kind), c.first_product ? "6" : "2") << label;
        EXPECT_EQ(zr_get_product_version(c.kind), c.first_product ? 6 : 2) << label;
        EXPECT_EQ(zr_get_product_minor_version(c.kind), c.first_product ? 0 : 2) << label;
        EXPECT_STREQ(zr_get_product_prefix(c.kind), "zr") << label;
        EXPECT_STREQ(zr_get_product_suffix(c.kind), " ") << label;
    }
}

TEST(ProductKind, EnvironmentNamesAndValuesFollowTheKind) {
    // CM_HOME and KQ_HOME stay set throughout with different values, so picking the wrong variable
    // shows up as the wrong path.
    ScopedEnv cm("CM_HOME", "/cm");
    ScopedEnv kq("KQ_HOME", "/kq");
    {
        ScopedEnv zr("ZR_HOME", "/zr");
        EXPECT_STREQ(zr_home_env_name(1), "ZR_HOME");
        EXPECT_STREQ(zr_home_env_name(2), "CM_HOME");
        // ZR_HOME is set, so kind 3 uses the server's variable although KQ_HOME is set as well.
        EXPECT_STREQ(zr_home_env_name(3), "ZR_HOME");
        EXPECT_STREQ(zr_getenv_by_kind(1, "ZR_HOME", "KQ_HOME", "CM_HOME"), "/zr");
        EXPECT_STREQ(zr_getenv_by_kind(2, "ZR_HOME", "KQ_HOME", "CM_HOME"), "/cm");
        EXPECT_STREQ(zr_getenv_by_kind(3, "ZR_HOME", "KQ_HOME", "CM_HOME"), "/zr");
    }
    ScopedEnv zr("ZR_HOME", nullptr);
    // Cleared too, so the choices below are made with neither of the server's variables present.
    ScopedEnv zr_sid("ZR_SID", nullptr);
    EXPECT_STREQ(zr_home_env_name(1), "ZR_HOME");
    EXPECT_STREQ(zr_home_env_name(3), "KQ_HOME");
    EXPECT_STREQ(zr_sid_env_name(3), "KQ_SID");
    EXPECT_STREQ(zr_sid_env_name(2), "CM_SID");
    // Kind 1 does not fall back: its own variable is unset, so the result is null even though
    // KQ_HOME has a value.
    EXPECT_EQ(zr_getenv_by_kind(1, "ZR_HOME", "KQ_HOME", "CM_HOME"), nullptr);
    EXPECT_STREQ(zr_getenv_by_kind(3, "ZR_HOME", "KQ_HOME", "CM_HOME"), "/kq");
    // The chosen product has no variable name here. The result is null, without trying the other
    // names.
    EXPECT_EQ(zr_getenv_by_kind(3, "ZR_HOME", nullptr, "CM_HOME"), nullptr);
}

TEST(RegistryReport, FailedOpenWithTheReportFlagWritesThreeLinesToStandardError) {
    zr_reg_key_t* key = nullptr;
    testing::internal::CaptureStderr();
    // With the flag at 0 the failure is silent and the return code is the only sign of it.
    EXPECT_EQ(zr_reg_open_key("SOFTWARE/Pelvorin/Zorvan/NONE", &key, 0), ZR_REG_NOT_FOUND);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // The flag adds the report but leaves the return code unchanged. Reading the first capture
    // ended it, hence the second one.
    EXPECT_EQ(zr_reg_open_key("SOFTWARE/Pelvorin/Zorvan/NONE", &key, 1), ZR_REG_NOT_FOUND);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text,
              std::string("RegOpenKeyEx failed: rc = 2, errmsg = ") + zr_registry_strerror(2) +
                  "\n"
                  "env_registry_init failed: can't open the registry key "
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE/Pelvorin/Zorvan/NONE]. Check the registry key. \n"
                  "Previously Zorvan server or client was not installed successfully.\n");
}

// ---- Registry environment (child processes) ---------------------------------

constexpr const char* kOrclKey = "SOFTWARE/Pelvorin/Zorvan/ORCL";
// The last part of the path is the instance name, taken from ZR_SID for the server and from CM_SID
// for the cluster manager.
constexpr const char* kCmKey = "SOFTWARE/Pelvorin/Zorvan/CM1";

class RegistryEnvDeathTest : public testing::Test {
  protected:
    // The child starts the test binary afresh, so no settings are read yet when its checks begin.
    // A setting read earlier in the same process would otherwise stay for good.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void server_settings_found_() {
    // The backend and its values must be in place before the first initialisation or getter,
    // because a successful read is not repeated.
    zr_registry_install_memory();
    zr_registry_memory_set(kOrclKey, "ZR_HOME", "/opt/zorvan");
    // The content is meaningless on purpose: a debug switch is on when its value exists.
    zr_registry_memory_set(kOrclKey, "DEBUG_SVR", "anything");
    setenv("ZR_SID", "ORCL", 1);

    // A null name means the instance is taken from ZR_SID.
    EXPECT_EQ(env_registry_init(nullptr), 0);
    // The gateway shares the server's settings; it has no key of its own here.
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_GATEWAY), "/opt/zorvan");
    EXPECT_STREQ(zr_get_sid(ZR_PRODUCT_SERVER), "ORCL");
    EXPECT_STREQ(zr_get_env_instance_name(), "Zorvan_ORCL");
    EXPECT_EQ(zr_get_debug_svr(), 1);
    EXPECT_EQ(zr_get_debug_lsnr(), 0);  // no such value
    EXPECT_EQ(zr_get_debug_cm(), 0);

    // Read once: later changes of the registry are not seen.
    zr_registry_memory_set(kOrclKey, "ZR_HOME", "/elsewhere");
    // Succeeds again, yet the home checked next is still the one from the first read.
    EXPECT_EQ(env_registry_init(nullptr), 0);
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "/opt/zorvan");
}

TEST_F(RegistryEnvDeathTest, ServerSettingsAreReadFromTheInstanceKeyOnce) {
    EXPECT_EXIT(zr_test::run_child_checks(server_settings_found_), testing::ExitedWithCode(0), "");
}

void unread_settings_() {
    unsetenv("ZR_SID");
    unsetenv("CM_SID");
    // With no name given and none in the environment there is no key to look for, which has its
    // own code, distinct from a missing key.
    EXPECT_EQ(env_registry_init(nullptr), ZR_ENV_NO_INSTANCE);
    EXPECT_EQ(env_registry_init_cm(nullptr), ZR_ENV_NO_INSTANCE);
    // Unread settings come back as empty strings, not null, so a caller must test for emptiness to
    // notice that nothing was read.
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "");
    EXPECT_STREQ(zr_get_sid(ZR_PRODUCT_SERVER), "");
    EXPECT_STREQ(zr_get_env_instance_name(), "");

    // No registry backend: the key is missing, and nothing is marked read...
    EXPECT_EQ(env_registry_init("ORCL"), ZR_REG_NOT_FOUND);
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "");
    EXPECT_STREQ(zr_get_sid(ZR_PRODUCT_SERVER), "");
    EXPECT_STREQ(zr_get_env_instance_name(), "");

    // ...nor when the home value does not fit its 256 bytes.
    zr_registry_install_memory();
    // ZR_HOME_SIZE characters are one too many, because the terminator needs a place in the buffer
    // as well.
    zr_registry_memory_set(kOrclKey, "ZR_HOME", std::string(ZR_HOME_SIZE, 'h').c_str());
    EXPECT_EQ(env_registry_init("ORCL"), ZR_REG_MORE_DATA);
    EXPECT_STREQ(zr_get_env_instance_name(), "");

    // So a later initialisation still reads the settings.
    zr_registry_memory_set(kOrclKey, "ZR_HOME", "/opt/zorvan");
    // The same instance that failed twice now succeeds, which it could not do if a failed attempt
    // had been recorded as a read.
    EXPECT_EQ(env_registry_init("ORCL"), 0);
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "/opt/zorvan");
}

TEST_F(RegistryEnvDeathTest, MissingInstanceKeyOrOversizedHomeLeavesEverythingUnread) {
    EXPECT_EXIT(zr_test::run_child_checks(unread_settings_), testing::ExitedWithCode(0), "");
}

void kinds_independent_() {
    zr_registry_install_memory();
    zr_registry_memory_set(kOrclKey, "ZR_HOME", "/opt/zorvan");
    zr_registry_memory_set(kOrclKey, "DEBUG_LSNR", "1");
    zr_registry_memory_set(kCmKey, "CM_HOME", "/opt/cm");
    // 200 characters show that a large value still switches debugging on: its presence counts, not
    // its size or content.
    zr_registry_memory_set(kCmKey, "DEBUG_ZRCM", std::string(200, 'x').c_str());  // exists, big
    setenv("ZR_SID", "ORCL", 1);
    setenv("CM_SID", "CM1", 1);

    // No initialisation is called first, so the getter itself has to read the settings for its
    // product.
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "/opt/zorvan");
    // The server's initialisation does not mark the cluster manager read.
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_CLUSTER_MANAGER), "/opt/cm");
    EXPECT_STREQ(zr_get_sid(ZR_PRODUCT_CLUSTER_MANAGER), "CM1");
    // Asked again after the cluster manager was read, to show that the second read did not
    // overwrite the server's home.
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "/opt/zorvan");
    // The server key has DEBUG_LSNR but no DEBUG_SVR, so each switch must look for its own name.
    EXPECT_EQ(zr_get_debug_svr(), 0);
    EXPECT_EQ(zr_get_debug_lsnr(), 1);
    EXPECT_EQ(zr_get_debug_cm(), 1);
    EXPECT_STREQ(zr_get_env_instance_name(), "Zorvan_ORCL");  // the first product read
}

TEST_F(RegistryEnvDeathTest, ServerAndClusterManagerAreReadIndependently) {
    EXPECT_EXIT(zr_test::run_child_checks(kinds_independent_), testing::ExitedWithCode(0), "");
}

// A name of ZR_SID_SIZE characters or more is refused whole: no key is read,
// not even one of a cut name that exists, and nothing is marked read. The
// longest name that fits reads its own key.
void long_instance_name_() {
    // ZR_SID_SIZE includes the terminator, so the longest usable name is one character shorter.
    const std::string longest(ZR_SID_SIZE - 1, 'N');
    zr_registry_install_memory();
    // Each overlong name gets a real key, so a refusal cannot be mistaken for a missing key, and a
    // wrongly read one would show as /too-long.
    for (size_t length : {size_t{ZR_SID_SIZE}, size_t{100}, size_t{300}}) {
        const std::string name(length, 'N');
        zr_registry_memory_set(("SOFTWARE/Pelvorin/Zorvan/" + name).c_str(), "ZR_HOME", "/too-long");
    }
    // This is also the key that an overlong name would reach if it were cut to fit, so cutting
    // would succeed with /longest where a refusal is expected.
    zr_registry_memory_set(("SOFTWARE/Pelvorin/Zorvan/" + longest).c_str(), "ZR_HOME", "/longest");

    for (size_t length : {size_t{ZR_SID_SIZE}, size_t{100}, size_t{300}}) {
        EXPECT_EQ(env_registry_init(std::string(length, 'N').c_str()), ZR_ENV_BAD_INSTANCE) << length;
        EXPECT_STREQ(zr_get_env_instance_name(), "") << length;
    }
    // The same limit applies to a name from the environment. The getters have no error code to
    // return, so the refusal shows as empty strings.
    setenv("ZR_SID", std::string(ZR_SID_SIZE, 'N').c_str(), 1);
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "");
    EXPECT_STREQ(zr_get_sid(ZR_PRODUCT_SERVER), "");

    // ZR_SID still holds the overlong name, so this also shows that a name passed in takes
    // precedence. Success here proves the refusals before it recorded nothing.
    EXPECT_EQ(env_registry_init(longest.c_str()), 0);
    EXPECT_STREQ(zr_get_home(ZR_PRODUCT_SERVER), "/longest");
    // The instance name comes back whole, whereas the id checked next puts Zorvan_ in front of it
    // and may lose its end.
    EXPECT_EQ(std::string(zr_get_sid(ZR_PRODUCT_SERVER)), longest);
    // The instance id keeps what its own buffer holds.
    EXPECT_EQ(std::string(zr_get_env_instance_name()),
              ("Zorvan_" + longest).substr(0, ZR_INSTANCE_ID_SIZE - 1));
}

TEST_F(RegistryEnvDeathTest, InstanceNameTooLongForItsBufferIsRefusedAndReadsNoKey) {
    EXPECT_EXIT(zr_test::run_child_checks(long_instance_name_), testing::ExitedWithCode(0), "");
}

}  // namespace
