/*
 * The link: logon, pipelines with the statement guard, transaction and
 * cursor bookkeeping, cancel.
 *
 * A pipeline is sent whole and then read whole: BEGIN or SAVEPOINT, pending
 * CLOSEs, the steps, RELEASE, one sync. Results are command tags and row
 * descriptions only (rows travel in FETCH results of single-step
 * pipelines), so the server never blocks on a full socket while the layer is
 * still sending.
 */
#include "oci_link.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "oci_connect.h"

namespace oci {

namespace {

constexpr const char* kGuard_ = "SAVEPOINT zr_guard";
constexpr const char* kGuardRelease_ = "RELEASE SAVEPOINT zr_guard";
constexpr const char* kGuardUndo_ = "ROLLBACK TO SAVEPOINT zr_guard; RELEASE SAVEPOINT zr_guard";
// What a kept cursor's rest may cost when its block ends: it is read in
// FETCHes of kKeptRestChunk_ rows, up to kKeptRestRows_ rows and
// kKeptRestBytes_ bytes in memory.
constexpr ub4 kKeptRestChunk_ = 1000;
constexpr ub4 kKeptRestRows_ = 10000;
constexpr size_t kKeptRestBytes_ = size_t{8} << 20;
constexpr const char* kWriteProbe_ = "SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NOT NULL";
// A row's savepoint commands go as named statements, made once per session:
// a command sent by text would take the unnamed statement, which holds the
// rows' own prepared statement.
constexpr const char* kRowName_ = "zr_row_savepoint";
constexpr const char* kRowReleaseName_ = "zr_row_release";

// Server settings every session runs with: ISO dates and SQL-standard
// intervals (the texts the converters parse) and the compatibility schema
// ahead of pg_catalog, so Oracle's type names find its domains.
constexpr const char* kSessionOptions_ =
    "-c DateStyle=ISO,YMD -c IntervalStyle=sql_standard "
    "-c search_path=\"$user\",public,oracompat,pg_catalog";

// Notices are dropped but for a WARNING whose message starts "ORA-nnnnn:",
// which is how a server function reports an Oracle warning: the first one
// of a call is kept for it (Link::take_warning).
void notice_(void* arg, const PGresult* notice) {
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    if (severity == nullptr || message == nullptr || std::strcmp(severity, "WARNING") != 0) return;
    static_cast<Link*>(arg)->server_warning(message);
}

bool contains_(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Logs why a logon failed (host, port, socket path: for the operator only)
// and answers with the fixed text of the Oracle error it maps to.
sword logon_error_(ErrorRecords& err, PGconn* conn) {
    const char* message = conn ? PQerrorMessage(conn) : "out of memory";
    log_logon_failure(message);
    if ((conn && PQconnectionNeedsPassword(conn)) || contains_(message, "password authentication failed") ||
        contains_(message, "no password supplied"))
        return err.set(ora::kLoginDenied, ora::kLoginDeniedText);
    if (contains_(message, "database") && contains_(message, "does not exist"))
        return err.set(ora::kUnknownService, ora::kUnknownServiceText);
    return err.set(ora::kNoListener, ora::kNoListenerText);
}

sword send_(PGconn* conn, const PgStep& step) {
    const PgParams* p = step.params;
    int count = p ? static_cast<int>(p->values.size()) : 0;
    const Oid* types = p && count ? p->types.data() : nullptr;
    const char* const* values = p && count ? p->values.data() : nullptr;
    const int* lengths = p && count ? p->lengths.data() : nullptr;
    const int* formats = p && count ? p->formats.data() : nullptr;
    switch (step.kind) {
        case PgStep::Kind::query:
            return PQsendQueryParams(conn, step.text.c_str(), count, types, values, lengths, formats,
                                     step.binary_rows ? 1 : 0);
        case PgStep::Kind::prepare: return PQsendPrepare(conn, "", step.text.c_str(), count, types);
        case PgStep::Kind::exec_prepared: return PQsendQueryPrepared(conn, "", count, values, lengths, formats, 0);
        case PgStep::Kind::describe_statement: return PQsendDescribePrepared(conn, "");
        case PgStep::Kind::describe_portal: return PQsendDescribePortal(conn, step.text.c_str());
    }
    return 0;
}

bool failed_(const PGresult* result) {
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
}

}  // namespace

void PgParams::resize(size_t count) {
    texts.assign(count, {});
    is_null.assign(count, 1);
    formats.assign(count, 0);
    types.assign(count, 0);
}

void PgParams::seal() {
    values.resize(texts.size());
    lengths.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        values[i] = is_null[i] ? nullptr : texts[i].data();
        lengths[i] = static_cast<int>(texts[i].size());
    }
}

sword Link::open(ErrorRecords& err, const Logon& logon, CancelSlot& slot, std::unique_ptr<Link>& out) {
    ConnectTarget target;
    if (!connect_target_parse(logon.connect_string, target))
        return err.set(ora::kUnresolvedConnect, ora::kUnresolvedConnectText);
    // libpq would take an empty password from PGPASSWORD or the password
    // file of the gateway process: refused before any connection is made.
    if (logon.user.empty() || logon.password.empty()) return err.set(ora::kLoginDenied, ora::kLoginDeniedText);
    const char* keywords[10];
    const char* values[10];
    size_t count = 0;
    auto add = [&](const char* keyword, const std::string& value) {
        if (value.empty()) return;   // libpq's default (PGHOST, PGPORT, the user's name)
        keywords[count] = keyword;
        values[count++] = value.c_str();
    };
    add("host", target.host);
    add("port", target.port);
    add("dbname", target.database);
    add("user", logon.user);
    add("password", logon.password);
    add("application_name", logon.client_identifier);
    const std::string options = kSessionOptions_, encoding = "UTF8", timeout = "10";
    add("options", options);
    add("client_encoding", encoding);
    add("connect_timeout", timeout);
    keywords[count] = values[count] = nullptr;
    // expand_dbname 0: the database name is a name, never a connection string.
    PgConn conn(PQconnectdbParams(keywords, values, 0));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) return logon_error_(err, conn.get());
    std::unique_ptr<Link> link(new Link());
    PQsetNoticeReceiver(conn.get(), notice_, link.get());
    link->cancel_.reset(PQgetCancel(conn.get()));
    link->backend_pid_ = PQbackendPID(conn.get());
    link->conn_ = std::move(conn);
    link->client_identifier_ = logon.client_identifier;
    link->slot_ = &slot;
    slot.armed.store(false);
    slot.cancel.store(link->cancel_.get());
    // Oracle's defaults until ALTER SESSION changes them.
    link->nls.date.compile("DD-MON-RR");
    link->nls.timestamp.compile("DD-MON-RR HH.MI.SSXFF AM");
    link->nls.timestamp_tz.compile("DD-MON-RR HH.MI.SSXFF AM TZR");
    link->nls.time.compile("HH.MI.SSXFF AM");
    out = std::move(link);
    return OCI_SUCCESS;
}

