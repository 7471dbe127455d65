/*
 * Cursors of a link: names, whether one still exists, its end (CLOSE in
 * the next pipeline; the end of an implicit block with its last cursor),
 * and the rests of kept query cursors read into their queues before their
 * block ends, within bounds.
 */
#include <algorithm>
#include <string_view>

#include "oci_link.h"

namespace oci {

namespace {

// What a kept cursor's rest may cost when its block ends: it is read in
// FETCHes of kKeptRestChunk_ rows, up to kKeptRestRows_ rows and
// kKeptRestBytes_ bytes in memory.
constexpr ub4 kKeptRestChunk_ = 1000;
constexpr ub4 kKeptRestRows_ = 10000;
constexpr size_t kKeptRestBytes_ = size_t{8} << 20;

// The transaction ids the session holds: one more after a command wrote.
constexpr const char* kHeldIds_ =
    "SELECT count(*) FROM pg_catalog.pg_locks WHERE locktype = 'transactionid' AND pid = pg_catalog.pg_backend_pid()";

}  // namespace

sword Link::keep_cursor_rests(ErrorRecords& err, bool* broken_out) {
    // The rests are read for the call that ends the block (a COMMIT, say),
    // or for the stop's or the idle session's end of it: a break during
    // them, or during the read-ahead before them, is for them, kept while
    // the layer's own commands run between their FETCHes and sent at the
    // next one.
    const CancelSlot::Call call(*slot_, true);
    bool broken = drain_(true);
    ErrorRecords cancelled;
    cancelled.set(ora::kCancelled, ora::kCancelledText);
    for (auto& [name, kept] : kept_) {
        if (kept.generation != txn_.generation() || kept.outlived) continue;
        kept.outlived = true;
        if (broken) {
            cursor_lost_(name, cancelled);
            continue;
        }
        if (sword status = keep_rest_(err, name, broken); status != OCI_SUCCESS) return status;
    }
    if (broken_out != nullptr) *broken_out = broken;
    return OCI_SUCCESS;
}

bool Link::holds_block_cursors_() const {
    return std::any_of(kept_.begin(), kept_.end(), [&](const auto& kept) {
        return kept.second.generation == txn_.generation() && !kept.second.outlived;
    });
}

void Link::cursor_lost_(const std::string& name, const ErrorRecords& records) {
    queue_.forget(name);
    Batch lost;
    lost.records = records;
    lost.status = OCI_ERROR;
    queue_.push_back(name, std::move(lost));
}

sword Link::keep_rest_(ErrorRecords& err, const std::string& name, bool& broken) {
    // The rest runs the query's functions for rows the caller never
    // fetched: should they write, the read is undone (inside its own
    // savepoint) and the cursor answers its next fetch with an error. A
    // write takes a transaction id, and each id holds a lock of the session.
    PgResult before, after;
    if (sword status = exec(err, (std::string("SAVEPOINT zr_rest; ") + kHeldIds_).c_str(), &before);
        status != OCI_SUCCESS)
        return status;
    if (sword status = read_rest_(err, name, broken); status != OCI_SUCCESS) return status;
    if (sword status = exec(err, kHeldIds_, &after); status != OCI_SUCCESS) return status;
    const bool wrote = std::string_view(PQgetvalue(after.get(), 0, 0)) != PQgetvalue(before.get(), 0, 0);
    if (wrote) {
        ErrorRecords records;
        records.set(ora::kFetchOutOfSequence, "fetch out of sequence: the query's rest would write");
        cursor_lost_(name, records);
    }
    return exec(err, wrote ? "ROLLBACK TO SAVEPOINT zr_rest; RELEASE SAVEPOINT zr_rest" : "RELEASE SAVEPOINT zr_rest");
}

sword Link::read_rest_(ErrorRecords& err, const std::string& name, bool& broken) {
    const std::string fetch = "FETCH FORWARD " + std::to_string(kKeptRestChunk_) + " FROM " + name;
    std::vector<PgStep> steps{{PgStep::Kind::query, fetch, nullptr}};
    std::vector<PgResult> results;
    ub4 rows = 0;
    size_t bytes = 0;
    for (;;) {
        Batch batch;
        batch.asked = kKeptRestChunk_;
        batch.status = run(batch.records, steps, TxnUse::rest, results);
        if (batch.status != OCI_SUCCESS) {
            // The cursor's own failure: its next fetch answers it. A lost
            // connection is everyone's.
            if (!alive_()) {
                err = batch.records;
                return batch.status;
            }
            broken = !batch.records.records().empty() && batch.records.records().front().code == ora::kCancelled;
            // A break leaves the rows read so far no use: the cursor can no
            // longer give its whole result.
            if (broken) {
                cursor_lost_(name, batch.records);
            } else {
                queue_.push_back(name, std::move(batch));
            }
            return OCI_SUCCESS;
        }
        batch.rows = std::move(results[0]);
        const int count = PQntuples(batch.rows.get());
        rows += static_cast<ub4>(count);
        bytes += batch.lengths.read(batch.rows.get()) * static_cast<size_t>(count);
        if (rows > kKeptRestRows_ || bytes > kKeptRestBytes_) {
            ErrorRecords records;
            records.set(ora::kFetchOutOfSequence, "fetch out of sequence");
            cursor_lost_(name, records);
            return OCI_SUCCESS;
        }
        queue_.push_back(name, std::move(batch));
        if (static_cast<ub4>(count) < kKeptRestChunk_) return OCI_SUCCESS;
    }
}

void Link::cursor_opened(const std::string& name) {
    block_cursors_.insert(name);
    txn_.cursor_opened();
}

void Link::savepoint_survivors_(const PGresult* survivors) {
    descriptions_stale();   // DDL after the savepoint is undone
    if (survivors == nullptr) return;
    std::set<std::string> cursors, procedures;
    for (int row = 0; row < PQntuples(survivors); ++row)
        (PQgetvalue(survivors, row, 0)[0] == 'c' ? cursors : procedures).insert(PQgetvalue(survivors, row, 1));
    block_procedures_undone_(&procedures);
    for (auto it = block_cursors_.begin(); it != block_cursors_.end();) {
        // A cursor's name as the server lists it: a quoted name unquoted.
        std::string listed = *it;
        if (listed.size() >= 2 && listed.front() == '"') listed = listed.substr(1, listed.size() - 2);
        if (cursors.count(listed) != 0) {
            ++it;
            continue;
        }
        // Declared after the savepoint: the server dropped it. Its next
        // fetch answers so, and no CLOSE is sent for it.
        const std::string name = *it;
        it = block_cursors_.erase(it);
        (void)txn_.cursor_closed(txn_.generation());
        ErrorRecords records;
        records.set(ora::kInvalidCursor, "invalid cursor");
        cursor_lost_(name, records);
        kept_[name] = KeptCursor_{txn_.generation(), true};
    }
}

std::string Link::new_cursor_name() { return "zr_cursor_" + std::to_string(++cursor_serial_); }

bool Link::cursor_alive(const std::string& name, ub8 gen) const {
    return gen == txn_.generation() || cursor_outlived_block(name);
}

bool Link::cursor_outlived_block(const std::string& name) const {
    auto found = kept_.find(name);
    return found != kept_.end() && found->second.outlived;
}

sword Link::cursor_done(ErrorRecords& err, const std::string& name, ub8 gen) {
    if (reading_ahead(name)) drain_();
    queue_.forget(name);
    const bool outlived = cursor_outlived_block(name);
    kept_.erase(name);
    block_cursors_.erase(name);
    if (outlived) return OCI_SUCCESS;   // the server cursor ended with its block
    if (gen != txn_.generation() || !txn_.in_block()) return OCI_SUCCESS;
    queue_.close_later(name);
    if (!txn_.cursor_closed(gen)) return OCI_SUCCESS;
    // The block exists only for the queries' cursors, unless a function a
    // query called wrote: then the work is the caller's to commit or roll back.
    bool wrote = false;
    if (sword status = block_wrote(err, wrote); status != OCI_SUCCESS) return status;
    if (wrote) {
        txn_.work_joined();
        return OCI_SUCCESS;
    }
    end_reads_();
    return OCI_SUCCESS;
}

void Link::first_batch(const std::string& name, Batch batch) {
    batch.warning_code = warning_code_;
    batch.warning_text = std::move(warning_text_);
    clear_warning();
    if (batch.status != OCI_SUCCESS) kept_[name] = KeptCursor_{txn_.generation(), true};
    queue_.push_back(name, std::move(batch));
}

}  // namespace oci
