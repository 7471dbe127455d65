// The coordinator's decision on a global transaction whose prepared branch
// outlived the session or the gateway that prepared it: a new session that
// names the gtrid in BEGIN_GTX commits or rolls that branch back, whichever
// gateway process prepared it, but leaves alone the branch of a live
// session; a 2PC_COMMIT or 2PC_ROLLBACK that finds nothing of its global
// transaction to end is refused with ORA-24756, never answered OK. Checked
// through libpq: pg_prepared_xacts and the rows.
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_trans.h"

namespace zr_test {
namespace {

class OracleRecovery : public OracleBranches {
protected:
    enum class Step { begin, insert, prepare_read_only, commit, rollback };

    // Sends `step` on `client` and checks the answer of a step that is not
    // the last one: BEGIN_GTX and the row answer OK, a prepare read-only.
    void step_(DblinkClient& client, Step step) {
        switch (step) {
            case Step::begin: begin_(client, gtrid_()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY); break;
            case Step::insert: insert_(client, 1); break;
            case Step::prepare_read_only:
                prepare_2pc_(client).as<zrmsg_2pc_rdonly_reply_t>(ZRMSG_2PC_RDONLY_REPLY);
                break;
            case Step::commit: commit_2pc_(client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY); break;
            case Step::rollback: rollback_2pc_(client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY); break;
        }
    }
    static Reply end_(DblinkClient& client, bool commit) {
        return commit ? commit_2pc_(client) : rollback_2pc_(client);
    }

