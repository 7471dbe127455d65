// Transactions through the gateway, checked through libpq: a global branch
// prepared, committed and rolled back by the coordinator's requests; a
// branch that changed nothing; gtrids the branch cannot take; the local-
// transaction mode; COMMIT; and what a session's end leaves: nothing of an
// open transaction, all of a prepared branch (also when the gateway is
// killed).
#include <signal.h>

#include <memory>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_trans.h"

namespace zr_test {
namespace {

class OracleTransactions : public OracleBranches {};

// The prepared branch is in pg_prepared_xacts under the gateway's XID and
// its row is invisible to others until 2PC_COMMIT.
TEST_F(OracleTransactions, PreparedBranchIsListedAndItsRowAppearsAtCommit) {
    auto client = with_table_();
    prepare_branch_(*client, 1);
    const std::string gid = gid_(gtrid_(), thread_);
    EXPECT_EQ(prepared_(check_, gid), "1") << gid;
    EXPECT_EQ(rows_(), "0");

    commit_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(prepared_(check_, gid), "0");
    EXPECT_EQ(rows_(), "1");
    // The session goes on with a local transaction of its own.
    insert_(*client, 2);
    commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(rows_(), "2");
}

TEST_F(OracleTransactions, RollbackOfAPreparedBranchRemovesItAndItsRow) {
    auto client = with_table_();
    prepare_branch_(*client, 1);
    rollback_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(prepared_(check_, gid_(gtrid_(), thread_)), "0");
    EXPECT_EQ(rows_(), "0");
}

// Nothing to commit: the read-only answer, and no branch left behind.
TEST_F(OracleTransactions, BranchThatChangedNothingAnswersReadOnly) {
    auto client = logged_on_with_(0, &thread_);
    begin_(*client, gtrid_()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(prepare_2pc_(*client).as<zrmsg_2pc_rdonly_reply_t>(ZRMSG_2PC_RDONLY_REPLY).f0, 0);
    EXPECT_EQ(check_.value("select count(*) from pg_prepared_xacts where gid like '" + gid_prefix_(gtrid_()) + "%'"),
              "0");
    // The next global transaction of the session starts afresh.
    begin_(*client, gtrid_()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    rollback_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

// A gtrid must hold 1 to 64 bytes; the session goes on after a refusal.
TEST_F(OracleTransactions, GtridEmptyOrOver64BytesIsRefused) {
    auto client = logged_on_with_(0, &thread_);
    for (const std::string& gtrid : {std::string(65, 'x'), std::string()}) {
        const Reply refused = begin_(*client, gtrid);
        ASSERT_TRUE(refused.is_error()) << gtrid.size();
        EXPECT_EQ(error_code(refused), ERROR_GW_INVALID_PROTOCOL) << gtrid.size();
    }
    const std::string longest = gtrid_() + std::string(64 - gtrid_().size(), 'y');
    begin_(*client, longest).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    prepare_2pc_(*client).as<zrmsg_2pc_rdonly_reply_t>(ZRMSG_2PC_RDONLY_REPLY);
}

// Local-transaction mode: BEGIN_GTX and 2PC_PREPARE answer OK and open no
// branch; 2PC_COMMIT commits the session's transaction.
TEST_F(OracleTransactions, LocalModeOpensNoBranchAndCommitsLocally) {
    auto client = with_table_(kLocalTransactions);
    prepare_branch_(*client, 1);
    EXPECT_EQ(check_.value("select count(*) from pg_prepared_xacts where gid like '" + gid_prefix_(gtrid_()) + "%'"),
              "0");
    EXPECT_EQ(rows_(), "0");
    commit_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(rows_(), "1");
    // 2PC_ROLLBACK rolls back in this mode too.
    insert_(*client, 2);
    rollback_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(rows_(), "1");
}

TEST_F(OracleTransactions, CommitMakesTheRowVisible) {
    auto client = with_table_();
    insert_(*client, 1);
    EXPECT_EQ(rows_(), "0");
    commit_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(rows_(), "1");
}

TEST_F(OracleTransactions, UncommittedRowIsGoneAfterTheClientCloses) {
    auto client = with_table_();
    insert_(*client, 1);
    client->close();
    ASSERT_TRUE(wait_for_sessions_(check_, 0));
    EXPECT_EQ(rows_(), "0");
}

// A prepared branch waits for its coordinator: the end of its session does
// not roll it back, nor does the end of the gateway; the branch is then
// resolved by its name, as an operator would.
TEST_F(OracleTransactions, PreparedBranchOutlivesItsSessionAndAKilledGateway) {
    auto closed = with_table_();
    prepare_branch_(*closed, 1);
    const std::string closed_gid = gid_(gtrid_(), thread_);
    closed->close();

    int32_t killed_thread = 0;
    auto killed = logged_on_with_(0, &killed_thread);
    prepare_branch_(*killed, 2);
    const std::string killed_gid = gid_(gtrid_(), killed_thread);
    ASSERT_NE(closed_gid, killed_gid);
    ASSERT_TRUE(wait_for_sessions_(check_, 1)) << "the closed session did not end";
    EXPECT_EQ(gateway_.stop(SIGKILL).status, 128 + SIGKILL);

    EXPECT_EQ(prepared_(check_, closed_gid), "1");
    EXPECT_EQ(prepared_(check_, killed_gid), "1");
    EXPECT_EQ(rows_(), "0");
    check_.exec("commit prepared '" + closed_gid + "'");
    check_.exec("rollback prepared '" + killed_gid + "'");
    EXPECT_EQ(check_.value("select string_agg(a::text, ',') from " + tx_table_()), "1");
}

// One global transaction served again on the same thread number gives its
// second branch the XID of the first: the second cannot be prepared, and
// the end of its session leaves the first, prepared branch alone.
TEST_F(OracleTransactions, BranchUnderAnXidInUseLeavesThePreparedOneAlone) {
    auto first = with_table_();
    prepare_branch_(*first, 1);
    const std::string gid = gid_(gtrid_(), thread_);
    first->close();
    ASSERT_TRUE(wait_for_sessions_(check_, 0));

    // Sessions stay open until one is served on the first one's thread.
    std::vector<std::unique_ptr<DblinkClient>> others;
    int32_t thread = 0;
    for (int i = 0; i < 8 && thread != thread_; ++i) others.push_back(logged_on_with_(0, &thread));
    ASSERT_EQ(thread, thread_);
    DblinkClient& second = *others.back();
    begin_(second, gtrid_()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    insert_(second, 2);
    EXPECT_EQ(error_code(prepare_2pc_(second)), ERROR_GW_2PC_TXN_PREPARE_FAILED);
    others.clear();
    ASSERT_TRUE(wait_for_sessions_(check_, 0));

    EXPECT_EQ(prepared_(check_, gid), "1");
    check_.exec("commit prepared '" + gid + "'");
    EXPECT_EQ(check_.value("select string_agg(a::text, ',') from " + tx_table_()), "1");
}

}  // namespace
}  // namespace zr_test
