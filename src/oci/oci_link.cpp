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

#include <cstring>

namespace oci {

namespace {

constexpr const char* kGuard_ = "SAVEPOINT zr_guard";
constexpr const char* kGuardRelease_ = "RELEASE SAVEPOINT zr_guard";
constexpr const char* kGuardUndo_ = "ROLLBACK TO SAVEPOINT zr_guard; RELEASE SAVEPOINT zr_guard";

// Server settings every session runs with: ISO dates and SQL-standard
// intervals (the texts the converters parse) and the compatibility schema
// ahead of pg_catalog, so Oracle's type names find its domains.
constexpr const char* kSessionOptions_ =
    "-c DateStyle=ISO,YMD -c IntervalStyle=sql_standard "
    "-c search_path=\"$user\",public,oracompat,pg_catalog";

void ignore_notice_(void*, const char*) {}

bool contains_(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

sword logon_error_(ErrorRecords& err, PGconn* conn) {
    const char* message = conn ? PQerrorMessage(conn) : "out of memory";
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if ((conn && PQconnectionNeedsPassword(conn)) || contains_(message, "password authentication failed") ||
        contains_(message, "no password supplied"))
        return err.set(ora::kLoginDenied, "invalid username/password; logon denied");
    if (contains_(message, "database") && contains_(message, "does not exist"))
        return err.set(ora::kUnknownService, "TNS:listener does not currently know of service requested (" +
                                                 text + ")");
    return err.set(ora::kNoListener, "TNS:no listener (" + text + ")");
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
            return PQsendQueryParams(conn, step.text.c_str(), count, types, values, lengths, formats, 0);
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

sword Link::open(ErrorRecords& err, const Logon& logon, std::unique_ptr<Link>& out) {
    const char* keywords[] = {"dbname", "user", "password", "application_name", "options",
                              "client_encoding", "connect_timeout", nullptr};
    const char* values[] = {logon.connect_string.c_str(),
                            logon.user.c_str(),
                            logon.password.c_str(),
                            logon.client_identifier.c_str(),
                            kSessionOptions_,
                            "UTF8",
                            "10",
                            nullptr};
    PgConn conn(PQconnectdbParams(keywords, values, 1));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) return logon_error_(err, conn.get());
    PQsetNoticeProcessor(conn.get(), ignore_notice_, nullptr);

    std::unique_ptr<Link> link(new Link());
    link->cancel_.reset(PQgetCancel(conn.get()));
    link->backend_pid_ = PQbackendPID(conn.get());
    link->conn_ = std::move(conn);
    // Oracle's defaults until ALTER SESSION changes them.
    link->nls.date.compile("DD-MON-RR");
    link->nls.timestamp.compile("DD-MON-RR HH.MI.SSXFF AM");
    link->nls.timestamp_tz.compile("DD-MON-RR HH.MI.SSXFF AM TZR");
    link->nls.time.compile("HH.MI.SSXFF AM");
    out = std::move(link);
    return OCI_SUCCESS;
}

bool Link::alive_() const { return conn_ && PQstatus(conn_.get()) == CONNECTION_OK; }

sword Link::fail_connection_(ErrorRecords& err) {
    std::string why = conn_ ? PQerrorMessage(conn_.get()) : "";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    transaction_ended();
    return err.set(ora::kEndOfChannel, "end-of-file on communication channel" + (why.empty() ? "" : " (" + why + ")"));
}

void Link::transaction_ended() {
    batches_.clear();
    in_txn_ = false;
    implicit_ = false;
    live_cursors_ = 0;
    pending_closes_.clear();
    ++generation_;
}

sword Link::exec(ErrorRecords& err, const char* sql, PgResult* out) {
    drain_();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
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
    Pipeline_ pipeline;
    if (sword status = start_(err, steps, use, pipeline); status != OCI_SUCCESS) return status;
    return finish_(err, pipeline, results, failed_step);
}

sword Link::start_(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use, Pipeline_& pipeline) {
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    PGconn* conn = conn_.get();
    pipeline.steps = steps.size();
    pipeline.begin = use != TxnUse::none && !in_txn_;
    pipeline.guard = in_txn_ && use != TxnUse::unguarded;
    pipeline.use = use;
    pipeline.sent.clear();

    if (!PQenterPipelineMode(conn)) return fail_connection_(err);
    auto send_own = [&](const std::string& sql) {
        pipeline.sent.push_back(-1);
        return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    bool ok = true;
    if (pipeline.begin) ok = send_own("BEGIN");
    if (pipeline.guard) ok = ok && send_own(kGuard_);
    if (in_txn_)
        for (const std::string& name : pending_closes_) ok = ok && send_own("CLOSE " + name);
    for (size_t i = 0; i < steps.size() && ok; ++i) {
        pipeline.sent.push_back(static_cast<long>(i));
        ok = send_(conn, steps[i]) == 1;
    }
    if (pipeline.guard) ok = ok && send_own(kGuardRelease_);
    ok = ok && PQpipelineSync(conn) == 1;
    if (!ok) {
        PQexitPipelineMode(conn);
        return fail_connection_(err);
    }
    if (in_txn_) pending_closes_.clear();
    return OCI_SUCCESS;
}

sword Link::finish_(ErrorRecords& err, Pipeline_& pipeline, std::vector<PgResult>& results, size_t* failed_step) {
    PGconn* conn = conn_.get();
    results.clear();
    results.resize(pipeline.steps);
    if (failed_step != nullptr) *failed_step = pipeline.steps;
    PgResult first_error;
    long first_error_step = -1;
    for (long who : pipeline.sent) {
        PgResult result(PQgetResult(conn));
        if (!result) return fail_connection_(err);
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);   // the command's end marker is NULL
        if (failed_(result.get()) && !first_error) {
            first_error_step = who;
            first_error = std::move(result);
            continue;
        }
        if (who >= 0) results[static_cast<size_t>(who)] = std::move(result);
    }
    PgResult sync(PQgetResult(conn));
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) return fail_connection_(err);
    PQexitPipelineMode(conn);

    if (first_error) {
        if (!alive_()) return fail_connection_(err);
        sword status = error_from_result(err, first_error.get(), conn);
        if (failed_step != nullptr && first_error_step >= 0) *failed_step = static_cast<size_t>(first_error_step);
        ErrorRecords ignored;
        if (pipeline.begin) {
            exec(ignored, "ROLLBACK");
            transaction_ended();
        } else if (pipeline.guard) {
            if (exec(ignored, kGuardUndo_) != OCI_SUCCESS) {
                exec(ignored, "ROLLBACK");
                transaction_ended();
            }
        } else if (in_txn_) {   // an unguarded statement failed: the block is lost
            exec(ignored, "ROLLBACK");
            transaction_ended();
        }
        return status;
    }
    if (pipeline.begin) {
        in_txn_ = true;
        implicit_ = pipeline.use == TxnUse::read_only;
    } else if (pipeline.use == TxnUse::need || pipeline.use == TxnUse::unguarded) {
        implicit_ = false;
    }
    return OCI_SUCCESS;
}

void Link::read_ahead(const std::string& cursor, ub4 nrows) {
    drain_();
    ahead_steps_.assign(1, PgStep{PgStep::Kind::query, "FETCH FORWARD " + std::to_string(nrows) + " FROM " + cursor, nullptr});
    ErrorRecords ignored;   // a failure to send shows again at the next call
    if (start_(ignored, ahead_steps_, TxnUse::read_only, ahead_) != OCI_SUCCESS) return;
    ahead_cursor_ = cursor;
    ahead_generation_ = generation_;
    ahead_asked_ = nrows;
    ahead_active_ = true;
}

void Link::drain_() {
    if (!ahead_active_) return;
    ahead_active_ = false;
    Batch batch;
    batch.asked = ahead_asked_;
    std::vector<PgResult> results;
    batch.status = finish_(batch.records, ahead_, results);
    if (!results.empty()) batch.rows = std::move(results[0]);
    // A batch that outlived its block (and so its cursor) is dropped.
    if (ahead_generation_ == generation_ || batch.status != OCI_SUCCESS)
        batches_[ahead_cursor_].push_back(std::move(batch));
}

bool Link::take_batch(const std::string& cursor, ub8 gen, Batch& out) {
    auto found = batches_.find(cursor);
    if ((found == batches_.end() || found->second.empty()) && reading_ahead(cursor)) {
        drain_();
        found = batches_.find(cursor);
    }
    if (found == batches_.end() || found->second.empty()) return false;
    Batch batch = std::move(found->second.front());
    found->second.pop_front();
    if (found->second.empty()) batches_.erase(found);
    if (gen != generation_ && batch.status == OCI_SUCCESS) return false;
    out = std::move(batch);
    return true;
}

void Link::keep_batch(const std::string& cursor, Batch batch) { batches_[cursor].push_front(std::move(batch)); }

sword Link::commit(ErrorRecords& err) {
    if (!in_txn_) return OCI_SUCCESS;
    sword status = exec(err, "COMMIT");
    transaction_ended();
    return status;
}

sword Link::rollback(ErrorRecords& err) {
    if (!in_txn_) return OCI_SUCCESS;
    sword status = exec(err, "ROLLBACK");
    transaction_ended();
    return status;
}

std::string Link::new_cursor_name() { return "zr_cursor_" + std::to_string(++cursor_serial_); }

sword Link::cursor_done(ErrorRecords& err, const std::string& name, ub8 gen) {
    if (reading_ahead(name)) drain_();
    batches_.erase(name);
    if (gen != generation_ || !in_txn_) return OCI_SUCCESS;
    if (live_cursors_ > 0) --live_cursors_;
    if (implicit_ && live_cursors_ == 0 && global_id.empty()) return commit(err);
    pending_closes_.push_back(name);
    return OCI_SUCCESS;
}

void Link::cancel() {
    if (!cancel_) return;
    char message[256];
    PQcancel(cancel_.get(), message, sizeof message);
}

}  // namespace oci
