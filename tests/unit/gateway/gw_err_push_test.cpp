// Pushing errors without unwinding: codes the catalogue holds take their row,
// codes from outside the program that it does not hold are recorded with
// their own number instead of ending the process.
#include "gateway/session/gw_err.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "session_stack.h"

namespace {

// A stack of its own for each case; records go back to the system allocator.
using PushedStack = zr_test::ScopedSessionStack;

TEST(GwErrPushCode, EveryKindOfCodeIsRecordedWithItsNumberTextAndSqlstateAlsoWithoutAText) {
    const struct {
        int32_t code;
        const char* msg;
        const char* sqlstate;
    } cases[] = {
        {ERROR_IO, " Unknown I/O error.   ", ""},
        {ERROR_GW_INVALID_PROTOCOL, " Invalid protocol.   ", "ERRGW"},
        // A text that wants arguments the pusher does not have: the row's name.
        {ERROR_GW_TARGET_DB_ERROR, "ERROR_GW_TARGET_DB_ERROR", "ERRGW"},
        {-20500, "ERROR_PSM_USER_RAISE_APPLICATION", "ERRPS"},
        {-1, " Unknown error -1.   ", ""},
        {-123456, " Unknown error -123456.   ", ""},
        {INT32_MIN, " Unknown error -2147483648.   ", ""},  // the end row is no error
    };
    // A push without a text records what a push of the bare code does.
    const auto by_code = [](zr_err_stack_t* s, int32_t code) {
        return gw_err_push_code(s, "/build/src/gateway/gw_session.cpp", 79, "loop", code);
    };
    const auto without_text = [](zr_err_stack_t* s, int32_t code) {
        return gw_err_push(s, "/build/src/gateway/gw_session.cpp", 79, "loop", code, nullptr);
    };
    for (const auto& c : cases) {
        for (const auto push : {+by_code, +without_text}) {
            SCOPED_TRACE(c.code);
            PushedStack fx;
            EXPECT_EQ(push(fx.get(), c.code), c.code);
            ASSERT_EQ(zr_err_stack_count(fx.get()), 1u);
            EXPECT_EQ(zr_err_stack_top(fx.get())->code, c.code);
            EXPECT_STREQ(zr_err_stack_top(fx.get())->msg, c.msg);
            EXPECT_STREQ(zr_err_stack_top(fx.get())->sqlstate, c.sqlstate);
            EXPECT_STREQ(zr_err_stack_top(fx.get())->file, "gw_session.cpp");
        }
    }
}

TEST(GwErrPush, UnknownCodeKeepsTheCallersTextAndNumber) {
    PushedStack fx;
    EXPECT_EQ(gw_err_push(fx.get(), __FILE__, __LINE__, "OCIStmtExecute", -424242, "ORA-99999: odd"),
              -424242);
    EXPECT_EQ(zr_err_stack_top(fx.get())->code, -424242);
    EXPECT_EQ(zr_err_stack_top(fx.get())->is_usrerr, 1);
    EXPECT_STREQ(zr_err_stack_top(fx.get())->msg, "ORA-99999: odd");
    EXPECT_STREQ(zr_err_stack_top(fx.get())->sqlstate, "");
    EXPECT_EQ(zr_err_stack_top_code(fx.get()), -424242);
}

TEST(GwErrPush, CodeZeroClearsTheStack) {
    PushedStack fx;
    gw_err_push_code(fx.get(), __FILE__, __LINE__, "f", -20500);
    gw_err_push_code(fx.get(), __FILE__, __LINE__, "f", -777);
    ASSERT_EQ(zr_err_stack_count(fx.get()), 2u);
    EXPECT_EQ(gw_err_push(fx.get(), __FILE__, __LINE__, "f", 0, ""), 0);
    EXPECT_EQ(zr_err_stack_count(fx.get()), 0u);
}

}  // namespace
