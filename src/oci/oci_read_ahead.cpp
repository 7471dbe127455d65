/*
 * Read-ahead of a link: the next FETCH of a cursor sent as soon as a full
 * batch arrives, so the server produces it while the caller converts the
 * current rows, and collected into the cursor's queue before any other
 * command.
 */
#include "oci_link.h"

namespace oci {

void Link::read_ahead(const std::string& cursor, ub4 nrows, bool binary_rows) {
    drain_();
    if (cursor_outlived_block(cursor)) return;   // its rows are all queued
    ahead_steps_.assign(1, PgStep{PgStep::Kind::query, "FETCH FORWARD " + std::to_string(nrows) + " FROM " + cursor,
                                  nullptr, false, binary_rows});
    ErrorRecords ignored;   // a failure to send shows again at the next call
    if (start_(ignored, ahead_steps_, TxnUse::fetch, ahead_) != OCI_SUCCESS) return;
    ahead_cursor_ = cursor;
    ahead_generation_ = txn_.generation();
    ahead_asked_ = nrows;
    ahead_active_ = true;
    ahead_unpulled_ = 0;
}

void Link::pull_ahead(size_t bytes_taken) {
    if (!ahead_active_) return;
    ahead_unpulled_ += bytes_taken;
    if (ahead_unpulled_ < kAheadPullBytes) return;
    ahead_unpulled_ = 0;
    // Only reads: the rows are parsed, and their notices seen, when the
    // batch is collected, as before.
    (void)PQconsumeInput(conn_.get());
}

bool Link::drain_(bool cancellable) {
    collect_end_();
    if (!ahead_active_) return false;
    ahead_active_ = false;
    Batch batch;
    batch.asked = ahead_asked_;
    std::vector<PgResult> results;
    // The rows read before this batch stay the cursor's whatever its FETCH does.
    std::deque<Batch> queued = queue_.take(ahead_cursor_);
    const CancelSlot::Call call(*slot_, cancellable);
    batch.status = finish_(batch.records, ahead_, ahead_steps_, cancellable, results);
    if (!results.empty()) batch.rows = std::move(results[0]);
    const bool failed = batch.status != OCI_SUCCESS;
    const bool broken = failed && !batch.records.records().empty() &&
                        batch.records.records().front().code == ora::kCancelled;
    // The FETCH of a block's lone cursor of reads runs without a guard, so
    // its failure ends the block. The cursor ends with it as if it had
    // read its whole result: its rows, then its error.
    if (failed && !cursor_alive(ahead_cursor_, ahead_generation_))
        kept_[ahead_cursor_] = KeptCursor_{ahead_generation_, true};
    // A batch that outlived its block (and so its cursor) is dropped.
    if (!cursor_alive(ahead_cursor_, ahead_generation_)) return broken;
    queue_.restore(ahead_cursor_, std::move(queued));
    queue_.push_back(ahead_cursor_, std::move(batch));
    return broken;
}

bool Link::take_batch(const std::string& cursor, ub8 gen, Batch& out) {
    // The caller waits on its own FETCH: a break may end it.
    if (!queue_.has_batch(cursor) && reading_ahead(cursor)) drain_(true);
    Batch batch;
    if (!queue_.pop(cursor, batch)) return false;
    if (!cursor_alive(cursor, gen) && batch.status == OCI_SUCCESS) return false;
    // The warning of a batch read in an earlier call is this call's.
    if (batch.warning_code != 0 && warning_code_ == 0) {
        warning_code_ = batch.warning_code;
        warning_text_ = std::move(batch.warning_text);
        batch.warning_code = 0;
    }
    out = std::move(batch);
    return true;
}

}  // namespace oci
