// The cursor queue alone: batches per cursor in order, a kept batch first
// again, and everything gone with the block.
#include <gtest/gtest.h>

#include "oci/oci_cursor_queue.h"

namespace {

// The row count serves as a tag, letting the tests tell which batch came out.
oci::Batch batch_asking(ub4 rows) {
    oci::Batch batch;
    batch.asked = rows;
    return batch;
}

TEST(OciCursorQueue, BatchesComeBackPerCursorInOrderAndKeptOnesFirst) {
    oci::CursorQueue queue;
    queue.push_back("a", batch_asking(1));
    queue.push_back("b", batch_asking(10));
    queue.push_back("a", batch_asking(2));
    // Pushed last but due first: cursor "a" now holds 3, 1, 2, and the batch of "b" must not show
    // up among them.
    queue.push_front("a", batch_asking(3));
    oci::Batch out;
    for (ub4 expected : {3u, 1u, 2u}) {
        ASSERT_TRUE(queue.pop("a", out));
        EXPECT_EQ(out.asked, expected);
    }
    EXPECT_FALSE(queue.pop("a", out));
    EXPECT_FALSE(queue.has_batch("a"));
    EXPECT_TRUE(queue.has_batch("b"));
    // Drops the waiting batch of "b" without handing it out.
    queue.forget("b");
    EXPECT_FALSE(queue.pop("b", out));
}

TEST(OciCursorQueue, ClosesWaitForTheNextPipelineAndTheBlockEndTakesAll) {
    oci::CursorQueue queue;
    queue.close_later("a");
    queue.close_later("b");
    // Reading the list does not empty it; only closes_sent does, so names stay listed until they
    // are reported as sent.
    EXPECT_EQ(queue.closes(), (std::vector<std::string>{"a", "b"}));
    queue.closes_sent();
    EXPECT_TRUE(queue.closes().empty());
    queue.close_later("c");
    queue.push_back("d", batch_asking(1));
    // One call must drop both kinds of state, the pending close of "c" and the batch of "d".
    queue.clear();
    EXPECT_TRUE(queue.closes().empty());
    EXPECT_FALSE(queue.has_batch("d"));
}

}  // namespace
