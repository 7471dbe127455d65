/*
 * OCIStmtFetch2: array fetch through the statement's server cursor.
 *
 * The server is read in batches (FETCH FORWARD) sized by the bytes of the
 * rows (oci_fetch_size.h), and a call takes its rows from the batches the
 * cursor has queued before it asks the server for more. When a full batch arrives the next FETCH is sent
 * at once (Link::read_ahead), so the server produces rows while the caller
 * converts these. A batch shorter than asked means the cursor is at its end:
 * the call that empties it answers OCI_NO_DATA with the rows it got, and the
 * cursor is let go at once (a read-only block commits then). When those rows
 * carry a warning, that call answers OCI_SUCCESS_WITH_INFO instead and the
 * next one OCI_NO_DATA without rows, so the warning is never lost to the
 * end. A fetch after the end, or after the transaction that held a locking
 * query's cursor ended, is ORA-01002. A cursor that outlived its block
 * (oci_link.h) is read from its queue only. LOB columns go into locators
 * (oci_lob_calls.h), and a dynamic define's value goes out in pieces
 * (oci_piece.h).
 *
 * A cursor whose columns all have a binary form the layer reads asks for
 * binary rows (fetch_reads_binary), which the server makes for less than
 * their text; each batch is converted by the format its rows came in.
 *
 * A value that cannot be converted fails the call with the rows before its
 * row filled and counted (OCI_ATTR_ROWS_FETCHED); the failing row is passed
 * over and the cursor stays open, so the next call goes on after it.
 */
#include <cstdlib>
#include <cstring>

#include "oci_boundary.h"
#include "oci_convert.h"
#include "oci_fetch_size.h"
#include "oci_internal.h"
#include "oci_lob_calls.h"

