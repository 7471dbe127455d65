/*
 * Anonymous blocks (BEGIN ... / DECLARE ...) as PL/pgSQL.
 *
 * A block runs as a temporary procedure of the session, made once per block
 * text and parameter types (pg_temp.zr_block_<n>), whose INOUT parameters
 * carry the binds: one per placeholder name, in order, typed from the bind's
 * external type (SQLT_RSET: refcursor; a ROWID descriptor is its text, as
 * every ROWID in a block is). The block's placeholders are the
 * parameters $1, $2, ... in its body. A CALL with the binds' values runs it
 * and answers every parameter's value at the end; a value the block changed
 * is written back into its bind with length and indicator, one it left as
 * it was is not touched (an IN bind's buffer may be the caller's constant).
 * A REF CURSOR bind names a server cursor the block can OPEN; the statement
 * handle in its slot comes back executed on that cursor, ready to fetch.
 *
 * A procedure can be lost behind the layer's back (a rollback of the block
 * that made it): a CALL that finds it missing makes it again once. The
 * session keeps a bounded number of them (Link::block_procedure_made).
 */
#include <cstring>

#include "oci_block.h"
#include "oci_convert.h"
#include "oci_fetch_put.h"
#include "oci_internal.h"
#include "oci_rowid_text.h"

