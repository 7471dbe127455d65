/*
 * OCIStmtPrepare and OCIStmtExecute.
 *
 * Prepare only analyses the text (statement type, placeholders); the
 * server sees a statement first when it is executed. Execute chooses by the
 * statement's type:
 *   - describe-only, whatever the statement: the server parses and
 *     describes a query as an unnamed prepared statement; nothing runs, so
 *     nothing changes (not even COMMIT, ROLLBACK or ALTER SESSION);
 *   - a query: DECLARE of a server cursor and a describe of it in one round
 *     trip, with the first FETCH when the query opens a block of its own,
 *     then the columns are described (one catalog look-up for table columns,
 *     kept for the session); rows come with OCIStmtFetch2, the first batch
 *     from the execute's;
 *   - DDL: commits the open transaction first and runs on its own, as
 *     Oracle's DDL does; the session's kept descriptions are dropped;
 *   - an anonymous block: a temporary procedure of the session (oci_block.h);
 *   - anything else: one prepared statement executed once per iteration,
 *     in pipelines of a bounded number of rows (a one-row INSERT also
 *     returns its row, for OCI_ATTR_ROWID). With more than one iteration
 *     each runs inside a savepoint of its own, so when iteration k fails
 *     only it is undone: the rows before it stay done (nothing runs twice)
 *     and the row count says k, as in Oracle's array DML.
 * Binds of OCI_DATA_AT_EXEC take their pieces first, one per execute
 * (oci_piece.h). The parameters' server types come from a description of
 * the statement made at its first execute (oci_param_types.h). A server
 * warning "ORA-nnnnn: ..." turns a success into OCI_SUCCESS_WITH_INFO with
 * that record.
 */
#include <algorithm>
#include <cstdlib>

#include "oci_block.h"
#include "oci_boundary.h"
#include "oci_convert.h"
#include "oci_internal.h"
#include "oci_pg_binary.h"
#include "oci_rowid_text.h"

namespace {

using oci::ErrorRecords;
using oci::Link;
using oci::PgParams;
using oci::PgResult;
using oci::PgStep;

constexpr sb4 kNotPrepared_ = 24337;
constexpr sb4 kUndefinedColumn_ = 904;
constexpr sb4 kAmbiguousColumn_ = 918;
constexpr Oid kOidOid_ = 26;

// The parameters of `row` of the binds, typed as param_types_resolve found.
sword build_params_(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 row, PgParams& params) {
    const ub4 count = stmt.sql.bind_count;
    params.resize(count + stmt.sql.rowid_tables.size());
    for (ub4 i = 0; i < count; ++i) {
        OCIBind* bind = i < stmt.binds.size() ? stmt.binds[i].get() : nullptr;
        if (bind == nullptr) return err.set(oci::ora::kNotAllBound, "not all variables bound");
        if (sword status = oci::bind_value(err, link, *stmt.env, *bind, row, params, i); status != OCI_SUCCESS)
            return status;
    }
    // The ROWIDs compared with ROWID (oci_sql.h): a descriptor's row, or
    // the row a text names. A ROWID that names no row matches nothing; text
    // that is no ROWID fails the statement before the server sees it.
    for (size_t k = 0; k < stmt.sql.rowid_tables.size(); ++k) {
        const ub4 position = stmt.sql.rowid_tables[k];
        const size_t index = count + k;
        Oid table = oci::bound_rowid_table(*stmt.binds[position], row);
        if (table == InvalidOid && !params.is_null[position]) {
            std::string ctid;
            switch (oci::rowid_text_read(params.texts[position], table, ctid)) {
                case oci::RowidRead::row: params.texts[position] = link.row_now(table, ctid); break;
                case oci::RowidRead::no_row: break;
                case oci::RowidRead::malformed: return err.set(oci::ora::kInvalidRowid, "invalid ROWID");
            }
            params.types[position] = oci::pg_type::kTid;
        }
        params.types[index] = kOidOid_;
        params.is_null[index] = table == InvalidOid;
        if (table == InvalidOid) params.is_null[position] = 1;
        else params.texts[index] = std::to_string(table);
    }
    if (sword status = oci::param_types_apply(err, stmt, params); status != OCI_SUCCESS) return status;
    params.seal();
    return OCI_SUCCESS;
}

// Adds the check of the session's kept descriptions to `steps` at `at`.
// A request checks twice: first, ahead of its statement, so that a
// statement that stale descriptions would make fail (an operator of types
// a column no longer has, a function dropped by DISCARD TEMP) is never
// parsed; and again after the statement took its tables' locks (a query's
// DECLARE, a DML statement's PREPARE, which parses it), so that DDL cannot
// change them between the check and the run, and before a DML statement
// runs, so that a failed check has run nothing. The check is one of the
// layer's own named statements, which leaves the unnamed one the PREPARE
// made in place. The check's index, or npos when nothing is kept.
size_t add_descriptions_check_(Link& link, std::vector<PgStep>& steps, size_t at) {
    if (!link.descriptions_checked()) return std::string::npos;
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at),
                 {PgStep::Kind::ddl_check, std::to_string(link.checked_serial()), nullptr});
    return at;
}