namespace oci {

sword stmt_release_cursor(ErrorRecords& err, OCIStmt& stmt) {
    if (!stmt.cursor_open) return OCI_SUCCESS;
    stmt.cursor_open = false;
    std::shared_ptr<Link> link = stmt.link.lock();
    return link ? link->cursor_done(err, stmt.cursor, stmt.cursor_generation) : OCI_SUCCESS;
}

namespace {

ub4 batch_rows_(const OCIStmt& stmt, ub4 call_rows) {
    return fetch_batch_rows(call_rows, stmt.prefetch_rows, stmt.prefetch_memory, stmt.row_bytes);
}

// The value at `row`, `field` as the server's text. A binary value (of a
// batch read ahead before the define changed) is written as its text into
// the link's scratch_binary, valid until the next value.
sword value_text_(ErrorRecords& err, Link& link, const PGresult* rows, int row, int field, Oid type,
                  std::string_view& text) {
    text = std::string_view(PQgetvalue(rows, row, field), static_cast<size_t>(PQgetlength(rows, row, field)));
    if (PQfformat(rows, field) != 1 || PQgetisnull(rows, row, field)) return OCI_SUCCESS;
    if (sword status = fetch_binary_as_text(err, type, text, link.scratch_binary); status != OCI_SUCCESS)
        return status;
    text = link.scratch_binary;
    return OCI_SUCCESS;
}

// Converts `count` rows of the batch from row `from` into the defines' rows
// from `to`, column by column. `good` gets the rows converted whole: all of
// them, or on OCI_ERROR those before the first row with a failing value
// (whose error is in `err`). OCI_SUCCESS_WITH_INFO carries its first warning
// in `warning`.
sword convert_rows_(ErrorRecords& err, OCIStmt& stmt, Link& link, const Batch& batch, int from, int count, ub4 to,
                    ErrorRecords& warning, int& good) {
    const PGresult* rows = batch.rows.get();
    sword outcome = OCI_SUCCESS;
    ErrorRecords failure;
    good = count;
    for (size_t p = 0; p < stmt.defines.size(); ++p) {
        const OCIDefine* define = stmt.defines[p].get();
        if (define == nullptr || define->dynamic) continue;   // a dynamic define goes out in pieces
        const ColumnDesc& column = stmt.columns[p]->column;
        const int field = static_cast<int>(p);
        const bool locator = define->dty == SQLT_CLOB || define->dty == SQLT_BLOB;
        const int rowid_field = static_cast<int>(stmt.columns.size());   // the hidden ctid and table, when there are
        const bool binary = PQfformat(rows, field) == 1;
        const FetchConverter convert = binary ? fetch_binary_converter(*stmt.env, column, *define)
                                              : fetch_converter(*stmt.env, column, *define);
        // After a failure only the rows before it matter: a later column can
        // only move the first failing row further up.
        for (int r = 0; r < good; ++r) {
            const int row = from + r;
            // Only an empty value can be NULL.
            const int length = batch.lengths.at(row, field);
            const bool is_null = length == 0 && PQgetisnull(rows, row, field) != 0;
            sword status;
            if (locator) {
                LobRow locked;
                if (stmt.hidden_rowid)
                    locked = {PQgetvalue(rows, row, rowid_field),
                              static_cast<Oid>(std::strtoul(PQgetvalue(rows, row, rowid_field + 1), nullptr, 10)),
                              stmt.cursor_generation};
                std::string_view text;
                status = value_text_(err, link, rows, row, field, column.type, text);
                if (status == OCI_SUCCESS)
                    status = lob_fetch(err, column, *define, to + static_cast<ub4>(r), text, is_null, locked);
            } else {
                status = convert(err, link, *stmt.env, column, *define, to + static_cast<ub4>(r),
                                 PQgetvalue(rows, row, field), length, is_null);
            }
            if (status == OCI_ERROR) {
                good = r;
                failure = err;
                break;
            }
            if (status == OCI_SUCCESS_WITH_INFO && outcome == OCI_SUCCESS) {
                outcome = status;
                warning = err;
            }
        }
    }
    if (good < count) {
        err = failure;
        return OCI_ERROR;
    }
    return outcome;
}

// The first dynamic define of the statement, or nullptr.
OCIDefine* dynamic_define_(const OCIStmt& stmt) {
    for (const auto& define : stmt.defines)
        if (define && define->dynamic) return define.get();
    return nullptr;
}

// Keeps the dynamic column's value of the row just reached, to go out in pieces.
sword start_pieces_(ErrorRecords& err, OCIStmt& stmt, Link& link, OCIDefine& define, const PGresult* rows, int row) {
    PieceState& piece = stmt.piece;
    piece.end_fetch();
    const int field = static_cast<int>(define.position - 1);
    const bool is_null = PQgetisnull(rows, row, field) != 0;
    if (!is_null) {
        const ColumnDesc& column = stmt.columns[define.position - 1]->column;
        std::string_view text;
        if (sword status = value_text_(err, link, rows, row, field, column.type, text); status != OCI_SUCCESS)
            return status;
        if (sword status = fetch_long_value(err, link, *stmt.env, column, define, text, piece.value);
            status != OCI_SUCCESS)
            return status;
    }
    piece.define = &define;
    piece.value_null = is_null || piece.value.empty();   // an empty LONG is NULL, as in Oracle
    if (define.indicators) *static_cast<sb2*>(define.indicators) = piece.value_null ? sb2(-1) : sb2(0);
    return OCI_NEED_DATA;
}

// One round of a dynamic fetch: the next bytes of the value into the buffer
// the caller set with OCIStmtSetPieceInfo.
sword piece_round_(OCIStmt& stmt) {
    PieceState& piece = stmt.piece;
    const PieceBuffer buffer = piece.buffer;
    piece.buffer = {};
    const size_t capacity = buffer.length ? *buffer.length : 0;
    const size_t rest = piece.value.size() - piece.offset;
    const size_t n = rest < capacity ? rest : capacity;
    if (n > 0) {
        if (buffer.buffer == nullptr) return OCI_INVALID_HANDLE;
        std::memcpy(const_cast<void*>(buffer.buffer), piece.value.data() + piece.offset, n);
    }
    piece.offset += n;
    if (buffer.length) *buffer.length = static_cast<ub4>(n);
    const sb2 indicator = piece.value_null ? sb2(-1) : sb2(0);
    if (buffer.indicator) std::memcpy(const_cast<void*>(buffer.indicator), &indicator, sizeof indicator);
    if (buffer.code) *buffer.code = 0;
    piece.fetch_started = true;
    stmt.rows_fetched = 1;
    if (piece.offset < piece.value.size()) return OCI_NEED_DATA;
    piece.fetch_finished = true;
    return OCI_SUCCESS;
}

sword fail_fetch_(OCIStmt& stmt, sword status) {
    ErrorRecords ignored;   // a cursor that failed is of no further use
    stmt_release_cursor(ignored, stmt);
    return status;
}

}  // namespace

sword stmt_fetch(ErrorRecords& err, OCIStmt& stmt, ub4 nrows) {
    if (stmt.piece.fetching()) {
        if (!stmt.piece.fetch_finished && stmt.piece.buffer.set) return piece_round_(stmt);
        stmt.piece.end_fetch();   // a fetch without a piece buffer drops the rest of the value
    }
    stmt.rows_fetched = 0;
    std::shared_ptr<Link> link = stmt.link.lock();
    if (!link) return not_logged_on(err);
    if (!stmt.cursor_open || !link->cursor_alive(stmt.cursor, stmt.cursor_generation))
        return err.set(ora::kFetchOutOfSequence, "fetch out of sequence");
    if (nrows == 0) return stmt_release_cursor(err, stmt);
    for (size_t p = 0; p < stmt.defines.size(); ++p)
        if (stmt.defines[p] && p >= stmt.columns.size()) return err.set(ora::kNotInSelectList, "variable not in select list");
    // A row with a dynamic column ends the call: its value goes out in pieces.
    OCIDefine* dynamic = dynamic_define_(stmt);
    if (dynamic != nullptr) nrows = 1;

    const bool binary_rows = fetch_reads_binary(stmt);
    ub4 filled = 0;
    bool at_end = false;
    sword outcome = OCI_SUCCESS;
    ErrorRecords warning;
    while (filled < nrows && !at_end) {
        Batch batch;
        if (!link->take_batch(stmt.cursor, stmt.cursor_generation, batch)) {
            // A cursor that outlived its block has all its rows queued.
            if (link->cursor_outlived_block(stmt.cursor)) {
                at_end = true;
                break;
            }
            const ub4 batch_rows = batch_rows_(stmt, nrows - filled);
            std::vector<PgStep> steps{{PgStep::Kind::query,
                                       "FETCH FORWARD " + std::to_string(batch_rows) + " FROM " + stmt.cursor, nullptr,
                                       false, binary_rows}};
            std::vector<PgResult> results;
            if (sword status = link->run(err, steps, TxnUse::fetch, results); status != OCI_SUCCESS)
                return fail_fetch_(stmt, status);
            batch.rows = std::move(results[0]);
            batch.asked = batch_rows;
        }
        if (batch.status != OCI_SUCCESS) {
            err = batch.records;
            return fail_fetch_(stmt, batch.status);
        }
        const int count = PQntuples(batch.rows.get());
        const bool last = static_cast<ub4>(count) < batch.asked;
        if (batch.lengths.empty() && count > 0) {
            const size_t row_bytes = batch.lengths.read(batch.rows.get());
            if (batch.offset == 0) stmt.row_bytes = row_bytes;
        }
        // A fresh full batch: ask for the next one before converting this one.
        if (!last && batch.offset == 0 && !link->reading_ahead(stmt.cursor))
            link->read_ahead(stmt.cursor, batch_rows_(stmt, nrows - filled), binary_rows);

        const int available = count - batch.offset;
        const int take = available < static_cast<int>(nrows - filled) ? available : static_cast<int>(nrows - filled);
        int good = 0;
        sword status = convert_rows_(err, stmt, *link, batch, batch.offset, take, filled, warning, good);
        link->pull_ahead(stmt.row_bytes * static_cast<size_t>(good));
        filled += static_cast<ub4>(good);
        batch.offset += good;
        if (status == OCI_ERROR) {
            // The rows before the bad one are the call's; the next call
            // starts after it. A last batch stays queued, even empty, so
            // that the next call still sees the end.
            ++batch.offset;
            if (batch.offset < count || last) link->keep_batch(stmt.cursor, std::move(batch));
            stmt.rows_fetched = filled;
            stmt.row_count += filled;
            return status;
        }
        if (status == OCI_SUCCESS_WITH_INFO) outcome = status;
        if (dynamic != nullptr && good > 0) {
            status = start_pieces_(err, stmt, *link, *dynamic, batch.rows.get(), batch.offset - 1);
            if (status == OCI_ERROR) return fail_fetch_(stmt, status);
            outcome = status;
        }
        // A server warning of the last batch is the call's own: the end
        // must not pass it by.
        if (last && batch.offset == count && outcome == OCI_SUCCESS && link->take_warning(warning))
            outcome = OCI_SUCCESS_WITH_INFO;
        // The end counts once a call asks for more than is left, as in
        // Oracle: a call that takes the very last rows still succeeds. A
        // call whose rows carry a warning answers the warning and leaves the
        // end to the next call, since one status cannot tell both.
        const bool end_later = last && (filled == nrows || outcome == OCI_SUCCESS_WITH_INFO);
        if (batch.offset < count || end_later) link->keep_batch(stmt.cursor, std::move(batch));
        else at_end = last;
        if (end_later) break;
    }

    stmt.rows_fetched = filled;
    stmt.row_count += filled;
    if (outcome == OCI_NEED_DATA) return outcome;
    if (outcome == OCI_SUCCESS_WITH_INFO) err = warning;
    else err.clear();
    if (at_end) {
        ErrorRecords ignored;
        stmt_release_cursor(ignored, stmt);
        stmt.cursor_exhausted = true;
        return OCI_NO_DATA;
    }
    return outcome;
}

}  // namespace oci

extern "C" sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 scrollOffset,
                               ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIStmt* stmt = oci::handle_cast<OCIStmt>(stmtp, OCI_HTYPE_STMT);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (stmt == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        (void)scrollOffset;
        if ((orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT) || mode != OCI_DEFAULT)
            return error->records.set(oci::ora::kUnimplemented, "unimplemented feature: scrollable fetch");
        std::shared_ptr<oci::Link> link = stmt->link.lock();
        if (link) link->clear_warning();
        sword status = oci::stmt_fetch(error->records, *stmt, nrows);
        // A server warning makes a success OCI_SUCCESS_WITH_INFO with its record.
        if (link && status == OCI_SUCCESS && link->take_warning(error->records)) return OCI_SUCCESS_WITH_INFO;
        return status;
    });
}