Link::~Link() {
    if (slot_ == nullptr) return;
    // Take the key back, then wait out any OCIBreak still holding it: a
    // break is a few instructions and one PQcancel, never a wait on us.
    PGcancel* mine = cancel_.get();
    slot_->cancel.compare_exchange_strong(mine, nullptr);
    while (slot_->readers.load() != 0) std::this_thread::yield();
    // cancel_ and conn_ are freed after this body.
}

void CancelSlot::interrupt() noexcept {
    readers.fetch_add(1);
    PGcancel* key = cancel.load();
    if (key != nullptr && armed.load()) {
        char message[256];
        PQcancel(key, message, sizeof message);
    }
    readers.fetch_sub(1);
}

void CancelSlot::arm(bool on) noexcept {
    if (on) {
        armed.store(true);
        return;
    }
    if (!armed.exchange(false)) return;
    // A break that saw the slot armed has its cancel delivered before the
    // owner sends anything more.
    while (readers.load() != 0) std::this_thread::yield();
}

bool Link::alive_() const { return conn_ && PQstatus(conn_.get()) == CONNECTION_OK; }

sword Link::fail_connection_(ErrorRecords& err) {
    std::string why = conn_ ? PQerrorMessage(conn_.get()) : "";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    kept_.clear();   // the session's cursors go with it
    transaction_ended();
    ahead_active_ = false;
    conn_.reset();   // whatever the server still sends is never read
    return err.set(ora::kEndOfChannel, "end-of-file on communication channel" + (why.empty() ? "" : " (" + why + ")"));
}

