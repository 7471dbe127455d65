// The transaction state alone: the commands each pipeline gets, the undo
// each failure takes, when a block of reads becomes the caller's and may
// end, and when the client identifier must be set again.
#include <gtest/gtest.h>

#include "oci/oci_txn_state.h"

namespace {

using oci::TxnFailure;
using oci::TxnPlan;
using oci::TxnState;
using oci::TxnUndo;
using oci::TxnUse;

// A block opened by a pipeline of `use` that succeeded.
TxnState opened_by(TxnUse use, bool wrote = false) {
    // The plan is taken from the empty state before pipeline_done changes it, so pipeline_done is
    // given the plan that began the block. The state is returned by value: each table row owns its
    // block, and no case disturbs another.
    TxnState txn;
    txn.pipeline_done(txn.plan(use), use, wrote);
    return txn;
}

// Each row asks for one plan. A block is begun only where none is open and the use needs one.
// Inside a block a guard goes in front, so that a failure costs the statement and not the block.
// SAVEPOINT has none, because releasing a guard also drops the savepoints set after it. ROLLBACK
// TO has a guard but no release, since success drops every savepoint newer than its target, the
// guard included.
TEST(OciTxnState, PlanOfEachUseInEachBlock) {
    struct Case {
        const char* name;
        TxnState txn;
        TxnUse use;
        bool begin, guard, release_guard, probe;
    };
    // Both states come from the same kind of block, and only the number of open cursors differs.
    // With one cursor a failed fetch can hurt nobody else, so the plan has no guard. With two, the
    // guard protects the other cursor.
    TxnState reads_two_cursors = opened_by(TxnUse::first_rows);
    reads_two_cursors.cursor_opened();
    reads_two_cursors.cursor_opened();
    TxnState reads_one_cursor = opened_by(TxnUse::first_rows);
    reads_one_cursor.cursor_opened();
    const Case cases[] = {
        {"write, no block", TxnState{}, TxnUse::need, true, false, false, false},
        {"query, no block", TxnState{}, TxnUse::first_rows, true, false, false, true},
        {"layer's command, no block", TxnState{}, TxnUse::none, false, false, false, false},
        {"write in a block", opened_by(TxnUse::need), TxnUse::need, false, true, true, false},
        {"lone fetch of reads", reads_one_cursor, TxnUse::fetch, false, false, false, true},
        {"fetch beside another cursor", reads_two_cursors, TxnUse::fetch, false, true, true, false},
        {"fetch in a block of work", opened_by(TxnUse::need), TxnUse::fetch, false, true, true, false},
        {"SAVEPOINT in a block", opened_by(TxnUse::need), TxnUse::set_savepoint, false, false, false, false},
        {"ROLLBACK TO in a block", opened_by(TxnUse::need), TxnUse::to_savepoint, false, true, false, false},
        {"ROLLBACK TO, no block", TxnState{}, TxnUse::to_savepoint, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is const, so asking for a plan leaves the state as it was; only pipeline_done
        // and pipeline_undone report what came of it.
        const TxnPlan plan = c.txn.plan(c.use);
        EXPECT_EQ(plan.begin, c.begin);
        EXPECT_EQ(plan.guard, c.guard);
        EXPECT_EQ(plan.release_guard, c.release_guard);
        EXPECT_EQ(plan.probe, c.probe);
    }
}

// The undo follows from the plan and the kind of failure. A failed step falls back to the guard if
// the plan had one, else to the whole block, else to nothing. A failed row is undone as a row with
// or without a guard. If the layer's own command fails, the guard cannot be relied on and the
// block goes.
TEST(OciTxnState, UndoOfEachFailure) {
    struct Case {
        const char* name;
        TxnState txn;
        TxnUse use;
        TxnFailure failed;
        TxnUndo undo;
    };
    // One open cursor in a block of reads makes the fetch unguarded, so its failure takes the
    // block.
    TxnState lone_read = opened_by(TxnUse::first_rows);
    lone_read.cursor_opened();
    const Case cases[] = {
        {"guarded write", opened_by(TxnUse::need), TxnUse::need, TxnFailure::step, TxnUndo::guard},
        {"row of a batch", opened_by(TxnUse::need), TxnUse::need, TxnFailure::row, TxnUndo::row},
        {"row of a batch that opened the block", TxnState{}, TxnUse::need, TxnFailure::row, TxnUndo::row},
        {"write that opened the block", TxnState{}, TxnUse::need, TxnFailure::step, TxnUndo::block},
        {"guard itself", opened_by(TxnUse::need), TxnUse::need, TxnFailure::own_command, TxnUndo::block},
        {"ROLLBACK TO an unknown savepoint", opened_by(TxnUse::need), TxnUse::to_savepoint, TxnFailure::step,
         TxnUndo::guard},
        {"unguarded SAVEPOINT", opened_by(TxnUse::need), TxnUse::set_savepoint, TxnFailure::step, TxnUndo::block},
        {"lone fetch of reads", lone_read, TxnUse::fetch, TxnFailure::step, TxnUndo::block},
        {"layer's command, no block", TxnState{}, TxnUse::none, TxnFailure::step, TxnUndo::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan must come from the state before the failure. The write that opened the block
        // and the layer's command both start from an empty state, and only plan.begin tells
        // undo::block from undo::nothing.
        EXPECT_EQ(c.txn.undo_for(c.txn.plan(c.use), c.failed), c.undo);
    }
}

TEST(OciTxnState, RowsKeptByAFailedBatchMakeABlockOfReadsTheCallers) {
    TxnState txn = opened_by(TxnUse::first_rows);
    txn.cursor_opened();
    ASSERT_TRUE(txn.reads_only());
    // This one plan serves both undo_for and pipeline_undone. A row undo keeps the rows before the
    // failed one, so the block now holds work although the pipeline failed.
    const TxnPlan batch = txn.plan(TxnUse::need);
    txn.pipeline_undone(batch, txn.undo_for(batch, TxnFailure::row));
    EXPECT_TRUE(txn.holds_work());
    // The query's FETCH is guarded from now on: its failure must not lose the rows.
    EXPECT_TRUE(txn.plan(TxnUse::fetch).guard);
    // This was the only cursor, so in a block of reads the call would have returned true.
    EXPECT_FALSE(txn.cursor_closed(txn.generation())) << "the block is the caller's to end";

    // The contrast: the same block and the same write, but a failed step goes back to the guard,
    // and the block stays one of reads.
    TxnState undone = opened_by(TxnUse::first_rows);
    const TxnPlan write = undone.plan(TxnUse::need);
    undone.pipeline_undone(write, undone.undo_for(write, TxnFailure::step));
    EXPECT_TRUE(undone.reads_only()) << "a guard undo keeps nothing of the failed statement";
}

TEST(OciTxnState, BlockOfReadsEndsWithItsLastCursorUnlessWorkJoinedIt) {
    TxnState txn = opened_by(TxnUse::first_rows);
    txn.cursor_opened();
    txn.cursor_opened();
    EXPECT_FALSE(txn.holds_work());
    // A cursor remembers the generation of its block and hands it back on closing, so a late close
    // cannot end a newer block.
    const ub8 gen = txn.generation();
    EXPECT_FALSE(txn.cursor_closed(gen));
    EXPECT_TRUE(txn.cursor_closed(gen)) << "the last cursor of a block of reads";

    // The third argument of pipeline_done marks the query as having written, which makes the block
    // the caller's from its first pipeline.
    TxnState wrote = opened_by(TxnUse::first_rows, true);
    wrote.cursor_opened();
    EXPECT_TRUE(wrote.holds_work()) << "the query's function wrote";
    EXPECT_FALSE(wrote.cursor_closed(gen));

    // The generation rises by one when the block ends, so gen, taken from the other state's first
    // block, now names a past block.
    wrote.ended();
    EXPECT_FALSE(wrote.in_block());
    EXPECT_EQ(wrote.generation(), gen + 1);
    EXPECT_FALSE(wrote.cursor_closed(gen)) << "a cursor of an older block";
}

TEST(OciTxnState, CallersEndLeavesABlockOfReadsForItsFetchesOnly) {
    TxnState txn = opened_by(TxnUse::first_rows);
    txn.cursor_opened();
    // A cursor is still open, so the block of reads outlives the caller's end and is only marked
    // as done with. New work takes the mark away again, and the block then needs an end of its
    // own.
    txn.caller_ended();
    EXPECT_TRUE(txn.caller_done());
    txn.work_joined();   // a later fetch's function wrote: the caller's new work
    EXPECT_FALSE(txn.caller_done());
    EXPECT_TRUE(txn.holds_work());

    TxnState work = opened_by(TxnUse::need);
    work.caller_ended();
    EXPECT_FALSE(work.caller_done()) << "a block of work ends with the caller's COMMIT";
}

TEST(OciTxnState, GlobalBranchMakesABlockOfReadsTheCallers) {
    TxnState txn = opened_by(TxnUse::first_rows);
    // The branch alone makes the block count as work; nothing here has written. Compare the lone
    // fetch in the plan table, which has the same single cursor but no guard.
    txn.branch_id = "zr_1000_61_01";
    txn.cursor_opened();
    EXPECT_TRUE(txn.holds_work());
    EXPECT_TRUE(txn.plan(TxnUse::fetch).guard);
    EXPECT_FALSE(txn.cursor_closed(txn.generation()));
}

TEST(OciTxnState, IdentifierSetInABlockIsUndoneByItsRollbackNotItsCommit) {
    struct Case {
        bool committed;
        bool undone;
    };
    // Applying the identifier clears the flag only for now: the setting belongs to the block, so a
    // rollback raises the flag again and a commit makes the setting last.
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        TxnState txn = opened_by(TxnUse::need);
        txn.identifier_changed();
        EXPECT_TRUE(txn.identifier_undone());
        txn.identifier_applied();
        EXPECT_FALSE(txn.identifier_undone());
        txn.ended(c.committed);
        EXPECT_EQ(txn.identifier_undone(), c.undone) << (c.committed ? "commit" : "rollback");
    }
    // The order matters: the identifier is applied before the block begins, so neither the
    // savepoint's rollback nor the block's end may ask for it again.
    TxnState outside;
    outside.identifier_applied();   // set outside any block: no rollback undoes it
    outside.pipeline_done(outside.plan(TxnUse::need), TxnUse::need, false);
    outside.savepoint_rolled_back();
    outside.ended();
    EXPECT_FALSE(outside.identifier_undone());
}

}  // namespace