// Whether a pipeline that failed at step `failed` found the kept
// descriptions stale: one of its checks failed, and not because a break
// ended it. A break there is the request's cancel: it ends the request as
// it would have ended its statement, which has not run.
bool found_stale_(const ErrorRecords& err, size_t failed, size_t first_check, size_t check) {
    if (failed != first_check && failed != check) return false;
    return err.records().empty() || err.records().front().code != oci::ora::kCancelled;
}

// Times a request runs again, described anew, when DDL came between its
// description and its run; after the last it fails with what the check
// found (nothing ran), an error a peer can retry on. Each time takes a
// round trip or two, so only DDL of other sessions many times faster
// reaches it.
constexpr int kDescribeAgain_ = 20;

// Runs `attempt(stale)`; when it reports its pipeline found the
// descriptions stale (its statement was undone), drops them and runs it
// again.
template <class Attempt>
sword fresh_described_(ErrorRecords& err, Link& link, Attempt attempt) {
    for (int again = 0;; ++again) {
        bool stale = false;
        link.request_begins();
        const sword status = attempt(stale);
        if (!stale || again == kDescribeAgain_) return status;
        err.clear();
        link.descriptions_stale();
    }
}

sword apply_nls_(ErrorRecords& err, Link& link, const OCIStmt& stmt) {
    oci::NlsState next = link.nls;
    for (const auto& [name, value] : stmt.sql.nls_settings) {
        oci::NlsFormat* format = name == "NLS_DATE_FORMAT"           ? &next.date
                                 : name == "NLS_TIMESTAMP_FORMAT"    ? &next.timestamp
                                 : name == "NLS_TIMESTAMP_TZ_FORMAT" ? &next.timestamp_tz
                                 : name == "NLS_TIME_FORMAT"         ? &next.time
                                                                     : nullptr;
        if (format != nullptr && !format->compile(value))
            return err.set(oci::ora::kBadDateFormat, "date format not recognized: " + value);
    }
    link.nls = std::move(next);
    return OCI_SUCCESS;
}

