// The registry stand-in: no backend by default, the in-memory backend that
// tests install, and the query's size contract.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* kKey = "SOFTWARE/Pelvorin/Zorvan/ORCL";

// The installed backend outlives a test, so each test ends by removing it; otherwise the test
// without a backend would depend on the order of the run.
class Registry : public testing::Test {
  protected:
    void TearDown() override { zr_registry_uninstall(); }
};

TEST_F(Registry, WithoutBackendEveryKeyIsMissingAndNothingCanBeSet) {
    zr_reg_key_t* key = nullptr;
    EXPECT_EQ(zr_registry_open_key(kKey, &key), ZR_REG_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(zr_registry_memory_set(kKey, "ZR_HOME", "/h"), ZR_REG_NOT_FOUND);
}

TEST_F(Registry, QueryCopiesTheValueWhenItFitsAndReportsTheNeededSizeOtherwise) {
    zr_registry_install_memory();
    ASSERT_EQ(zr_registry_memory_set(kKey, "ZR_HOME", "/opt/zr"), ZR_REG_OK);
    zr_reg_key_t* key = nullptr;
    ASSERT_EQ(zr_registry_open_key(kKey, &key), ZR_REG_OK);

    struct Case {
        uint32_t size;
        int32_t want_rc;
    };
    // The value is 7 characters and a terminator. Size 8 fits exactly; size 7 lacks room for the
    // terminator alone and is refused rather than cut.
    const Case cases[] = {{8, ZR_REG_OK}, {64, ZR_REG_OK}, {7, ZR_REG_MORE_DATA}, {0, ZR_REG_MORE_DATA}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        // The size goes in as the room available and comes out as the room needed, so each call
        // gets a fresh copy.
        uint32_t size = c.size;
        EXPECT_EQ(zr_registry_query_value(key, "ZR_HOME", buffer, &size), c.want_rc) << c.size;
        EXPECT_EQ(size, 8u) << c.size;  // "/opt/zr" and its terminator
        if (c.want_rc == ZR_REG_OK) {
            EXPECT_STREQ(buffer, "/opt/zr");
        } else {
            EXPECT_EQ(buffer[0], '#') << "buffer written although the value did not fit";
        }
    }

    uint32_t size = 64;
    char buffer[64];
    // Value names are matched by case: the buffer is large enough, so only the name can be the
    // cause.
    EXPECT_EQ(zr_registry_query_value(key, "zr_home", buffer, &size), ZR_REG_NOT_FOUND);
    EXPECT_EQ(zr_registry_query_value(key, "DEBUG_SVR", buffer, &size), ZR_REG_NOT_FOUND);
    zr_registry_close_key(key);

    // Setting a value creates no parent keys: a prefix of a stored path is not a key.
    EXPECT_EQ(zr_registry_open_key("SOFTWARE/Pelvorin/Zorvan", &key), ZR_REG_NOT_FOUND);
}

TEST_F(Registry, OpenHandleFindsNothingOnceTheBackendIsReplacedOrRemoved) {
    zr_registry_install_memory();
    zr_registry_memory_set(kKey, "ZR_HOME", "/opt/zr");
    zr_reg_key_t* key = nullptr;
    ASSERT_EQ(zr_registry_open_key(kKey, &key), ZR_REG_OK);
    char buffer[16];
    uint32_t size = sizeof buffer;

    // The handle was opened on the earlier store. It must neither reach that store's value nor
    // fail harder than "not found", and its holder still closes it.
    zr_registry_install_memory();  // a fresh, empty store
    EXPECT_EQ(zr_registry_query_value(key, "ZR_HOME", buffer, &size), ZR_REG_NOT_FOUND);
    zr_registry_uninstall();
    EXPECT_EQ(zr_registry_query_value(key, "ZR_HOME", buffer, &size), ZR_REG_NOT_FOUND);
    zr_registry_close_key(key);
}

}  // namespace
