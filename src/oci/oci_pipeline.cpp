/*
 * Pipelines of a link: the steps of one call sent as one round trip with
 * the commands the transaction rules add (BEGIN or the guard SAVEPOINT,
 * pending CLOSEs, RELEASE, the write probe), then read whole, and a failure
 * mapped back to the step that caused it, the block restored to where that
 * failure undoes only its own work.
 *
 * A pipeline is sent whole and then read whole: BEGIN or SAVEPOINT, pending
 * CLOSEs, the steps, RELEASE, one sync. The layer's own commands go as
 * named statements (Link::Own), each prepared in the pipeline that first
 * sends it. Results are command tags and row
 * descriptions only (rows travel in FETCH results of single-step
 * pipelines, and in a query's first FETCH, which only the write probe
 * follows), so the server never blocks on a full socket while the layer is
 * still sending more than a few bytes.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "oci_link.h"

namespace oci {

namespace {

constexpr const char* kGuardUndo_ = "ROLLBACK TO SAVEPOINT zr_guard; RELEASE SAVEPOINT zr_guard";
// What a ROLLBACK TO SAVEPOINT left of the session's cursors and of the
// temporary procedures of its anonymous blocks.
constexpr const char* kSurvivors_ =
    "SELECT 'c', name FROM pg_catalog.pg_cursors UNION ALL "
    "SELECT 'p', proname::text FROM pg_catalog.pg_proc WHERE pronamespace = pg_catalog.pg_my_temp_schema()";

// The layer's own statements, in Link::Own's order. A row's savepoint
// commands must be named in any case: a command sent by text would take the
// unnamed statement, which holds the rows' own prepared statement.
struct OwnStatement {
    const char* name;
    const char* sql;
    int params;
};
constexpr OwnStatement kOwn_[] = {
    {"zr_begin", "BEGIN", 0},
    {"zr_guard", "SAVEPOINT zr_guard", 0},
    {"zr_guard_release", "RELEASE SAVEPOINT zr_guard", 0},
    {"zr_write_probe", kWriteProbe, 0},
    {"zr_row_savepoint", "SAVEPOINT zr_row", 0},
    {"zr_row_release", "RELEASE SAVEPOINT zr_row", 0},
    // Compared in plain SQL, operators named in full (the session's path
    // puts the peer's schemas first); only a difference calls
    // ddl_unchanged, which fails the check with its error. A PL/pgSQL call
    // with its own search path costs the server several times the
    // comparison, on every request that uses a kept description.
    {"zr_ddl_check",
     "SELECT CASE WHEN COALESCE(pg_catalog.pg_sequence_last_value('oracompat.ddl_serial'::pg_catalog.regclass) "
     "OPERATOR(pg_catalog.=) $1::pg_catalog.int8, false) AND ($2::pg_catalog.text IS NULL OR "
     "COALESCE(oracompat.ddl_context() OPERATOR(pg_catalog.=) $2::pg_catalog.text, false)) THEN NULL "
     "ELSE oracompat.ddl_unchanged($1::pg_catalog.int8, $2::pg_catalog.text, "
     "CASE WHEN $2::pg_catalog.text IS NOT NULL THEN oracompat.ddl_context() END) END",
     2},
};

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
        case PgStep::Kind::ddl_check: return 0;   // one of the layer's own statements (Link::start_)
    }
    return 0;
}

// SQLSTATE invalid_sql_statement_name: no prepared statement of that name.
constexpr const char* kNoSuchStatement_ = "26000";

bool sqlstate_is_(const PGresult* result, const char* state) {
    const char* field = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return field != nullptr && std::string_view(field) == state;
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

sword Link::exec(ErrorRecords& err, const char* sql, PgResult* out) {
    drain_();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    refresh_identifier_();
    ++round_trips_;
    txn_.command_sent();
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
    // The COMMIT that ended a block of reads is read behind this pipeline's
    // commands (finish_), in the same round trip; no read-ahead is then in
    // flight (end_reads_ collected it).
    if (!end_pending_ || txn_.identifier_undone()) drain_();
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    if (sword status = settle(err, use); status != OCI_SUCCESS) return status;
    refresh_identifier_();
    Pipeline_ pipeline;
    ++round_trips_;
    const CancelSlot::Call call(
        *slot_, std::any_of(steps.begin(), steps.end(), [](const PgStep& step) { return step.cancellable; }));
    if (sword status = start_(err, steps, use, pipeline); status != OCI_SUCCESS) return status;
    return finish_(err, pipeline, steps, true, results, failed_step);
}

sword Link::list_own_statements_(ErrorRecords& err) {
    own_maybe_dropped_ = false;
    // A query that cannot fail: a failed PREPARE would end the caller's transaction.
    ++round_trips_;
    PgResult listed(PQexec(conn_.get(),
                           "SELECT name FROM pg_catalog.pg_prepared_statements WHERE pg_catalog.starts_with(name, 'zr_') AND NOT from_sql"));
    if (!listed || failed_(listed.get())) {
        if (!alive_()) return fail_connection_(err);
        return error_from_result(err, listed.get(), conn_.get());
    }
    own_prepared_.fill(false);
    for (int r = 0; r < PQntuples(listed.get()); ++r) {
        const std::string_view name = PQgetvalue(listed.get(), r, 0);
        for (size_t own = 0; own < own_prepared_.size(); ++own)
            if (name == kOwn_[own].name) own_prepared_[own] = true;
    }
    return OCI_SUCCESS;
}

bool Link::armed_whole_(const Pipeline_& pipeline) {
    return pipeline.use == TxnUse::first_rows && pipeline.plan.begin && !pipeline.plan.guard;
}

sword Link::start_(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use, Pipeline_& pipeline) {
    using Sent = Pipeline_::Sent;
    if (!alive_()) return err.set(ora::kNotConnected, "not connected to ORACLE");
    PGconn* conn = conn_.get();
    pipeline.steps = steps.size();
    pipeline.plan = txn_.plan(use);
    pipeline.use = use;
    pipeline.sent.clear();
    txn_.command_sent();
    const TxnPlan& plan = pipeline.plan;

    if (own_maybe_dropped_) {
        if (!collect_end_()) return fail_connection_(err);   // no PQexec in pipeline mode
        if (sword status = list_own_statements_(err); status != OCI_SUCCESS) return status;
    }

    if (!PQenterPipelineMode(conn)) return fail_connection_(err);
    // The server sends a command's results as soon as it is done with it
    // when the next command differs in whether a break may end it (a flush
    // request between them), so the layer knows which command runs when it
    // arms the cancel (finish_). Commands alike travel back together. A
    // pipeline armed whole has no such boundary: its results come at once.
    const bool armed_whole = armed_whole_(pipeline);
    bool started = false, last_armed = false;
    auto boundary = [&](bool armed) {
        const bool ok = armed_whole || !started || armed == last_armed || PQsendFlushRequest(conn) == 1;
        started = true;
        last_armed = armed;
        return ok;
    };
    auto send_text = [&](Sent kind, const std::string& sql) {
        pipeline.sent.push_back({kind, 0});
        return boundary(false) && PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    // Prepared in this pipeline, ahead of their first run.
    std::array<bool, static_cast<size_t>(Own::count_)> preparing{};
    // Behind a step that may have dropped them, the own statements go as text.
    bool own_as_text = false;
    // `values`: the statement's parameters, as many as it takes.
    auto send_own = [&](Sent kind, Own own, size_t step = 0, bool armed = false,
                        const char* const* values = nullptr) {
        const size_t at = static_cast<size_t>(own);
        const OwnStatement& statement = kOwn_[at];
        if (own_as_text) {
            pipeline.sent.push_back({kind, step});
            return boundary(armed) && PQsendQueryParams(conn, statement.sql, statement.params, nullptr,
                                                        statement.params > 0 ? values : nullptr, nullptr, nullptr,
                                                        0) == 1;
        }
        if (!own_prepared_[at] && !preparing[at]) {
            preparing[at] = true;
            pipeline.sent.push_back({Sent::own_prepare, step, false, own});
            if (!boundary(false) || PQsendPrepare(conn, statement.name, statement.sql, statement.params, nullptr) != 1)
                return false;
        }
        pipeline.sent.push_back({kind, step});
        return boundary(armed) && PQsendQueryPrepared(conn, statement.name, statement.params,
                                                      statement.params > 0 ? values : nullptr, nullptr, nullptr, 0) == 1;
    };
    bool ok = true;
    bool context_checked = false;
    if (plan.begin) ok = send_own(Sent::begin, Own::begin);
    if (plan.guard) ok = ok && send_own(Sent::guard, Own::guard);
    for (const std::string& name : queue_.closes()) ok = ok && send_text(Sent::close, "CLOSE " + name);
    for (size_t i = 0; i < steps.size() && ok; ++i) {
        if (steps[i].own_savepoint) ok = send_own(Sent::row_savepoint, Own::row_savepoint, i);
        if (steps[i].kind == PgStep::Kind::ddl_check) {
            // The serial the step names, and, at the pipeline's first check,
            // what names meant when the kept descriptions were made: nothing
            // the pipeline runs between its checks (a PREPARE, a DECLARE)
            // changes that, so a later check reads the serial alone.
            const char* const check[] = {steps[i].text.c_str(), context_checked ? nullptr : checked_context().c_str()};
            context_checked = true;
            ok = ok && send_own(Sent::step, Own::ddl_check, i, steps[i].cancellable, check);
        } else {
            pipeline.sent.push_back({Sent::step, i, steps[i].own_savepoint});
            ok = ok && boundary(steps[i].cancellable) && send_(conn, steps[i]) == 1;
            own_as_text = own_as_text || steps[i].deallocates;
            own_maybe_dropped_ = own_maybe_dropped_ || steps[i].deallocates;
        }
        if (steps[i].own_savepoint) ok = ok && send_own(Sent::row_release, Own::row_release, i);
    }
    if (plan.release_guard) ok = ok && send_own(Sent::guard_release, Own::guard_release);
    if (plan.probe) ok = ok && send_own(Sent::write_probe, Own::write_probe);
    if (use == TxnUse::to_savepoint) ok = ok && send_text(Sent::survivors, kSurvivors_);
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
    if (!collect_end_(true)) return fail_connection_(err);
    results.clear();
    results.resize(pipeline.steps);
    if (failed_step != nullptr) *failed_step = pipeline.steps;
    Reading_ reading;
    if (!read_results_(pipeline, steps, cancellable, results, reading)) return fail_connection_(err);
    if (reading.first_error) return undo_failure_(err, pipeline, reading, failed_step);
    txn_.pipeline_done(pipeline.plan, pipeline.use, reading.wrote);
    if (pipeline.use == TxnUse::to_savepoint) {
        txn_.savepoint_rolled_back();   // ROLLBACK TO may have undone the identifier
        savepoint_survivors_(reading.survivors.get());
    }
    refresh_identifier_();
    return OCI_SUCCESS;
}

bool Link::read_results_(Pipeline_& pipeline, std::span<const PgStep> steps, bool cancellable,
                         std::vector<PgResult>& results, Reading_& reading) {
    using Sent = Pipeline_::Sent;
    PGconn* conn = conn_.get();
    // Armed while the server may be running a caller's statement: every
    // result before the command awaited has come, so the server is done
    // with those commands, and a cancel sent now finds this one or a later
    // one (a RELEASE behind the statement, undone through the guard).
    const bool armed_whole = armed_whole_(pipeline);
    auto arm_for = [&](size_t index) {
        const Pipeline_::Command* command = index < pipeline.sent.size() ? &pipeline.sent[index] : nullptr;
        slot_->arm(cancellable && command != nullptr &&
                   (armed_whole || (command->kind == Sent::step && steps[command->step].cancellable)));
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
            return false;
        }
        // Whatever dropped one of the layer's own statements (a DEALLOCATE
        // inside a function), the next pipeline finds out which remain.
        if (failed_(result.get()) && sqlstate_is_(result.get(), kNoSuchStatement_)) own_maybe_dropped_ = true;
        if (failed_(result.get()) && !reading.first_error) {
            reading.failed = &command;
            reading.first_error = std::move(result);
            continue;
        }
        if (command.kind == Sent::own_prepare && PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            own_prepared_[static_cast<size_t>(command.own)] = true;
        if (command.kind == Sent::step) results[command.step] = std::move(result);
        if (command.kind == Sent::write_probe) {
            reading.wrote = PQntuples(result.get()) == 1 && PQgetvalue(result.get(), 0, 0)[0] == 't';
            txn_.write_probed(reading.wrote);
        }
        if (command.kind == Sent::survivors) reading.survivors = std::move(result);
    }
    PgResult sync(PQgetResult(conn));
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) return false;
    PQexitPipelineMode(conn);
    return true;
}

TxnFailure Link::failure_of_(const Pipeline_::Command& command) {
    using Sent = Pipeline_::Sent;
    switch (command.kind) {
        case Sent::own_prepare:
            return command.own == Own::begin || command.own == Own::guard ? TxnFailure::own_command : TxnFailure::step;
        case Sent::begin:
        case Sent::guard: return TxnFailure::own_command;
        case Sent::row_release: return TxnFailure::row;
        case Sent::step: return command.own_savepoint ? TxnFailure::row : TxnFailure::step;
        default: return TxnFailure::step;
    }
}

sword Link::undo_failure_(ErrorRecords& err, const Pipeline_& pipeline, const Reading_& reading, size_t* failed_step) {
    using Sent = Pipeline_::Sent;
    if (!alive_()) return fail_connection_(err);
    const sword status = error_from_result(err, reading.first_error.get(), conn_.get());
    const Pipeline_::Command& failed = *reading.failed;
    const TxnUndo undo = txn_.undo_for(pipeline.plan, failure_of_(failed));
    // The failure is its step's when the undo leaves the steps before it done.
    const bool own_step = failed.kind == Sent::step || failed.kind == Sent::row_release;
    if (undo == TxnUndo::guard || undo == TxnUndo::row) {
        std::string sql = kGuardUndo_;
        if (undo == TxnUndo::row)
            sql = std::string("ROLLBACK TO SAVEPOINT zr_row; RELEASE SAVEPOINT ") + (pipeline.plan.guard ? "zr_guard" : "zr_row");
        ++round_trips_;
        PgResult restored(PQexec(conn_.get(), sql.c_str()));
        if (restored && PQresultStatus(restored.get()) == PGRES_COMMAND_OK) {
            txn_.pipeline_undone(pipeline.plan, undo);
            if (failed_step != nullptr && own_step) *failed_step = failed.step;
            refresh_identifier_();
            return status;
        }
        if (!alive_()) return fail_connection_(err);
        lose_block_(err, txn_.holds_work());
    } else if (undo == TxnUndo::block) {
        // A block that began here held nothing but what failed.
        const bool began_here = pipeline.plan.begin;
        lose_block_(err, !began_here && txn_.holds_work());
        if (began_here && failed_step != nullptr && failed.kind == Sent::step) *failed_step = failed.step;
    } else if (failed_step != nullptr && failed.kind == Sent::step) {
        *failed_step = failed.step;
    }
    refresh_identifier_();
    return status;
}

}  // namespace oci