sword describe_only_(ErrorRecords& err, OCIStmt& stmt, Link& link, bool& stale) {
    stmt.columns.clear();
    if (stmt.sql.stmt_type != OCI_STMT_SELECT) return OCI_SUCCESS;
    // The binds' types when every parameter is bound, else none; the ROWIDs'
    // tables after them are typed by the statement.
    PgParams params;
    params.resize(stmt.sql.bind_count + stmt.sql.rowid_tables.size());
    if (sword status = oci::param_types_resolve(err, stmt, link); status != OCI_SUCCESS) return status;
    if (stmt.param_types.known)
        std::copy(stmt.param_types.types.begin(), stmt.param_types.types.end(), params.types.begin());
    params.seal();
    std::vector<PgStep> steps;
    const size_t first_check = add_descriptions_check_(link, steps, 0);
    steps.push_back({PgStep::Kind::prepare, stmt.sql.server_text, &params});
    const size_t described = steps.size();
    steps.push_back({PgStep::Kind::describe_statement, {}, nullptr});
    const size_t check = add_descriptions_check_(link, steps, steps.size());
    std::vector<PgResult> results;
    size_t failed = steps.size();
    if (sword status = link.run(err, steps, oci::TxnUse::none, results, &failed); status != OCI_SUCCESS) {
        stale = found_stale_(err, failed, first_check, check);
        return status;
    }
    return oci::stmt_describe(err, stmt, link, results[described].get(), check != std::string::npos);
}

// Whether a failure may come from a column the layer added to the text
// (ctid of a view, or of a join where it is ambiguous): then the statement
// runs again as written.
bool added_column_refused_(const ErrorRecords& err) {
    return !err.records().empty() && (err.records()[0].code == kUndefinedColumn_ || err.records()[0].code == kAmbiguousColumn_);
}

// The FETCH sent with a query's DECLARE asks for two rows: enough for a
// one-row query to show its end, and hardly more rows made (their functions
// run, their size held before any is measured) than the first fetch of a
// caller taking one row at a time makes the server produce.
constexpr ub4 kFirstRows_ = 2;

sword execute_query_(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 iters, bool& stale) {
    PgParams params;
    if (sword status = oci::param_types_resolve(err, stmt, link); status != OCI_SUCCESS) return status;
    if (sword status = build_params_(err, stmt, link, 0, params); status != OCI_SUCCESS) return status;
    std::string name = link.new_cursor_name();
    const std::string& text = stmt.sql.server_text;
    // A locking query reads its rows' ctid and table too, for its LOB
    // locators' appends.
    stmt.hidden_rowid = stmt.sql.locks_rows && stmt.sql.from_offset != std::string::npos;
    // A query's cursor outlives COMMIT and ROLLBACK, as in Oracle, with the
    // rest the link keeps for it (oci_link.h); a locking query's does not.
    const bool kept = !stmt.sql.locks_rows;
    const std::string declare = "DECLARE " + name + " NO SCROLL CURSOR FOR ";
    std::vector<PgStep> steps;
    const size_t first_check = add_descriptions_check_(link, steps, 0);
    const size_t declared = steps.size();
    steps.push_back(
        {PgStep::Kind::query,
         declare + (stmt.hidden_rowid ? text.substr(0, stmt.sql.from_offset) + ", ctid, tableoid " + text.substr(stmt.sql.from_offset)
                                      : text),
         &params});
    const size_t described = steps.size();
    steps.push_back({PgStep::Kind::describe_portal, name, nullptr});
    const size_t check = add_descriptions_check_(link, steps, steps.size());
    std::vector<PgResult> results;
    oci::TxnUse use = stmt.sql.locks_rows ? oci::TxnUse::need : oci::TxnUse::read_only;
    if (sword status = link.settle(err, use); status != OCI_SUCCESS) return status;
    // A query that opens a block of its own reads its first rows in the same
    // round trip: a failure of theirs can cost nothing but that block.
    const bool first_rows = use == oci::TxnUse::read_only && !link.txn().in_block() && link.txn().branch_id.empty();
    if (first_rows) {
        use = oci::TxnUse::first_rows;
        steps.push_back({PgStep::Kind::query, "FETCH FORWARD " + std::to_string(kFirstRows_) + " FROM " + name,
                         nullptr});
    }
    const size_t fetched = steps.size() - 1;
    size_t failed = steps.size();
    sword status = link.run(err, steps, use, results, &failed);
    if (status != OCI_SUCCESS && stmt.hidden_rowid && added_column_refused_(err)) {
        stmt.hidden_rowid = false;
        steps[declared].text = declare + text;
        failed = steps.size();
        status = link.run(err, steps, use, results, &failed);
    }
    if (status != OCI_SUCCESS && found_stale_(err, failed, first_check, check)) {
        stale = true;
        return status;
    }
    // The cursor was declared and described, and only its rows failed: the
    // failure is its first fetch's, as when the fetch reads them.
    const bool rows_failed = status != OCI_SUCCESS && first_rows && failed == fetched;
    if (status != OCI_SUCCESS && !rows_failed) return status;
    if (first_rows) {
        oci::Batch batch;
        batch.asked = kFirstRows_;
        batch.status = status;
        if (rows_failed) {
            batch.records = err;
            err.clear();
        } else {
            batch.rows = std::move(results[fetched]);
        }
        link.first_batch(name, std::move(batch));
    }
    if (!rows_failed) {
        link.cursor_opened(name);
        if (kept) link.cursor_kept(name);
    }
    stmt.cursor = name;
    stmt.cursor_generation = link.generation();
    stmt.cursor_open = true;
    stmt.cursor_exhausted = false;
    stmt.row_bytes = 0;
    if (sword status = oci::stmt_describe(err, stmt, link, results[described].get(), check != std::string::npos);
        status != OCI_SUCCESS)
        return status;
    return iters > 0 ? oci::stmt_fetch(err, stmt, iters) : OCI_SUCCESS;
}