void Link::transaction_ended(bool committed) {
    // Kept cursors whose rest was read outlive the block; those still open
    // on the server end with it.
    std::set<std::string> surviving;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (!it->second.outlived) {
            it = kept_.erase(it);
            continue;
        }
        surviving.insert(it->first);
        ++it;
    }
    queue_.clear(surviving);
    moved_rows_.clear();
    txn_.ended(committed);
}

void Link::lose_block_(ErrorRecords& err, bool had_writes) {
    if (alive_()) {
        PgResult ignored(PQexec(conn_.get(), "ROLLBACK"));
    }
    transaction_ended();
    if (had_writes) err.prepend(ora::kTransactionRolledBack, "transaction rolled back");
}

sword Link::apply_identifier_(ErrorRecords& err) {
    const char* values[] = {client_identifier_.c_str()};
    PgResult result(PQexecParams(conn_.get(), "SELECT pg_catalog.set_config('application_name', $1, false)", 1,
                                 nullptr, values, nullptr, nullptr, 0));
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        if (!alive_()) return fail_connection_(err);
        return error_from_result(err, result.get(), conn_.get());
    }
    // In an open block a rollback (of it, or to a savepoint) can undo it again.
    txn_.identifier_applied();
    return OCI_SUCCESS;
}

void Link::refresh_identifier_() {
    if (!txn_.identifier_undone() || !alive_()) return;
    ErrorRecords ignored;   // still stale on failure: tried again before the next command
    (void)apply_identifier_(ignored);
}

sword Link::set_client_identifier(ErrorRecords& err, const std::string& id) {
    drain_();
    client_identifier_ = id;
    txn_.identifier_changed();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    return apply_identifier_(err);
}

sword Link::exec(ErrorRecords& err, const char* sql, PgResult* out) {
    drain_();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    refresh_identifier_();
    PgResult result(PQexec(conn_.get(), sql));
    if (!result || failed_(result.get())) {
        if (!alive_()) return fail_connection_(err);
        return error_from_result(err, result.get(), conn_.get());
    }
    if (out != nullptr) *out = std::move(result);
    return OCI_SUCCESS;
}

sword Link::run(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use, std::vector<PgResult>& results,
                size_t* failed_step) {
    drain_();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    refresh_identifier_();
    Pipeline_ pipeline;
    if (sword status = start_(err, steps, use, pipeline); status != OCI_SUCCESS) return status;
    return finish_(err, pipeline, steps, true, results, failed_step);
}

