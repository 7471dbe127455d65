/*
 * Large piecewise values go to the server ahead of their statement (and
 * large LOB appends ahead of their UPDATE, oci_lob.cpp).
 *
 * libpq builds each message whole in its output buffer and keeps that
 * buffer, at the largest size it ever grew to, for the connection's life.
 * A value bound as a parameter would leave the session holding as much
 * memory as the largest value it ever sent. So a large value is written
 * into a large object of the session's transaction in kStageChunk pieces,
 * and the statement reads it from there: each of its placeholders becomes
 * lo_get($p) (text through convert_from), $p the object's OID.
 *
 * A piecewise (OCI_DATA_AT_EXEC) value of a DML statement that streams
 * (oci_piece.h) is written as its pieces come; another one of kStageBytes
 * or more, once gathered, is converted to its server form (by bind_value,
 * as any value), its gathered bytes given back, and written whole. The
 * bind owns its object: piece_bind_release unlinks it once the statement
 * has run, whatever its outcome, and piece_bind_abandon when the statement
 * never runs; a transaction that ends before takes it with it.
 */
#include <cstdlib>

#include "oci_convert.h"
#include "oci_internal.h"

namespace oci {

namespace {

constexpr size_t kStageChunk = size_t{1} << 20;
constexpr Oid kByteaOid_ = 17, kInt8Oid_ = 20, kOidOid_ = 26;

// The statement's text with each placeholder of a staged bind reading its object.
std::string staged_text_(const OCIStmt& stmt) {
    std::string text = stmt.sql.server_text;
    for (auto it = stmt.sql.placeholders.rbegin(); it != stmt.sql.placeholders.rend(); ++it) {
        const auto [at, position] = *it;
        const OCIBind* bind = position <= stmt.binds.size() ? stmt.binds[position - 1].get() : nullptr;
        if (bind == nullptr || bind->gathered.staged == InvalidOid) continue;
        const std::string placeholder = "$" + std::to_string(position);
        const std::string read = "lo_get(" + placeholder + ")";
        const bool bytes = bind->dty == SQLT_LBI || bind->dty == SQLT_BIN;
        text.replace(at, placeholder.size(), bytes ? read : "convert_from(" + read + ", 'UTF8')");
    }
    return text;
}

}  // namespace

void stage_unlink(Link& link, Oid object, ub8 generation) {
    if (object == InvalidOid || !link.txn().in_block() || link.generation() != generation) return;
    PgParams params;
    params.resize(1);
    params.texts[0] = std::to_string(object);
    params.types[0] = kOidOid_;
    params.is_null[0] = 0;
    params.seal();
    std::vector<PgStep> steps{{PgStep::Kind::query, "SELECT lo_unlink($1)", &params}};
    steps[0].cancellable = false;  // a break must not leave the object behind the commit
    std::vector<PgResult> results;
    ErrorRecords ignored;   // the statement's own outcome is what the caller hears
    (void)link.run(ignored, steps, TxnUse::need, results);
}

sword piece_stage(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 row, std::string& text) {
    bool staged = false;
    for (ub4 i = 0; i < stmt.sql.bind_count && i < stmt.binds.size(); ++i) {
        OCIBind* bind = stmt.binds[i].get();
        if (bind == nullptr || !bind->at_exec) continue;
        GatheredValue& value = bind->gathered;
        staged = staged || value.staged != InvalidOid;
        if (value.staged != InvalidOid || value.bytes.size() < kStageBytes) continue;
        PgParams form;
        form.resize(1);
        const sword status = bind_value(err, link, *stmt.env, *bind, row, form, 0);
        std::string().swap(value.bytes);
        if (status != OCI_SUCCESS) return status;
        value.is_null = form.is_null[0];
        if (value.is_null) continue;
        const sword written = stage_write(err, link, value.staged, 0, form.texts[0]);
        value.generation = link.generation();   // a write that opened the block began it
        if (written != OCI_SUCCESS) return written;
        staged = true;
    }
    text = staged ? staged_text_(stmt) : stmt.sql.server_text;
    return OCI_SUCCESS;
}

sword stage_write(ErrorRecords& err, Link& link, Oid& object, size_t at, std::string_view data) {
    for (size_t done = 0; object == InvalidOid || done < data.size(); done += kStageChunk) {
        PgParams params;
        params.resize(object == InvalidOid ? 1 : 3);
        const size_t chunk = params.texts.size() - 1;
        params.texts[chunk].assign(data.substr(done, kStageChunk));
        params.types[chunk] = kByteaOid_;
        params.formats[chunk] = 1;
        if (object != InvalidOid) {
            params.texts[0] = std::to_string(object);
            params.types[0] = kOidOid_;
            params.texts[1] = std::to_string(at + done);
            params.types[1] = kInt8Oid_;
        }
        params.is_null.assign(params.texts.size(), 0);
        params.seal();
        const char* sql = object == InvalidOid ? "SELECT lo_from_bytea(0, $1)" : "SELECT lo_put($1, $2, $3)";
        std::vector<PgStep> steps{{PgStep::Kind::query, sql, &params}};
        std::vector<PgResult> results;
        if (sword status = link.run(err, steps, TxnUse::need, results); status != OCI_SUCCESS) return status;
        if (object == InvalidOid) object = static_cast<Oid>(std::strtoul(PQgetvalue(results[0].get(), 0, 0), nullptr, 10));
    }
    return OCI_SUCCESS;
}

sword stage_piece(ErrorRecords& err, Link& link, Oid& object, size_t& written, std::string_view form,
                  std::string& gathered, size_t taken) {
    if (sword status = stage_write(err, link, object, written, form); status != OCI_SUCCESS) return status;
    written += form.size();
    std::string rest = gathered.substr(taken);
    gathered.swap(rest);
    return OCI_SUCCESS;
}

Oid stage_object(ErrorRecords& err, Link& link, std::string_view data) {
    Oid object = InvalidOid;
    if (stage_write(err, link, object, 0, data) == OCI_SUCCESS) return object;
    // A failure that cost the block took the object with it.
    stage_unlink(link, object, link.generation());
    return InvalidOid;
}

}  // namespace oci