// Array DML goes to the server in pipelines of at most kPipelineRows_ rows
// and kPipelineBytes_ bytes of parameters, but for a single row that is
// larger alone: what the layer holds for one pipeline (the rows'
// parameters, their commands and results) stays bounded whatever the
// iteration count. Each pipeline prepares the statement again, since the
// guard of the one before took the unnamed statement.
constexpr ub4 kPipelineRows_ = 1000;
constexpr size_t kPipelineBytes_ = size_t{4} << 20;

// The memory a row's parameters take: each one's slots in the row's arrays
// and its text's capacity (a converted text's may be twice its length).
size_t row_bytes_(const PgParams& params) {
    constexpr size_t kSlots =
        sizeof(std::string) + sizeof(char) + sizeof(int) + sizeof(Oid) + sizeof(const char*) + sizeof(int);
    size_t bytes = 0;
    for (const std::string& text : params.texts) bytes += kSlots + text.capacity();
    return bytes;
}

// Runs rows [first, first + count) of the binds as `text`; `done` gets the
// rows that succeeded, `last` the result of the last row.
// The first pipeline checks the session's kept descriptions before its
// statement; `stale` when that check failed (nothing ran).
sword run_rows_(ErrorRecords& err, OCIStmt& stmt, Link& link, const std::string& text, ub4 first, ub4 count,
                ub4& done, ub4& affected, bool& stale, PgResult* last = nullptr) {
    done = 0;
    affected = 0;
    if (sword status = oci::param_types_resolve(err, stmt, link); status != OCI_SUCCESS) return status;
    const bool savepoints = stmt.sql.action == oci::SqlAction::savepoint;
    // A statement that may drop prepared statements (DEALLOCATE) runs a row
    // a pipeline: the layer's own commands behind it go as text, which
    // takes the unnamed statement the rows run.
    const bool row_a_pipeline = stmt.sql.deallocates;
    // A savepoint per row only where a row can fail after others succeeded
    // in its pipeline; never around the caller's own savepoint statements.
    const bool row_savepoints = count > 1 && !savepoints && !row_a_pipeline;
    const oci::TxnUse use = !savepoints                 ? oci::TxnUse::need
                            : stmt.sql.sets_savepoint ? oci::TxnUse::set_savepoint
                                                      : oci::TxnUse::to_savepoint;
    std::vector<PgParams> rows;
    std::vector<PgStep> steps;
    std::vector<PgResult> results;
    size_t last_row = 0;   // the step of the last row run
    for (ub4 next = 0; next < count;) {
        rows.clear();
        size_t bytes = 0;
        // A row whose values the layer refuses fails as one the server
        // refuses: the rows before it run first.
        ErrorRecords refused;
        sword refusal = OCI_SUCCESS;
        const size_t pipeline_rows = row_a_pipeline ? 1 : kPipelineRows_;
        while (next + rows.size() < count && rows.size() < pipeline_rows) {
            const ub4 row = first + next + static_cast<ub4>(rows.size());
            refusal = build_params_(refused, stmt, link, row, rows.emplace_back());
            if (refusal != OCI_SUCCESS) {
                rows.pop_back();
                break;
            }
            bytes += row_bytes_(rows.back());
            // A row that would pass the bound starts the next pipeline, built
            // again then, so no more than the bound is held meanwhile.
            if (bytes > kPipelineBytes_) {
                if (rows.size() > 1) rows.pop_back();
                break;
            }
        }
        if (rows.empty()) {
            err = std::move(refused);
            return refusal;
        }
        steps.clear();
        // A savepoint statement uses no description, and runs without a guard
        // that a failed check could be undone through.
        const bool checked = next == 0 && !savepoints;
        const size_t first_check = checked ? add_descriptions_check_(link, steps, 0) : std::string::npos;
        steps.push_back({PgStep::Kind::prepare, text, &rows[0]});
        const size_t check = checked ? add_descriptions_check_(link, steps, steps.size()) : std::string::npos;
        const size_t first_row = steps.size();
        for (const PgParams& row : rows) steps.push_back({PgStep::Kind::exec_prepared, {}, &row, row_savepoints});
        for (size_t i = first_row; i < steps.size(); ++i) steps[i].deallocates = stmt.sql.deallocates;
        const size_t row_steps = steps.size();
        last_row = row_steps - 1;
        const bool in_block = link.txn().in_block();
        size_t failed = steps.size();
        const sword status = link.run(err, steps, use, results, &failed);
        if (status != OCI_SUCCESS && found_stale_(err, failed, first_check, check)) {
            stale = true;
            return status;
        }
        // On failure the rows before the failing one are done.
        const size_t good_steps =
            status == OCI_SUCCESS ? row_steps : (failed >= first_row && failed < row_steps ? failed : first_row);
        done += static_cast<ub4>(good_steps - first_row);
        for (size_t i = first_row; i < good_steps; ++i)
            if (results[i]) affected += static_cast<ub4>(std::strtoul(PQcmdTuples(results[i].get()), nullptr, 10));
        if (status != OCI_SUCCESS) {
            // A failure that cost the whole block took the earlier pipelines' rows with it.
            if (in_block && !link.txn().in_block()) done = affected = 0;
            return status;
        }
        if (refusal != OCI_SUCCESS) {
            err = std::move(refused);
            return refusal;
        }
        next += static_cast<ub4>(rows.size());
    }
    if (last != nullptr) *last = std::move(results[last_row]);
    return OCI_SUCCESS;
}

