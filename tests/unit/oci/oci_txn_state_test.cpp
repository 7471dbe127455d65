// The transaction state alone: when an implicit block may end, what losing
// a block loses, and when the client identifier must be set again.
#include <gtest/gtest.h>

#include "oci/oci_txn_state.h"

namespace {

TEST(OciTxnState, ImplicitBlockEndsWithItsLastCursorUnlessWorkJoinedIt) {
    oci::TxnState txn;
    txn.began(true);
    txn.cursor_opened();
    txn.cursor_opened();
    EXPECT_FALSE(txn.holds_work());
    EXPECT_FALSE(txn.lone_read());
    const ub8 gen = txn.generation();
    EXPECT_FALSE(txn.cursor_closed(gen));
    EXPECT_TRUE(txn.lone_read());
    EXPECT_TRUE(txn.cursor_closed(gen)) << "the last cursor of an implicit block";

    txn.cursor_opened();
    txn.joined();   // a write, or a query that wrote
    EXPECT_TRUE(txn.holds_work());
    EXPECT_FALSE(txn.cursor_closed(gen));

    txn.ended();
    EXPECT_FALSE(txn.in_block());
    EXPECT_EQ(txn.generation(), gen + 1);
    EXPECT_FALSE(txn.cursor_closed(gen)) << "a cursor of an older block";
}

TEST(OciTxnState, GlobalBranchKeepsAnImplicitBlockAndItsWork) {
    oci::TxnState txn;
    txn.began(true);
    txn.branch_id = "zr_1000_61_01";
    txn.cursor_opened();
    EXPECT_TRUE(txn.holds_work());
    EXPECT_FALSE(txn.lone_read());
    EXPECT_FALSE(txn.cursor_closed(txn.generation()));
}

TEST(OciTxnState, IdentifierSetInABlockIsUndoneByItsRollbackNotItsCommit) {
    struct Case {
        bool committed;
        bool undone;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        oci::TxnState txn;
        txn.began(false);
        txn.identifier_changed();
        EXPECT_TRUE(txn.identifier_undone());
        txn.identifier_applied();
        EXPECT_FALSE(txn.identifier_undone());
        txn.ended(c.committed);
        EXPECT_EQ(txn.identifier_undone(), c.undone) << (c.committed ? "commit" : "rollback");
    }
    oci::TxnState outside;
    outside.identifier_applied();   // set outside any block: no rollback undoes it
    outside.began(false);
    outside.savepoint_rolled_back();
    outside.ended();
    EXPECT_FALSE(outside.identifier_undone());
}

}  // namespace
