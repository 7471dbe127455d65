/*
 * Cursors of a link: names, whether one still exists, its end (CLOSE in
 * the next pipeline; the end of an implicit block with its last cursor),
 * and the rests of kept query cursors read into their queues before their
 * block ends, within bounds.
 */
#include <algorithm>

#include "oci_link.h"

namespace oci {

namespace {

// What a kept cursor's rest may cost when its block ends: it is read in
// FETCHes of kKeptRestChunk_ rows, up to kKeptRestRows_ rows and
// kKeptRestBytes_ bytes in memory.
constexpr ub4 kKeptRestChunk_ = 1000;
constexpr ub4 kKeptRestRows_ = 10000;
constexpr size_t kKeptRestBytes_ = size_t{8} << 20;

}  // namespace

sword Link::keep_cursor_rests(ErrorRecords& err) {
    drain_();
    for (auto& [name, kept] : kept_) {
        if (kept.generation != txn_.generation() || kept.outlived) continue;
        if (sword status = keep_rest_(err, name); status != OCI_SUCCESS) return status;
        kept.outlived = true;
    }
    return OCI_SUCCESS;
}

bool Link::holds_block_cursors_() const {
    return std::any_of(kept_.begin(), kept_.end(), [&](const auto& kept) {
        return kept.second.generation == txn_.generation() && !kept.second.outlived;
    });
}

sword Link::keep_rest_(ErrorRecords& err, const std::string& name) {
    const std::string fetch = "FETCH FORWARD " + std::to_string(kKeptRestChunk_) + " FROM " + name;
    std::vector<PgStep> steps{{PgStep::Kind::query, fetch, nullptr, false, false, false}};
    std::vector<PgResult> results;
    ub4 rows = 0;
    size_t bytes = 0;
    for (;;) {
        Batch batch;
        batch.asked = kKeptRestChunk_;
        batch.status = run(batch.records, steps, TxnUse::none, results);
        if (batch.status != OCI_SUCCESS) {
            // The cursor's own failure: its next fetch answers it. A lost
            // connection is everyone's.
            if (!alive_()) {
                err = batch.records;
                return batch.status;
            }
            queue_.push_back(name, std::move(batch));
            return OCI_SUCCESS;
        }
        batch.rows = std::move(results[0]);
        const int count = PQntuples(batch.rows.get());
        rows += static_cast<ub4>(count);
        bytes += batch.lengths.read(batch.rows.get()) * static_cast<size_t>(count);
        if (rows > kKeptRestRows_ || bytes > kKeptRestBytes_) {
            queue_.forget(name);
            Batch lost;
            lost.status = lost.records.set(ora::kFetchOutOfSequence, "fetch out of sequence");
            queue_.push_back(name, std::move(lost));
            return OCI_SUCCESS;
        }
        queue_.push_back(name, std::move(batch));
        if (static_cast<ub4>(count) < kKeptRestChunk_) return OCI_SUCCESS;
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
    if (outlived) return OCI_SUCCESS;   // the server cursor ended with its block
    if (gen != txn_.generation() || !txn_.in_block()) return OCI_SUCCESS;
    queue_.close_later(name);
    if (!txn_.cursor_closed(gen)) return OCI_SUCCESS;
    // The block exists only for the queries' cursors, unless a function a
    // query called wrote: then the work is the caller's to commit or roll back.
    bool wrote = false;
    if (sword status = block_wrote(err, wrote); status != OCI_SUCCESS) return status;
    if (wrote) {
        txn_.joined();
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