sword Link::start_(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use, Pipeline_& pipeline) {
    using Sent = Pipeline_::Sent;
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    PGconn* conn = conn_.get();
    pipeline.steps = steps.size();
    pipeline.begin = use != TxnUse::none && !txn_.in_block();
    // A FETCH that can lose nothing but its own cursor needs no guard.
    const bool lone_read = use == TxnUse::fetch && txn_.lone_read();
    pipeline.guard = txn_.in_block() && use != TxnUse::unguarded && !lone_read;
    pipeline.use = use;
    pipeline.sent.clear();

    const bool row_savepoints =
        std::any_of(steps.begin(), steps.end(), [](const PgStep& step) { return step.own_savepoint; });
    if (row_savepoints && !row_statements_ready_) {
        PgResult made(PQprepare(conn, kRowName_, "SAVEPOINT zr_row", 0, nullptr));
        PgResult made_release(PQprepare(conn, kRowReleaseName_, "RELEASE SAVEPOINT zr_row", 0, nullptr));
        if (!made || failed_(made.get()) || !made_release || failed_(made_release.get())) {
            if (!alive_()) return fail_connection_(err);
            return error_from_result(err, failed_(made.get()) ? made.get() : made_release.get(), conn);
        }
        row_statements_ready_ = true;
    }

    if (!PQenterPipelineMode(conn)) return fail_connection_(err);
    // The server sends each command's results as soon as it is done with
    // it (a flush request after each), so the layer knows which command
    // runs when it arms the cancel (finish_).
    auto flushed = [&](int sent) { return sent == 1 && PQsendFlushRequest(conn) == 1; };
    auto send_own = [&](Sent kind, const std::string& sql, size_t step = 0) {
        pipeline.sent.push_back({kind, step});
        return flushed(PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    };
    auto send_named = [&](Sent kind, const char* name, size_t step) {
        pipeline.sent.push_back({kind, step});
        return flushed(PQsendQueryPrepared(conn, name, 0, nullptr, nullptr, nullptr, 0));
    };
    bool ok = true;
    if (pipeline.begin) ok = send_own(Sent::begin, "BEGIN");
    if (pipeline.guard) ok = ok && send_own(Sent::guard, kGuard_);
    for (const std::string& name : queue_.closes()) ok = ok && send_own(Sent::close, "CLOSE " + name);
    for (size_t i = 0; i < steps.size() && ok; ++i) {
        if (steps[i].own_savepoint) ok = send_named(Sent::row_savepoint, kRowName_, i);
        pipeline.sent.push_back({Sent::step, i, steps[i].own_savepoint});
        ok = ok && flushed(send_(conn, steps[i]));
        if (steps[i].own_savepoint) ok = ok && send_named(Sent::row_release, kRowReleaseName_, i);
    }
    if (pipeline.guard) ok = ok && send_own(Sent::guard_release, kGuardRelease_);
    // An unguarded read runs the query's functions too: should one write,
    // the block holds work from then on and later reads are guarded.
    if (lone_read) ok = ok && send_own(Sent::write_probe, kWriteProbe_);
    ok = ok && PQpipelineSync(conn) == 1;
    if (!ok) {
        PQexitPipelineMode(conn);
        return fail_connection_(err);
    }
    queue_.closes_sent();
    return OCI_SUCCESS;
}

sword Link::finish_(ErrorRecords& err, Pipeline_& pipeline, std::span<const PgStep> steps, bool cancellable,
                    std::vector<PgResult>& results, size_t* failed_step) {
    using Sent = Pipeline_::Sent;
    PGconn* conn = conn_.get();
    results.clear();
    results.resize(pipeline.steps);
    if (failed_step != nullptr) *failed_step = pipeline.steps;
    PgResult first_error;
    const Pipeline_::Command* failed = nullptr;
    bool wrote = false;
    // Armed while the server may be running a caller's statement: every
    // result before the command awaited has come, so the server is done
    // with those commands, and a cancel sent now finds this one or a later
    // one (a RELEASE behind the statement, undone through the guard).
    auto arm_for = [&](size_t index) {
        const Pipeline_::Command* command = index < pipeline.sent.size() ? &pipeline.sent[index] : nullptr;
        slot_->arm(cancellable && command != nullptr && command->kind == Sent::step && steps[command->step].cancellable);
    };
    for (size_t index = 0; index < pipeline.sent.size(); ++index) {
        const Pipeline_::Command& command = pipeline.sent[index];
        arm_for(index);
        PgResult result(PQgetResult(conn));
        // The command's end marker (NULL) may wait for the next command's
        // first message: the server runs that one meanwhile.
        arm_for(index + 1);
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
        if (!result) {
            slot_->arm(false);
            return fail_connection_(err);
        }
        if (failed_(result.get()) && !first_error) {
            failed = &command;
            first_error = std::move(result);
            continue;
        }
        if (command.kind == Sent::step) results[command.step] = std::move(result);
        if (command.kind == Sent::write_probe)
            wrote = PQntuples(result.get()) == 1 && PQgetvalue(result.get(), 0, 0)[0] == 't';
    }
    PgResult sync(PQgetResult(conn));
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) return fail_connection_(err);
    PQexitPipelineMode(conn);

    if (first_error) {
        if (!alive_()) return fail_connection_(err);
        sword status = error_from_result(err, first_error.get(), conn);
        const bool had_writes = txn_.holds_work();
        std::string undo;    // restores the block to where the failure undoes only its own work
        bool keeps_rows = false;
        switch (failed->kind) {
            case Sent::step:
            case Sent::row_release:
                if (failed->kind == Sent::row_release || failed->own_savepoint) {
                    undo = std::string("ROLLBACK TO SAVEPOINT zr_row; RELEASE SAVEPOINT ") +
                           (pipeline.guard ? "zr_guard" : "zr_row");
                    keeps_rows = true;
                } else if (pipeline.guard) {
                    undo = kGuardUndo_;
                }
                break;
            case Sent::close:
            case Sent::row_savepoint:
            case Sent::guard_release:
            case Sent::write_probe:
                if (pipeline.guard) undo = kGuardUndo_;
                break;
            case Sent::begin:
            case Sent::guard: break;
        }
        if (!undo.empty()) {
            PgResult restored(PQexec(conn, undo.c_str()));
            if (restored && PQresultStatus(restored.get()) == PGRES_COMMAND_OK) {
                if (keeps_rows && pipeline.begin) txn_.began(false);
                if (failed_step != nullptr && failed->kind != Sent::row_savepoint && failed->kind != Sent::close &&
                    failed->kind != Sent::guard_release && failed->kind != Sent::write_probe)
                    *failed_step = failed->step;
                refresh_identifier_();
                return status;
            }
            if (!alive_()) return fail_connection_(err);
            lose_block_(err, had_writes);
        } else if (pipeline.begin) {
            lose_block_(err, false);   // the block began here: nothing else was in it
            if (failed_step != nullptr && failed->kind == Sent::step) *failed_step = failed->step;
        } else if (txn_.in_block()) {
            lose_block_(err, had_writes);   // an unguarded command failed: the block cannot be kept
        } else if (failed_step != nullptr && failed->kind == Sent::step) {
            *failed_step = failed->step;
        }
        refresh_identifier_();
        return status;
    }
    if (pipeline.begin) txn_.began(pipeline.use == TxnUse::read_only || pipeline.use == TxnUse::fetch);
    else if (pipeline.use == TxnUse::need || pipeline.use == TxnUse::unguarded || wrote) txn_.joined();
    if (pipeline.use == TxnUse::unguarded) {
        txn_.savepoint_rolled_back();   // the caller's ROLLBACK TO may have undone it
        refresh_identifier_();
    }
    return OCI_SUCCESS;
}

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
}