// Runs the statement as `text` for `iters` rows of the binds from `rowoff`.
sword execute_rows_(ErrorRecords& err, OCIStmt& stmt, Link& link, const std::string& text, ub4 iters, ub4 rowoff,
                    bool& stale) {
    ub4 done = 0, affected = 0;
    // A one-row INSERT tells its row, for OCI_ATTR_ROWID.
    if (stmt.sql.stmt_type == OCI_STMT_INSERT && iters == 1 && !stmt.sql.returning) {
        PgResult inserted;
        sword status = run_rows_(err, stmt, link, text + " RETURNING tableoid, ctid", rowoff, 1, done, affected,
                                 stale, &inserted);
        if (status != OCI_SUCCESS && !stale && added_column_refused_(err)) {
            status = run_rows_(err, stmt, link, text, rowoff, 1, done, affected, stale);
        } else if (status == OCI_SUCCESS && inserted && PQntuples(inserted.get()) > 0) {
            const int row = PQntuples(inserted.get()) - 1;
            stmt.last_rowid.table = static_cast<Oid>(std::strtoul(PQgetvalue(inserted.get(), row, 0), nullptr, 10));
            stmt.last_rowid.ctid = PQgetvalue(inserted.get(), row, 1);
        }
        stmt.row_count = affected;
        return status;
    }
    sword status = run_rows_(err, stmt, link, text, rowoff, iters, done, affected, stale);
    stmt.row_count = affected;
    return status;
}