    // ORA-24756 lies in no row of the error map: ERROR_GW_TARGET_DB_ERROR
    // with Oracle's text.
    static void expect_no_transaction_(const Reply& reply, const std::string& context) {
        ASSERT_TRUE(reply.is_error()) << context;
        EXPECT_EQ(error_code(reply), ERROR_GW_TARGET_DB_ERROR) << context;
        EXPECT_NE(reply.errors().at(0).message.find("ORA-24756"), std::string::npos)
            << context << ": " << reply.errors().at(0).message;
    }
    std::string branches_() {
        return check_.value("select count(*) from pg_prepared_xacts where gid like '" + gid_prefix_(gtrid_()) + "%'");
    }
};

// The session that prepared the branch is gone: its gateway was killed,
// its connection closed while the gateway went on, or its database session
// ended (as at a restart of the database) while the session stays. The
// coordinator drives the global transaction again on a new session (of a
// new gateway after the kill): BEGIN_GTX of the same gtrid, then its
// decision (a prepare on the way answers read-only: the new branch changed
// nothing). A 2PC_COMMIT that names no gtrid ends nothing and says so.
TEST_F(OracleRecovery, BranchOfAGoneSessionIsEndedByTheCoordinatorsDecisionOnANewSession) {
    enum class Gone { killed, closed, database };
    struct Case {
        const char* name;
        Gone gone;
        std::vector<Step> redriven;   // after BEGIN_GTX
        const char* rows;             // after the decision
    };
    const Case cases[] = {
        {"killed, commit", Gone::killed, {Step::commit}, "1"},
        {"killed, rollback", Gone::killed, {Step::rollback}, "0"},
        {"killed, prepare, commit", Gone::killed, {Step::prepare_read_only, Step::commit}, "1"},
        {"killed, prepare, rollback", Gone::killed, {Step::prepare_read_only, Step::rollback}, "0"},
        {"closed, commit", Gone::closed, {Step::commit}, "1"},
        {"closed, rollback", Gone::closed, {Step::rollback}, "0"},
        {"database session ended, commit", Gone::database, {Step::commit}, "1"},
    };
    check_.exec("create table " + tx_table_() + " (a integer)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GatewayProcess> restarted;
        std::unique_ptr<DblinkClient> staying;
        if (c.gone == Gone::killed) {
            GatewayProcess killed(options_());
            auto client = logged_on_with_(killed, 0, &thread_);
            prepare_branch_(*client, 1);
            ASSERT_EQ(killed.stop(SIGKILL).status, 128 + SIGKILL);
            restarted = std::make_unique<GatewayProcess>(options_());
        } else {
            staying = logged_on_with_(0, &thread_);
            prepare_branch_(*staying, 1);
            if (c.gone == Gone::closed) staying->close();
            else check_.value("select pg_terminate_backend(pid) from pg_stat_activity where application_name = '" +
                              std::to_string(gateway_.pid()) + "," + std::to_string(thread_) + "'");
            ASSERT_TRUE(wait_for_sessions_(check_, 0)) << "the database session did not end";
        }
        GatewayProcess& serving = c.gone == Gone::killed ? *restarted : gateway_;
        ASSERT_EQ(branches_(), "1");

        // Two sessions at once: the coordinator's is the one on another
        // thread than the gone one's (the same thread would give it the
        // same XID as the branch).
        int32_t first_thread = 0;
        int32_t second_thread = 0;
        auto first = logged_on_with_(serving, 0, &first_thread);
        auto second = logged_on_with_(serving, 0, &second_thread);
        DblinkClient& coordinator = first_thread != thread_ ? *first : *second;
        DblinkClient& bare = first_thread != thread_ ? *second : *first;
        expect_no_transaction_(commit_2pc_(bare), "2PC_COMMIT without BEGIN_GTX");
        EXPECT_EQ(branches_(), "1");

        step_(coordinator, Step::begin);
        for (Step step : c.redriven) step_(coordinator, step);
        EXPECT_EQ(branches_(), "0");
        EXPECT_EQ(rows_(), c.rows);
        check_.exec("delete from " + tx_table_());
    }
}

// Each sequence on a fresh session: its last request finds no branch of
// its global transaction to end (none was begun, the branch changed
// nothing, or none is prepared) and is refused; a branch that wrote and
// was not prepared commits in one phase.
TEST_F(OracleRecovery, CommitOrRollbackWithNothingToEndIsRefused) {
    struct Case {
        const char* name;
        std::vector<Step> steps;   // the last one is checked
        bool refused;
        const char* rows;
    };
    const Case cases[] = {
        {"commit", {Step::commit}, true, "0"},
        {"rollback", {Step::rollback}, true, "0"},
        {"begin, commit", {Step::begin, Step::commit}, true, "0"},
        {"begin, prepare, commit", {Step::begin, Step::prepare_read_only, Step::commit}, true, "0"},
        {"begin, prepare, rollback", {Step::begin, Step::prepare_read_only, Step::rollback}, true, "0"},
        {"begin, insert, commit", {Step::begin, Step::insert, Step::commit}, false, "1"},
    };
    check_.exec("create table " + tx_table_() + " (a integer)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t thread = 0;
        auto client = logged_on_with_(0, &thread);
        for (size_t i = 0; i + 1 < c.steps.size(); ++i) step_(*client, c.steps[i]);
        const Step last = c.steps.back();
        if (c.refused) {
            expect_no_transaction_(end_(*client, last == Step::commit), c.name);
        } else {
            step_(*client, last);
        }
        EXPECT_EQ(branches_(), "0");
        EXPECT_EQ(rows_(), c.rows);
        // The session goes on: a global transaction of its own ends as asked.
        step_(*client, Step::begin);
        step_(*client, Step::insert);
        prepare_2pc_(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        step_(*client, Step::rollback);
        EXPECT_EQ(rows_(), c.rows);
        check_.exec("delete from " + tx_table_());
    }
}

// The session's own prepared branch was ended by someone else (an operator
// resolving it by hand): the session's decision answers OK only when the
// branch ended the way it asks, else ORA-24756; the session goes on.
TEST_F(OracleRecovery, OwnBranchEndedElsewhereAnswersOkOnlyWhenItEndedAsAsked) {
    struct Case {
        bool committed_by_hand;
        bool commit;
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    auto client = with_table_();
    for (const Case& c : cases) {
        const std::string context = std::string(c.committed_by_hand ? "committed" : "rolled back") +
                                    " by hand, then " + (c.commit ? "2PC_COMMIT" : "2PC_ROLLBACK");
        SCOPED_TRACE(context);
        prepare_branch_(*client, 1);
        check_.exec(std::string(c.committed_by_hand ? "commit" : "rollback") + " prepared '" +
                    gid_(gtrid_(), thread_) + "'");
        const Reply reply = end_(*client, c.commit);
        if (c.committed_by_hand == c.commit) {
            reply.as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        } else {
            expect_no_transaction_(reply, context);
        }
        EXPECT_EQ(rows_(), c.committed_by_hand ? "1" : "0");
        check_.exec("delete from " + tx_table_());
    }
}

// Sessions of one gateway each get the coordinator's decision: a branch
// that another live session of the same gateway prepared is that session's
// to end, not the one of a session that names the same gtrid.
TEST_F(OracleRecovery, BranchOfALiveSessionOfTheSameGatewayIsLeftToIt) {
    auto preparer = with_table_();
    prepare_branch_(*preparer, 1);
    int32_t thread = 0;
    auto other = logged_on_with_(0, &thread);
    step_(*other, Step::begin);
    expect_no_transaction_(commit_2pc_(*other), "2PC_COMMIT of the other session");
    EXPECT_EQ(prepared_(check_, gid_(gtrid_(), thread_)), "1");

    step_(*preparer, Step::commit);
    EXPECT_EQ(branches_(), "0");
    EXPECT_EQ(rows_(), "1");
}

}  // namespace
}  // namespace zr_test
