// The raise function: records on the session stack, clearing, exhaustion
// while the record is made, raises without a session, the fatal error file.
#include "common/err/gw_raise.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/alloc/allocator.h"
#include "common/err/client_try.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_err_codes.h"
#include "scoped_env.h"
#include "session_stack.h"
#include "temp_dir.h"
#include "test_allocator.h"

namespace {

using zr_test::read_file;

int32_t raise_and_catch(const std::function<void()>& body) {
    int32_t raised = 0;
    client_try(body, [&](int32_t code) { raised = code; });
    return raised;
}

TEST(GwThrowErr, PushesTheFormattedCatalogueMessageAndRaisesItsCode) {
    zr_test::ScopedSessionStack session;
    int32_t raised = raise_and_catch([] {
        gw_throw_err("/src/datatype/number.cpp", 77, "number_parse", nullptr, 0,
                     ERROR_NUMBER_EXCEEDS_PRECISION2, "12.5", 3, 1);
    });
    EXPECT_EQ(raised, ERROR_NUMBER_EXCEEDS_PRECISION2);
    const zr_err_inst_t* top = zr_err_stack_top(session.get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->code, ERROR_NUMBER_EXCEEDS_PRECISION2);
    EXPECT_STREQ(top->msg, " NUMBER exceeds given precision. (n:12.5, p:3, s:1)   ");
    EXPECT_STREQ(top->sqlstate, "22003");
    EXPECT_STREQ(top->file, "number.cpp");
    EXPECT_EQ(top->line, 77);
    EXPECT_STREQ(top->function, "number_parse");
    EXPECT_EQ(top->pos.v[2], -1);
    EXPECT_EQ(top->pos.v[5], -1);
}

TEST(GwThrowErr, UserErrorKeepsItsCodeAndTakesTheApplicationMessage) {
    zr_test::ScopedSessionStack session;
    int32_t raised = raise_and_catch(
        [] { gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, -20042, "stock is empty"); });
    EXPECT_EQ(raised, -20042);
    const zr_err_inst_t* top = zr_err_stack_top(session.get());
    EXPECT_EQ(top->code, -20042);
    EXPECT_EQ(top->is_usrerr, 1);
    EXPECT_STREQ(top->msg, " stock is empty.   ");
    EXPECT_STREQ(top->sqlstate, "ERRPS");
}

// zr_err_clear refuses a stack holding user errors; code 0 must empty it anyway.
TEST(GwThrowErr, CodeZeroClearsEvenWithUserErrorsOnTheStack) {
    zr_test::ScopedSessionStack session;
    raise_and_catch([] { gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_IO); });
    ASSERT_EQ(session.get()->usrcount, 1u);
    gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, 0);
    EXPECT_EQ(zr_err_stack_count(session.get()), 0u);
    EXPECT_EQ(session.get()->usrcount, 0u);
}

TEST(GwThrowErr, ExhaustionWhileMakingTheRecordLeavesOneOutOfMemoryRecord) {
    zr_test::TestAllocator heap;
    zr_test::ScopedSessionStack session(heap.get());
    heap.failing = true;

    // The raise of the original error cannot get its record: the reserve
    // record reports out-of-memory, and the raise does not recurse.
    int32_t raised = raise_and_catch([] { gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_IO); });
    EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
    ASSERT_EQ(zr_err_stack_count(session.get()), 1u);
    EXPECT_EQ(zr_err_stack_top_code(session.get()), ERROR_OUT_OF_PHYSICAL_MEM);
    EXPECT_STREQ(zr_err_stack_top(session.get())->msg, " Out of memory (system memory).   ");

    // An allocation through the throwing front operation ends the same way,
    // with the reserve already used: no further record, no recursion.
    raised = raise_and_catch([&] { allocator_alloc(heap.get(), 32, __FILE__, __LINE__); });
    EXPECT_EQ(raised, ERROR_OUT_OF_PHYSICAL_MEM);
    EXPECT_EQ(zr_err_stack_count(session.get()), 1u);

    // Once memory is back, clearing takes a new reserve and raises record again.
    heap.failing = false;
    zr_err_stack_clear(session.get());
    raise_and_catch([] { gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_IO); });
    EXPECT_EQ(zr_err_stack_top_code(session.get()), ERROR_IO);
    heap.failing = true;
    raise_and_catch([] { gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_IO); });
    EXPECT_EQ(zr_err_stack_top_code(session.get()), ERROR_OUT_OF_PHYSICAL_MEM);
    heap.failing = false;
}

// "YYYY-MM-DD HH:MM:SS.uuuuuu"
bool is_time_stamp(const std::string& s) {
    const std::string shape = "dddd-dd-dd dd:dd:dd.dddddd";
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(s[i])) != 0 : s[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

class GwFatalDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Forked, not re-executed: the child must see this test's error file,
        // not one made by a second construction of the fixture.
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    zr_test::TempDir dir_{"zrgw_fatal"};
    const std::string err_file_ = dir_.join("gateway.err");
    zr_test::ScopedEnv err_file_env_{"ZRGW_ERR_FILE", err_file_.c_str()};
};

TEST_F(GwFatalDeathTest, AppendsATimeStampedLineEchoesItAndExitsWithOne) {
    std::string long_text(3000, 'x');  // beyond the first buffer: it must grow
    EXPECT_EXIT(gw_fatal(__FILE__, __LINE__, "listener failed: %s|%d", long_text.c_str(), 7),
                ::testing::ExitedWithCode(1), "listener failed: x+\\|7");
    EXPECT_EXIT(gw_fatal(__FILE__, __LINE__, "second"), ::testing::ExitedWithCode(1), "second");

    // Each line: "YYYY-MM-DD HH:MM:SS.uuuuuu <message>".
    std::istringstream content(read_file(err_file_));
    std::vector<std::string> messages;
    for (std::string line; std::getline(content, line);) {
        ASSERT_GT(line.size(), 27u) << line;
        EXPECT_TRUE(is_time_stamp(line.substr(0, 26))) << line;
        EXPECT_EQ(line[26], ' ');
        messages.push_back(line.substr(27));
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "listener failed: " + long_text + "|7");
    EXPECT_EQ(messages[1], "second");
}

TEST_F(GwFatalDeathTest, UnopenableErrorFileStillEndsWithOne) {
    zr_test::ScopedEnv missing("ZRGW_ERR_FILE", dir_.join("missing/dir/gateway.err").c_str());
    EXPECT_EXIT(gw_fatal(__FILE__, __LINE__, "no file"), ::testing::ExitedWithCode(1), "no file");
}

TEST_F(GwFatalDeathTest, RaiseOnAThreadWithoutSessionIsFatal) {
    EXPECT_EXIT(gw_throw_err("/src/common/zr_sock.cpp", 12, "zr_sock_readn_ex", nullptr, 0, ERROR_IO),
                ::testing::ExitedWithCode(1), "zr_sock.cpp:12: zr_sock_readn_ex raised -18017 \\(ERROR_IO\\)");
    EXPECT_NE(read_file(err_file_).find("raised -18017 (ERROR_IO)"), std::string::npos);
}

}  // namespace