void Link::pull_ahead() {
    // Only reads: the rows are parsed, and their notices seen, when the
    // batch is collected, as before.
    if (ahead_active_) (void)PQconsumeInput(conn_.get());
}

void Link::drain_(bool cancellable) {
    if (!ahead_active_) return;
    ahead_active_ = false;
    Batch batch;
    batch.asked = ahead_asked_;
    std::vector<PgResult> results;
    batch.status = finish_(batch.records, ahead_, ahead_steps_, cancellable, results);
    if (!results.empty()) batch.rows = std::move(results[0]);
    // A batch that outlived its block (and so its cursor) is dropped.
    if (cursor_alive(ahead_cursor_, ahead_generation_) || batch.status != OCI_SUCCESS)
        queue_.push_back(ahead_cursor_, std::move(batch));
}

bool Link::take_batch(const std::string& cursor, ub8 gen, Batch& out) {
    // The caller waits on its own FETCH: a break may end it.
    if (!queue_.has_batch(cursor) && reading_ahead(cursor)) drain_(true);
    Batch batch;
    if (!queue_.pop(cursor, batch)) return false;
    if (!cursor_alive(cursor, gen) && batch.status == OCI_SUCCESS) return false;
    out = std::move(batch);
    return true;
}

sword Link::flush_closes_(ErrorRecords& err) {
    if (queue_.closes().empty() || !alive_()) return OCI_SUCCESS;
    std::vector<PgResult> results;
    return run(err, {}, TxnUse::none, results);
}

sword Link::commit(ErrorRecords& err) {
    bool reads = false;
    if (sword status = only_reads_(err, reads); status != OCI_SUCCESS || reads) return status;
    return end_block_(err, true);
}

sword Link::rollback(ErrorRecords& err) {
    bool reads = false;
    if (sword status = only_reads_(err, reads); status != OCI_SUCCESS || reads) return status;
    return end_block_(err, false);
}

sword Link::commit_block(ErrorRecords& err) { return end_block_(err, true); }

sword Link::only_reads_(ErrorRecords& err, bool& reads) {
    reads = false;
    if (!txn_.in_block() || !txn_.implicit() || !txn_.branch_id.empty() || !holds_block_cursors_())
        return OCI_SUCCESS;
    bool wrote = false;
    if (sword status = block_wrote(err, wrote); status != OCI_SUCCESS) return status;
    if (wrote) txn_.joined();
    reads = !wrote;
    return OCI_SUCCESS;
}