sword execute_dml_(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 iters, ub4 rowoff) {
    if (iters == 0) return err.set(oci::ora::kZeroIterations, "zero iteration count");
    stmt.last_rowid = {};
    std::string text;
    if (sword status = oci::piece_stage(err, stmt, link, rowoff, text); status != OCI_SUCCESS) return status;
    return fresh_described_(
        err, link, [&](bool& stale) { return execute_rows_(err, stmt, link, text, iters, rowoff, stale); });
}

// The caller's SAVEPOINT, ROLLBACK TO and RELEASE. Oracle keeps one
// savepoint of a name, a second SAVEPOINT replacing the first; the server
// nests them instead, each level holding memory until the block ends. So a
// SAVEPOINT of the name set last in the open block releases that one first,
// which is the replacement exactly when no savepoint came after it.
sword execute_savepoint_(ErrorRecords& err, OCIStmt& stmt, OCIServer& server, Link& link, ub4 iters, ub4 rowoff) {
    const std::string& name = stmt.sql.savepoint_name;
    const bool again = stmt.sql.sets_savepoint && !name.empty() && name == server.newest_savepoint &&
                       link.txn().in_block() && server.newest_savepoint_generation == link.generation();
    server.newest_savepoint.clear();
    if (again) {
        std::vector<PgStep> steps{{PgStep::Kind::query, "RELEASE SAVEPOINT " + name, nullptr}};
        std::vector<PgResult> results;
        if (sword status = link.run(err, steps, oci::TxnUse::to_savepoint, results); status != OCI_SUCCESS) return status;
    }
    const sword status = execute_dml_(err, stmt, link, iters, rowoff);
    // SAVEPOINT x and ROLLBACK TO x leave x the newest; after RELEASE the
    // newest is not known.
    if (status == OCI_SUCCESS && !stmt.sql.releases_savepoint) {
        server.newest_savepoint = name;
        server.newest_savepoint_generation = link.generation();
    }
    return status;
}

sword execute_ddl_(ErrorRecords& err, OCIStmt& stmt, Link& link) {
    oci::TxnUse use = oci::TxnUse::none;
    if (!link.txn().branch_id.empty()) {
        use = oci::TxnUse::need;   // a global branch is never committed behind the coordinator's back
    } else if (sword status = oci::link_end(err, link, oci::TxnEnd::commit); status != OCI_SUCCESS) {
        return status;
    } else if (sword status = link.commit_block(err); status != OCI_SUCCESS) {
        return status;   // a block of queries too: the statement runs outside any block
    }
    std::vector<PgStep> steps{{PgStep::Kind::query, stmt.sql.server_text, nullptr}};
    std::vector<PgResult> results;
    const sword status = link.run(err, steps, use, results);
    link.descriptions_stale();   // what the statement changed is described anew
    return status;
}

}  // namespace

