/*
 * Large piecewise values go to the server ahead of their statement (and
 * large LOB appends ahead of their UPDATE, oci_lob.cpp).
 *
 * libpq builds each message whole in its output buffer and keeps that
 * buffer, at the largest size it ever grew to, for the connection's life.
 * A value bound as a parameter would leave the session holding as much
 * memory as the largest value it ever sent. So a piecewise
 * (OCI_DATA_AT_EXEC) value of kStageBytes or more, once gathered, is
 * converted to its server form (by bind_value, as any value), its gathered
 * bytes are given back, and it is written into a large object of the
 * session's transaction in kStageChunk pieces. The statement then reads
 * it from there: each of its placeholders becomes lo_get($p) (text through
 * convert_from), $p the object's OID. The objects are unlinked once the
 * statement has run, whatever its outcome; a transaction that ends before
 * takes them with it. At most the gathered bytes and their server form are
 * held at once: about twice the value.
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

sword piece_stage(ErrorRecords& err, OCIStmt& stmt, Link& link, ub4 row, StagedValues& staged) {
    staged = StagedValues{};
    for (ub4 i = 0; i < stmt.sql.bind_count && i < stmt.binds.size(); ++i) {
        OCIBind* bind = stmt.binds[i].get();
        if (bind == nullptr || !bind->at_exec || bind->gathered.bytes.size() < kStageBytes) continue;
        PgParams value;
        value.resize(1);
        sword status = bind_value(err, link, *stmt.env, *bind, row, value, 0);
        std::string().swap(bind->gathered.bytes);
        bind->gathered.is_null = status == OCI_SUCCESS && value.is_null[0];
        if (status == OCI_SUCCESS && !value.is_null[0]) {
            bind->gathered.staged = stage_object(err, link, value.texts[0]);
            if (bind->gathered.staged == InvalidOid) status = OCI_ERROR;
        }
        if (status != OCI_SUCCESS) {
            piece_unstage(link, staged);
            return status;
        }
        if (bind->gathered.staged != InvalidOid) {
            staged.objects.push_back(bind->gathered.staged);
            staged.generation = link.generation();
        }
    }
    if (!staged.objects.empty()) staged.text = staged_text_(stmt);
    return OCI_SUCCESS;
}

Oid stage_object(ErrorRecords& err, Link& link, const std::string& data) {
    Oid object = InvalidOid;
    for (size_t at = 0; at == 0 || at < data.size(); at += kStageChunk) {
        PgParams params;
        params.resize(object == InvalidOid ? 1 : 3);
        const size_t chunk = params.texts.size() - 1;
        params.texts[chunk].assign(data, at, kStageChunk);
        params.types[chunk] = kByteaOid_;
        params.formats[chunk] = 1;
        if (object != InvalidOid) {
            params.texts[0] = std::to_string(object);
            params.types[0] = kOidOid_;
            params.texts[1] = std::to_string(at);
            params.types[1] = kInt8Oid_;
        }
        params.is_null.assign(params.texts.size(), 0);
        params.seal();
        const char* sql = object == InvalidOid ? "SELECT lo_from_bytea(0, $1)" : "SELECT lo_put($1, $2, $3)";
        std::vector<PgStep> steps{{PgStep::Kind::query, sql, &params}};
        std::vector<PgResult> results;
        if (link.run(err, steps, TxnUse::need, results) != OCI_SUCCESS) {
            if (object != InvalidOid) piece_unstage(link, StagedValues{{object}, {}, link.generation()});
            return InvalidOid;
        }
        if (object == InvalidOid) object = static_cast<Oid>(std::strtoul(PQgetvalue(results[0].get(), 0, 0), nullptr, 10));
    }
    return object;
}

void piece_unstage(Link& link, const StagedValues& staged) {
    // Objects made in a transaction that has ended went with it.
    if (staged.objects.empty() || !link.txn().in_block() || link.generation() != staged.generation) return;
    for (const Oid object : staged.objects) {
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
}

}  // namespace oci
