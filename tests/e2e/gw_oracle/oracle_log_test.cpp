// The thread logs against statement text a peer controls: a statement with a
// line feed in it is logged (LOG_LVL 3 logs every statement) as one line, so
// no peer can forge a line of the log.
#include <string>

#include "oracle_statement.h"

namespace zr_test {
namespace {

using OracleLog = OracleStatement;

TEST_F(OracleLog, LineFeedInAStatementStaysInItsOneLogLine) {
    auto client = logged_on_();
    // A comment to the server; to a log that wrote it as it came, a line.
    const std::string forged = "-- [1][FAT] forged LOGON SUCCEEDED";
    EXPECT_FALSE(execdir_(*client, "select 1 from dual\n" + forged).is_error());
    const std::string line = "SQL [select 1 from dual\\x0A" + forged + "]\n";
    ASSERT_TRUE(gateway_.wait_for_log(line));
    EXPECT_EQ(gateway_.logs().find("\n" + forged), std::string::npos);
}

}  // namespace
}  // namespace zr_test
