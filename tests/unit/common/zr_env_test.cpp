// The environment snapshot and zr_getenv_alt. The snapshot is taken once per
// process on the first lookup, so every case runs in a fresh child process
// that sets its environment before that first lookup.
#include "common/sys/zr_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "child_checks.h"

namespace {

// The "threadsafe" style starts the test program anew for each child. A plain fork would inherit a
// snapshot if the parent had already taken one, and the variables set in the child would not be
// seen.
class EnvDeathTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// All variables are set or removed before the loop, because the first lookup in it fixes the
// snapshot for the rest of the process.
void fallback_lookups_() {
    setenv("ZRT_OPTS", "a=b", 1);
    setenv("ZRT_EMPTY", "", 1);
    setenv("KQGW_HOME", "/kq", 1);
    unsetenv("ZRGW_HOME");
    setenv("ZRT_FIRST", "first", 1);
    setenv("ZRT_SECOND", "second", 1);
    unsetenv("ZRT_UNSET");
    unsetenv("ZRT_UNSET2");

    struct Case {
        const char* name;
        const char* alt;
        const char* dflt;
        const char* want;  // nullptr: none
    };
    const Case cases[] = {
        {"ZRT_OPTS", nullptr, nullptr, "a=b"},  // split at the first "="
        {"ZRT_EMPTY", "ZRT_SECOND", "dflt", ""},  // an empty value is a value
        {"ZRGW_HOME", "KQGW_HOME", nullptr, "/kq"},
        {"ZRT_UNSET", "ZRT_UNSET2", nullptr, nullptr},
        {"ZRT_UNSET", "ZRT_UNSET2", "dflt", "dflt"},
        {"ZRT_UNSET", nullptr, "dflt", "dflt"},
        {"ZRT_FIRST", "ZRT_SECOND", "dflt", "first"},
        {"zrt_first", nullptr, "dflt", "dflt"},  // names are case-sensitive
        {"ZRT_FIRS", nullptr, nullptr, nullptr},  // whole names only
        {nullptr, "ZRT_SECOND", nullptr, "second"},
    };
    for (const Case& c : cases) {
        const char* got = zr_getenv_alt(c.name, c.alt, c.dflt);
        // A null name cannot be turned into a std::string, so the label uses "(null)" in its
        // place.
        const std::string label = std::string(c.name != nullptr ? c.name : "(null)") + "/" +
                                  (c.alt != nullptr ? c.alt : "(null)");
        if (c.want == nullptr) {
            EXPECT_EQ(got, nullptr) << label;
        } else {
            EXPECT_STREQ(got, c.want) << label;
        }
    }
}

TEST_F(EnvDeathTest, LookupFallsBackToTheSecondNameThenTheDefault) {
    // The empty pattern accepts any text on standard error; only the exit status decides.
    EXPECT_EXIT(zr_test::run_child_checks(fallback_lookups_), testing::ExitedWithCode(0), "");
}

void late_changes_() {
    setenv("ZRT_KEPT", "before", 1);
    unsetenv("ZRT_LATE");
    // This lookup takes the snapshot, with ZRT_KEPT as "before" and ZRT_LATE absent. The later
    // changes reach the process environment but not the lookups.
    const char* first = zr_getenv_alt("ZRT_KEPT", nullptr, nullptr);
    setenv("ZRT_KEPT", "after", 1);
    setenv("ZRT_LATE", "late", 1);
    EXPECT_STREQ(zr_getenv_alt("ZRT_KEPT", nullptr, nullptr), "before");
    // Repeated lookups return the same pointer, not a new copy each time.
    EXPECT_EQ(zr_getenv_alt("ZRT_KEPT", nullptr, nullptr), first);
    EXPECT_EQ(zr_getenv_alt("ZRT_LATE", nullptr, nullptr), nullptr);
    unsetenv("ZRT_KEPT");
    EXPECT_STREQ(first, "before");  // the snapshot owns its copies
}

TEST_F(EnvDeathTest, ChangesAfterTheFirstLookupAreNotSeen) {
    EXPECT_EXIT(zr_test::run_child_checks(late_changes_), testing::ExitedWithCode(0), "");
}

// The snapshot of an environment that setenv cannot make: entries without
// "=", with leading "=" and with a repeated name.
void crafted_environment_() {
    // A leading "=" is skipped before the split, so "=LEAD=x=y" gives the name LEAD and the value
    // "x=y". "NOEQ" has no value and makes no entry, while "EMPTY=" makes one with an empty value.
    // The final null ends the array.
    char* crafted[] = {const_cast<char*>("=LEAD=x=y"), const_cast<char*>("DUP=first"),
                       const_cast<char*>("DUP=second"), const_cast<char*>("NOEQ"),
                       const_cast<char*>("EMPTY="), nullptr};
    environ = crafted;
    EXPECT_EQ(zr_env_snapshot(), 0);
    environ = nullptr;  // the snapshot is a copy: nothing reads environ again
    EXPECT_EQ(zr_env_snapshot(), 0);
    EXPECT_STREQ(zr_env_lookup("LEAD"), "x=y");
    EXPECT_STREQ(zr_env_lookup("DUP"), "first");
    EXPECT_EQ(zr_env_lookup("NOEQ"), nullptr);
    EXPECT_STREQ(zr_env_lookup("EMPTY"), "");
    EXPECT_EQ(zr_env_lookup("MISSING"), nullptr);
    EXPECT_EQ(zr_env_lookup(nullptr), nullptr);
    // An entry without "=" counts as unset, so the lookup moves on to the second name.
    EXPECT_STREQ(zr_getenv_alt("NOEQ", "DUP", nullptr), "first");
}

TEST_F(EnvDeathTest, SnapshotSplitsEachEntryAtItsFirstEqualsAndKeepsTheFirstOfEqualNames) {
    EXPECT_EXIT(zr_test::run_child_checks(crafted_environment_), testing::ExitedWithCode(0), "");
}

void racing_first_lookups_() {
    // Set before any thread starts, since changing the environment while other threads read it is
    // not thread-safe.
    setenv("ZRT_RACE", "value", 1);
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const char*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // The latch holds every thread until all 8 have arrived, so that their first lookups
            // overlap as much as possible.
            start.arrive_and_wait();
            // Each thread writes its own element, and the vector is read only after the joins, so
            // no lock is needed.
            seen[i] = zr_getenv_alt("ZRT_RACE", nullptr, nullptr);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const char* value : seen) {
        EXPECT_STREQ(value, "value");
        EXPECT_EQ(value, seen[0]);  // the same copy: built once
    }
}

TEST_F(EnvDeathTest, ThreadsRacingToTheFirstLookupShareOneSnapshot) {
    EXPECT_EXIT(zr_test::run_child_checks(racing_first_lookups_), testing::ExitedWithCode(0), "");
}

TEST(MutexLockLazy, ThreadsRacingToCreateAgreeOnOneMutex) {
    constexpr int kThreads = 8;
    // The race exists only while the handle is null, so each round starts with a new null handle.
    for (int round = 0; round < 20; ++round) {
        zr_mutex_t* handle = nullptr;
        std::latch start(kThreads);
        std::vector<zr_mutex_t*> locked(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // The call creates the mutex if the handle is still null and locks it. If two
                // threads create one at once, both must end up with the same mutex.
                ASSERT_EQ(zr_mutex_lock_lazy(&handle), 0);
                // The handle is read while the lock is held, and the check below compares what
                // each thread saw with the final value.
                locked[i] = handle;
                zr_mutex_unlock(handle);
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (zr_mutex_t* m : locked)
            EXPECT_EQ(m, handle);
        zr_mutex_destroy(handle);
    }
}

}  // namespace
