// Two-phase commit: a global branch becomes a prepared transaction that an
// independent session sees before the commit, its data visible after; a
// branch that changed nothing answers read-only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oci_session.h"

namespace {

using zr_test::OciSession;
using zr_test::PgCheck;

// Runs XA-style branches through the OCI transaction calls and looks at the server from a second
// connection, check_, that takes no part in the branch. A test logs on, puts an XID on the
// transaction handle, starts the branch, does its work, prepares it and then commits or rolls
// back. Between these steps the tests query pg_prepared_xacts by gid and, where a table is used,
// its rows. make_xid and gid_for describe one branch in two forms, the binary XID and the server's
// text id, so they have to agree byte for byte.
class OciTwoPhase : public ::testing::Test {
protected:
    zr_test::PgCluster cluster_ = zr_test::pg_cluster_load();
    // Built from cluster_, so it has to stay declared after it: members are initialised in
    // declaration order.
    PgCheck check_{cluster_};
};

// The XID as the gateway fills it: format 1000, the gtrid, then an 8-byte qualifier.
XID make_xid(const std::string& gtrid) {
    // Zeroing the struct leaves the data bytes after the qualifier at 0. The copies below check no
    // bounds, so gtrid plus 8 bytes has to fit in xid.data; the longest gtrid used here is 42
    // bytes.
    XID xid{};
    xid.formatID = 1000;
    xid.gtrid_length = static_cast<long>(gtrid.size());
    xid.bqual_length = 8;
    std::memcpy(xid.data, gtrid.data(), gtrid.size());
    const unsigned char qualifier[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The qualifier follows the gtrid with no separator; the two length fields tell where one ends
    // and the other begins.
    std::memcpy(xid.data + gtrid.size(), qualifier, 8);
    return xid;
}

// The server-side id of a branch: format, gtrid and qualifier in hex.
std::string gid_for(const std::string& gtrid) {
    std::string hex;
    // Iterating as unsigned char keeps a byte above 0x7f from being sign-extended and printed with
    // more than two digits. "abc" becomes 616263, giving the id zr_1000_616263_0102030405060708.
    for (unsigned char c : gtrid) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    // The tail is the fixed qualifier of make_xid in hex, and 1000 is its formatID; a change there
    // has to be made here too.
    return "zr_1000_" + hex + "_0102030405060708";
}

// Needs a session that has logged on, since the transaction handle is attached to the service
// context only then. The XID goes onto the handle first because OCITransStart takes the branch's
// identity from there. The start status is returned for the caller to assert.
sword start_branch(OciSession& s, const std::string& gtrid) {
    XID xid = make_xid(gtrid);
    EXPECT_EQ(OCIAttrSet(s.trans, OCI_HTYPE_TRANS, &xid, sizeof xid, OCI_ATTR_XID, s.err), OCI_SUCCESS);
    return OCITransStart(s.svc, s.err, 60, OCI_TRANS_NEW | OCI_TRANS_TIGHT);
}

TEST_F(OciTwoPhase, PreparedBranchIsSeenBeforeCommitAndItsDataAfter) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    // Created before the branch starts, so that check_ can already query the table while the
    // inserted row is still pending.
    s.exec("create table " + table + " (id integer)");
    // The last 20 characters hold the process id and start time that end the table name, so the
    // gtrid differs from run to run; a shorter name is used whole.
    const std::string gtrid = "abc" + table.substr(table.size() > 20 ? table.size() - 20 : 0);
    ASSERT_EQ(start_branch(s, gtrid), OCI_SUCCESS) << s.error_text();
    s.exec("insert into " + table + " values (7)");
    ASSERT_EQ(OCITransPrepare(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();

    const std::string gid = gid_for(gtrid);
    EXPECT_EQ(check_.value("SELECT count(*) FROM pg_prepared_xacts WHERE gid = '" + gid + "'"), "1");
    // The branch is prepared but not committed, so its row must still be invisible to another
    // session.
    EXPECT_EQ(check_.value("SELECT count(*) FROM " + table), "0");

    ASSERT_EQ(OCITransCommit(s.svc, s.err, OCI_TRANS_TWOPHASE), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check_.value("SELECT count(*) FROM pg_prepared_xacts WHERE gid = '" + gid + "'"), "0");
    EXPECT_EQ(check_.value("SELECT id FROM " + table), "7");
}

TEST_F(OciTwoPhase, BranchThatChangedNothingPreparesReadOnly) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // With the prefix this gtrid is 42 bytes, which keeps it under the 64-byte limit of an XID's
    // gtrid.
    const std::string gtrid = "ro" + zr_test::test_table().substr(0, 40);
    ASSERT_EQ(start_branch(s, gtrid), OCI_SUCCESS) << s.error_text();
    // A query gives the branch some work without a change to write.
    OCIStmt* stmt = s.prepare("select dummy from dual");
    ASSERT_EQ(OCIStmtExecute(s.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    // Read-only is reported as success with info, and its number is read from the error handle. No
    // prepared transaction may be left on the server, yet the commit that follows must still
    // succeed.
    EXPECT_EQ(OCITransPrepare(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.error_code(), 24767);
    EXPECT_EQ(check_.value("SELECT count(*) FROM pg_prepared_xacts WHERE gid = '" + gid_for(gtrid) + "'"), "0");
    EXPECT_EQ(OCITransCommit(s.svc, s.err, OCI_TRANS_TWOPHASE), OCI_SUCCESS) << s.error_text();
}

TEST_F(OciTwoPhase, RollbackOfAPreparedBranchDiscardsItsData) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    const std::string table = zr_test::test_table();
    s.exec("create table " + table + " (id integer)");
    ASSERT_EQ(start_branch(s, "rb" + table.substr(table.size() > 20 ? table.size() - 20 : 0)), OCI_SUCCESS);
    s.exec("insert into " + table + " values (1)");
    ASSERT_EQ(OCITransPrepare(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    ASSERT_EQ(OCITransRollback(s.svc, s.err, OCI_DEFAULT), OCI_SUCCESS) << s.error_text();
    EXPECT_EQ(check_.value("SELECT count(*) FROM " + table), "0");
}

// After a restart the coordinator resolves a branch on a new session: the
// XID on the transaction handle names it.
TEST_F(OciTwoPhase, BranchPreparedOnOneSessionIsResolvedFromAnother) {
    const std::string table = zr_test::test_table();
    check_.exec("DROP TABLE IF EXISTS " + table);
    // Created through check_, because the sessions in the loop come and go and both branches
    // insert into the same table.
    check_.exec("CREATE TABLE " + table + " (id integer)");
    const std::string suffix = table.substr(table.size() > 20 ? table.size() - 20 : 0);
    // The first letter of the gtrid selects the outcome: the "c" branch inserts 1 and is
    // committed, the "r" branch inserts 2 and is rolled back.
    for (const std::string& gtrid : {"c" + suffix, "r" + suffix}) {
        const bool commit = gtrid[0] == 'c';
        {
            // The inner scope matters: the destructor ends this session before the prepared branch
            // is looked up and resolved.
            OciSession first(cluster_);
            ASSERT_EQ(first.logon_status, OCI_SUCCESS) << first.error_text();
            ASSERT_EQ(start_branch(first, gtrid), OCI_SUCCESS) << first.error_text();
            first.exec("insert into " + table + " values (" + (commit ? "1" : "2") + ")");
            ASSERT_EQ(OCITransPrepare(first.svc, first.err, OCI_DEFAULT), OCI_SUCCESS) << first.error_text();
        }   // the first session ends; its branch stays prepared
        EXPECT_EQ(check_.value("SELECT count(*) FROM pg_prepared_xacts WHERE gid = '" + gid_for(gtrid) + "'"), "1");
        OciSession second(cluster_);
        ASSERT_EQ(second.logon_status, OCI_SUCCESS) << second.error_text();
        // The second session does not start the branch; it rebuilds the same XID from the gtrid
        // and sets it on its own handle.
        XID xid = make_xid(gtrid);
        ASSERT_EQ(OCIAttrSet(second.trans, OCI_HTYPE_TRANS, &xid, sizeof xid, OCI_ATTR_XID, second.err), OCI_SUCCESS);
        sword status = commit ? OCITransCommit(second.svc, second.err, OCI_TRANS_TWOPHASE)
                              : OCITransRollback(second.svc, second.err, OCI_DEFAULT);
        ASSERT_EQ(status, OCI_SUCCESS) << second.error_text();
        EXPECT_EQ(check_.value("SELECT count(*) FROM pg_prepared_xacts WHERE gid = '" + gid_for(gtrid) + "'"), "0");
        // Resolved: the XID is off the handle and a later commit is a local one.
        EXPECT_EQ(OCITransCommit(second.svc, second.err, OCI_DEFAULT), OCI_SUCCESS) << second.error_text();
    }
    // Just the committed row may remain; a rollback that had not discarded its row would add a 2
    // to the list.
    EXPECT_EQ(check_.value("SELECT string_agg(id::text, ',') FROM " + table), "1");
}

TEST_F(OciTwoPhase, ResolvingAnUnknownBranchIsTransactionDoesNotExist) {
    OciSession s(cluster_);
    ASSERT_EQ(s.logon_status, OCI_SUCCESS) << s.error_text();
    // No branch is started or prepared under this gtrid, so there is nothing on the server to
    // resolve.
    XID xid = make_xid("unknown" + zr_test::test_table().substr(0, 30));
    ASSERT_EQ(OCIAttrSet(s.trans, OCI_HTYPE_TRANS, &xid, sizeof xid, OCI_ATTR_XID, s.err), OCI_SUCCESS);
    EXPECT_EQ(OCITransCommit(s.svc, s.err, OCI_TRANS_TWOPHASE), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 24756);
    // The XID is not set again, so this call relies on the failed commit having left it on the
    // handle.
    EXPECT_EQ(OCITransRollback(s.svc, s.err, OCI_DEFAULT), OCI_ERROR);
    EXPECT_EQ(s.error_code(), 24756);
}

}  // namespace
