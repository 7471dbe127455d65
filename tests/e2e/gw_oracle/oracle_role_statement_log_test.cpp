// A role statement's password never reaches the thread logs: at LOG_LVL 5,
// which logs every statement and its steps, ALTER ROLE ... PASSWORD (the
// session's own role, set to the password it has) is logged with the
// literal masked, in every line that carries the statement.
#include <string>

#include "oracle_statement.h"

namespace zr_test {
namespace {

class OracleRoleStatementLog : public OracleStatement {
protected:
    OracleRoleStatementLog() : OracleStatement("LOG_LVL=5\n") {}
};

TEST_F(OracleRoleStatementLog, PasswordLiteralIsMaskedInEveryLine) {
    auto client = logged_on_();
    const std::string sql = "alter role " + cluster_.user + " password '" + cluster_.password + "'";
    EXPECT_FALSE(execdir_(*client, sql).is_error());
    const std::string masked = "alter role " + cluster_.user + " password '***'";
    ASSERT_TRUE(gateway_.wait_for_log(masked));
    EXPECT_EQ(gateway_.logs().find(cluster_.password), std::string::npos);
}

}  // namespace
}  // namespace zr_test