namespace oci {

namespace {

constexpr std::string_view kBodyQuote_ = "$zr_block$";
constexpr sb4 kUndefined_ = 904;

// The parameter type of a bind's external type, or nullptr.
const char* parameter_type_(ub2 dty) {
    switch (dty) {
        case SQLT_CHR: case SQLT_STR: case SQLT_VCS: case SQLT_LNG: case SQLT_AFC: case SQLT_AVC:
        case SQLT_LVC: case SQLT_CLOB: return "pg_catalog.text";
        case SQLT_NUM: case SQLT_INT: case SQLT_FLT: case SQLT_VNU: case SQLT_UIN: return "pg_catalog.numeric";
        case SQLT_BFLOAT: case SQLT_IBFLOAT: return "pg_catalog.float4";
        case SQLT_BDOUBLE: case SQLT_IBDOUBLE: return "pg_catalog.float8";
        case SQLT_DAT: case SQLT_ODT: return "oracompat.date";
        // What the block stores its datetimes into the layer cannot read:
        // they are checked as every column would round them (compat_schema.sql).
        case SQLT_TIMESTAMP: return "oracompat.timestamp_bind_any";
        case SQLT_TIMESTAMP_TZ: case SQLT_TIMESTAMP_LTZ: return "oracompat.timestamptz_bind_any";
        case SQLT_INTERVAL_DS: return "oracompat.interval_bind_any";
        case SQLT_INTERVAL_YM: return "pg_catalog.interval";
        case SQLT_BIN: case SQLT_LBI: case SQLT_LVB: case SQLT_BLOB: return "pg_catalog.bytea";
        case SQLT_RDD: return "pg_catalog.text";   // a block's ROWIDs are their texts (oci_sql.cpp)
        case SQLT_RSET: return "pg_catalog.refcursor";
        default: return nullptr;
    }
}

// Binds whose value only goes in: the block cannot hand a locator or a
// ROWID back through a parameter.
bool written_back_(ub2 dty) { return dty != SQLT_CLOB && dty != SQLT_BLOB && dty != SQLT_RDD; }

std::string quote_ident_(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

OCIStmt* statement_in_slot_(const OCIBind& bind) {
    if (bind.value == nullptr || static_cast<size_t>(bind.value_size) < sizeof(void*)) return nullptr;
    void* pointer;
    std::memcpy(&pointer, bind.value, sizeof pointer);
    return handle_cast<OCIStmt>(pointer, OCI_HTYPE_STMT);
}

// A value buffer of nothing but zero bytes: what an OUT-only bind of a
// binary type (an OCIDate, say) holds before the block fills it. Never a
// text bind's: text fails here only for a NUL character it holds, which is
// refused, not taken for NULL.
bool unset_buffer_(const OCIBind& bind) {
    if (bind.value == nullptr || bind.value_size <= 0 || is_text_dty(bind.dty)) return false;
    const auto* bytes = static_cast<const unsigned char*>(bind.value);
    for (sb4 k = 0; k < bind.value_size; ++k)
        if (bytes[k] != 0) return false;
    return true;
}

// Makes the block's procedure; `name` gets its name.
sword make_procedure_(ErrorRecords& err, Link& link, const std::string& key, const std::string& signature,
                      const std::string& body, std::string& name) {
    name = link.new_block_name();
    const std::string sql = "CREATE PROCEDURE pg_temp." + name + "(" + signature + ") LANGUAGE plpgsql AS " +
                            std::string(kBodyQuote_) + body + std::string(kBodyQuote_);
    std::vector<PgStep> steps{{PgStep::Kind::query, sql, nullptr}};
    std::vector<PgResult> results;
    if (sword status = link.run(err, steps, TxnUse::none, results); status != OCI_SUCCESS) return status;
    const std::string evicted = link.block_procedure_made(key, name);
    if (!evicted.empty()) {
        std::vector<PgStep> drop{{PgStep::Kind::query, "DROP PROCEDURE IF EXISTS pg_temp." + evicted, nullptr}};
        drop[0].cancellable = false;  // the layer's own command: a break is not for it
        ErrorRecords ignored;   // a procedure left behind costs only its catalog row
        (void)link.run(ignored, drop, TxnUse::none, results);
    }
    return OCI_SUCCESS;
}

// Opens the REF CURSOR statement on the server cursor `name` the block opened.
sword open_ref_cursor_(ErrorRecords& err, OCIStmt& target, const std::shared_ptr<Link>& holder,
                       const std::string& name) {
    Link& link = *holder;
    ErrorRecords ignored;
    stmt_release_cursor(ignored, target);
    target.piece.end_fetch();
    std::vector<PgStep> steps{{PgStep::Kind::describe_portal, name, nullptr}};
    std::vector<PgResult> results;
    if (sword status = link.run(err, steps, TxnUse::none, results); status != OCI_SUCCESS) return status;
    target.sql = SqlText{};
    target.sql.stmt_type = OCI_STMT_SELECT;
    target.prepared = true;
    target.defines.clear();
    target.link = holder;
    target.cursor = quote_ident_(name);
    target.cursor_generation = link.generation();
    target.cursor_open = true;
    target.cursor_exhausted = false;
    target.hidden_rowid = false;
    target.row_bytes = 0;
    target.row_count = target.rows_fetched = 0;
    link.cursor_opened(target.cursor);
    return stmt_describe(err, target, link, results[0].get(), false);   // no check rode with the describe
}

// Writes the parameters the block changed back into their binds.
sword write_back_(ErrorRecords& err, OCIStmt& stmt, const std::shared_ptr<Link>& holder, const PgParams& sent,
                  const PGresult* row) {
    Link& link = *holder;
    if (PQntuples(row) != 1 || PQnfields(row) != static_cast<int>(stmt.sql.bind_count)) return OCI_SUCCESS;
    sword outcome = OCI_SUCCESS;
    ErrorRecords warning;
    const int max_bytes = charset_find(kServerCharsetId)->max_bytes;
    for (int i = 0; i < PQnfields(row); ++i) {
        const OCIBind& bind = *stmt.binds[static_cast<size_t>(i)];
        const bool is_null = PQgetisnull(row, 0, i) != 0;
        const std::string_view value(PQgetvalue(row, 0, i), static_cast<size_t>(PQgetlength(row, 0, i)));
        if (bind.dty == SQLT_RSET) {
            OCIStmt* target = statement_in_slot_(bind);
            if (target == nullptr) return err.set(ora::kInconsistentTypes, "REF CURSOR bind without a statement handle");
            if (is_null) continue;   // the block opened no cursor
            if (sword status = open_ref_cursor_(err, *target, holder, std::string(value)); status != OCI_SUCCESS)
                return status;
            continue;
        }
        if (!written_back_(bind.dty) || bind.at_exec) continue;
        const bool sent_null = sent.is_null[static_cast<size_t>(i)] != 0;
        if (is_null && sent_null) {
            if (bind.indicators) *static_cast<sb2*>(bind.indicators) = -1;
            if (bind.lengths) *bind.lengths = 0;
            continue;
        }
        if (!is_null && !sent_null && value == sent.texts[static_cast<size_t>(i)]) continue;
        const ColumnDesc column = typemap_describe(row, i, CatalogColumn{}, max_bytes);
        sword status = fetch_value(err, link, *stmt.env, column, bind, 0, value.data(), static_cast<int>(value.size()),
                                   is_null);
        if (status == OCI_ERROR) return status;
        if (status == OCI_SUCCESS_WITH_INFO && outcome == OCI_SUCCESS) {
            outcome = status;
            warning = err;
        }
    }
    if (outcome == OCI_SUCCESS_WITH_INFO) err = warning;
    return outcome;
}

}  // namespace

sword block_execute(ErrorRecords& err, OCIStmt& stmt, const std::shared_ptr<Link>& holder, ub4 iters) {
    Link& link = *holder;
    if (iters == 0) return err.set(ora::kZeroIterations, "zero iteration count");
    if (iters > 1) return err.set(ora::kUnimplemented, "unimplemented feature: an anonymous block runs once per execute");
    const std::string& body = stmt.sql.server_text;
    if (body.find(kBodyQuote_) != std::string::npos) return err.set(ora::kInvalidSql, "invalid SQL statement");

    const ub4 count = stmt.sql.bind_count;
    std::string signature;
    PgParams params;
    params.resize(count);
    for (ub4 i = 0; i < count; ++i) {
        const OCIBind* bind = i < stmt.binds.size() ? stmt.binds[i].get() : nullptr;
        if (bind == nullptr) return err.set(ora::kNotAllBound, "not all variables bound");
        const char* type = parameter_type_(bind->dty);
        if (type == nullptr)
            return err.set(ora::kInconsistentTypes, "inconsistent datatypes: bind of external type " + std::to_string(bind->dty));
        signature += (i ? ", INOUT zr_p" : "INOUT zr_p") + std::to_string(i + 1) + " " + type;
        if (bind->dty == SQLT_RSET) {
            params.texts[i] = link.new_cursor_name();   // the name the block's OPEN gives the cursor
            params.is_null[i] = 0;
        } else if (sword status = bind_value(err, link, *stmt.env, *bind, 0, params, i); status != OCI_SUCCESS) {
            if (!unset_buffer_(*bind)) return status;
            params.is_null[i] = 1;   // an OUT bind's buffer not filled in yet
            err.clear();
        } else if (bind->dty == SQLT_RDD && !params.is_null[i]) {
            std::string text;
            if (!rowid_text_of_ctid(bound_rowid_table(*bind, 0), params.texts[i], text))
                return err.set(ora::kInvalidRowid, "invalid ROWID");
            params.texts[i] = std::move(text);
            params.types[i] = InvalidOid;
        }
    }
    params.seal();
    const std::string key = signature + "\n" + body;

    std::vector<PgResult> results;
    for (int attempt = 0;; ++attempt) {
        std::string name = link.block_procedure(key);
        if (name.empty())
            if (sword status = make_procedure_(err, link, key, signature, body, name); status != OCI_SUCCESS) return status;
        std::string text = "CALL pg_temp." + name + "(";
        for (ub4 i = 0; i < count; ++i) text += (i ? ", $" : "$") + std::to_string(i + 1);
        std::vector<PgStep> steps{{PgStep::Kind::query, text + ")", &params}};
        steps[0].deallocates = stmt.sql.deallocates;
        sword status = link.run(err, steps, TxnUse::need, results);
        if (status == OCI_SUCCESS) break;
        const bool lost = !err.records().empty() && err.records()[0].code == kUndefined_ &&
                          err.records()[0].text.find(name) != std::string::npos;
        if (!lost || attempt > 0) return status;
        link.block_procedure_lost(key);
    }
    stmt.row_count = 1;
    return count == 0 ? OCI_SUCCESS : write_back_(err, stmt, holder, params, results[0].get());
}

}  // namespace oci