extern "C" sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language,
                                ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIStmt* statement = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (statement == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        (void)language;   // every syntax is native here
        if (stmt == nullptr) return error->records.set(oci::ora::kInvalidSql, "invalid SQL statement");
        if (mode != OCI_DEFAULT) return error->records.set(oci::ora::kUnimplemented, "unimplemented feature: prepare mode");
        ErrorRecords ignored;
        oci::stmt_release_cursor(ignored, *statement);
        oci::piece_bind_abandon(*statement);
        std::string_view text(reinterpret_cast<const char*>(stmt), stmt_len);
        std::string converted;
        if (!oci::charset_is_utf8(statement->env->charset)) {
            oci::CharsetConverters converters;
            if (!converters.convert(statement->env->charset, oci::kServerCharsetId, text, converted))
                return error->records.set(oci::ora::kUnknownCharset, "unsupported character set");
            text = converted;
        }
        statement->sql = oci::sql_analyse(text);
        statement->prepared = true;
        statement->piece = oci::PieceState{};
        statement->binds.clear();
        statement->param_types = oci::ParamTypes{};
        statement->defines.clear();
        statement->columns.clear();
        statement->row_count = statement->rows_fetched = 0;
        return OCI_SUCCESS;
    });
}

namespace {

// The execute proper; the entry point adds what the server warned of.
sword execute_(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff, ub4 mode) {
    OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
    OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    if (svc == nullptr || stmt == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
    ErrorRecords& err = error->records;
    err.clear();
    if (!stmt->prepared) return err.set(kNotPrepared_, "statement handle not prepared");
    if (oci::link_of(svc) == nullptr) return oci::not_logged_on(err);
    std::shared_ptr<Link> holder = svc->server->link;
    Link& link = *holder;
    if (sword status = oci::stmt_release_cursor(err, *stmt); status != OCI_SUCCESS) return status;
    stmt->link = holder;
    stmt->row_count = stmt->rows_fetched = 0;
    stmt->hidden_rowid = false;
    stmt->piece.end_fetch();

    // Before the layer's own actions: describing COMMIT must not commit.
    if (mode & OCI_DESCRIBE_ONLY)
        return fresh_described_(err, link, [&](bool& stale) { return describe_only_(err, *stmt, link, stale); });
    // Values bound OCI_DATA_AT_EXEC arrive first, one piece per execute.
    if (sword status = oci::piece_bind_step(err, *stmt, link, iters); status != OCI_SUCCESS) return status;
    switch (stmt->sql.action) {
        case oci::SqlAction::nls_settings: return apply_nls_(err, link, *stmt);
        case oci::SqlAction::commit: return oci::link_end(err, link, oci::TxnEnd::commit, stmt->sql.chain);
        case oci::SqlAction::rollback: return oci::link_end(err, link, oci::TxnEnd::rollback, stmt->sql.chain);
        case oci::SqlAction::two_phase:
            return err.set(oci::ora::kUnimplemented, "unimplemented feature: a prepared transaction is made and "
                                                     "ended only by the two-phase commit calls");
        case oci::SqlAction::plsql_block: return oci::block_execute(err, *stmt, holder, iters);
        default: break;
    }
    stmt->columns.clear();
    if (stmt->sql.action == oci::SqlAction::savepoint)
        return execute_savepoint_(err, *stmt, *svc->server, link, iters, rowoff);
    switch (stmt->sql.stmt_type) {
        case OCI_STMT_SELECT:
            return fresh_described_(err, link,
                                    [&](bool& stale) { return execute_query_(err, *stmt, link, iters, stale); });
        case OCI_STMT_CREATE:
        case OCI_STMT_DROP:
        case OCI_STMT_ALTER: return execute_ddl_(err, *stmt, link);
        default: return execute_dml_(err, *stmt, link, iters, rowoff);
    }
}

}  // namespace

extern "C" sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                                const OCISnapshot*, OCISnapshot*, ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
        oci::Link* link = oci::link_of(svc);
        if (link != nullptr) link->clear_warning();
        sword status = execute_(svchp, stmtp, errhp, iters, rowoff, mode);
        OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
        if (stmt != nullptr && !stmt->piece.binding()) oci::piece_bind_release(*stmt);
        // A server warning makes a success OCI_SUCCESS_WITH_INFO with its record.
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (link != nullptr && oci::link_of(svc) == link && status == OCI_SUCCESS && error != nullptr &&
            link->take_warning(error->records))
            return OCI_SUCCESS_WITH_INFO;
        return status;
    });
}