sword Link::end_block_(ErrorRecords& err, bool commit) {
    if (!txn_.in_block()) return OCI_SUCCESS;
    if (sword status = keep_cursor_rests(err); status != OCI_SUCCESS) return status;
    if (sword status = flush_closes_(err); status != OCI_SUCCESS) return status;
    sword status = exec(err, commit ? "COMMIT" : "ROLLBACK");
    transaction_ended(commit && status == OCI_SUCCESS);   // a committed identifier stays
    refresh_identifier_();
    return status;
}

sword Link::keep_cursor_rests(ErrorRecords& err) {
    drain_();
    for (auto& [name, kept] : kept_) {
        if (kept.generation != txn_.generation() || kept.outlived) continue;
        if (sword status = keep_rest_(err, name); status != OCI_SUCCESS) return status;
        kept.outlived = true;
    }
    return OCI_SUCCESS;
}

sword Link::block_wrote(ErrorRecords& err, bool& wrote) {
    wrote = false;
    if (!txn_.in_block()) return OCI_SUCCESS;
    PgResult assigned;
    if (sword status = exec(err, "SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NOT NULL", &assigned);
        status != OCI_SUCCESS)
        return status;
    wrote = PQgetvalue(assigned.get(), 0, 0)[0] == 't';
    return OCI_SUCCESS;
}

namespace {

// Moved rows kept per transaction, and anonymous blocks kept per session:
// bounds on what a peer can make the link hold.
constexpr size_t kMaxMovedRows_ = 100000;
constexpr size_t kMaxBlockProcedures_ = 256;
constexpr size_t kMaxWarningText_ = 512;
// Moves followed from one ROWID: more only by a cycle.
constexpr int kMaxMoveChain_ = 1000;

std::string row_key_(Oid table, const std::string& ctid) { return std::to_string(table) + ":" + ctid; }

}  // namespace

void Link::row_moved(Oid table, const std::string& from, const std::string& to) {
    if (moved_rows_.size() >= kMaxMovedRows_) moved_rows_.clear();   // older ROWIDs then miss, never mislead
    moved_rows_[row_key_(table, from)] = to;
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

std::string Link::row_now(Oid table, const std::string& ctid) const {
    std::string now = ctid;
    for (int i = 0; i < kMaxMoveChain_; ++i) {
        auto found = moved_rows_.find(row_key_(table, now));
        if (found == moved_rows_.end()) break;
        now = found->second;
    }
    return now;
}

std::string Link::block_procedure(const std::string& key) const {
    auto found = block_procs_.find(key);
    return found == block_procs_.end() ? std::string() : found->second;
}

std::string Link::block_procedure_made(const std::string& key, const std::string& name) {
    std::string evicted;
    if (block_procs_.size() >= kMaxBlockProcedures_ && !block_order_.empty()) {
        evicted = block_procs_[block_order_.front()];
        block_procs_.erase(block_order_.front());
        block_order_.pop_front();
    }
    block_procs_[key] = name;
    block_order_.push_back(key);
    return evicted;
}

void Link::block_procedure_lost(const std::string& key) {
    block_procs_.erase(key);
    block_order_.erase(std::remove(block_order_.begin(), block_order_.end(), key), block_order_.end());
}

void Link::server_warning(std::string_view message) {
    if (warning_code_ != 0 || message.size() < 10 || message.substr(0, 4) != "ORA-" || message[9] != ':') return;
    sb4 code = 0;
    for (char c : message.substr(4, 5)) {
        if (c < '0' || c > '9') return;
        code = code * 10 + (c - '0');
    }
    message.remove_prefix(10);
    while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
    warning_code_ = code;
    warning_text_.assign(message.substr(0, kMaxWarningText_));
}

bool Link::take_warning(ErrorRecords& err) {
    if (warning_code_ == 0) return false;
    err.warn(warning_code_, warning_text_);
    clear_warning();
    return true;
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
    if (!wrote) return commit(err);
    txn_.joined();
    return OCI_SUCCESS;
}
}  // namespace oci
