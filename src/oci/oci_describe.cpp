/*
 * Column descriptions of a query and OCIParamGet.
 *
 * The row description gives each column's base type, modifier, name and,
 * for plain table columns, the table and column numbers; one catalog query
 * then reads those columns' NOT NULL flags and their own types, which is how
 * a domain of the compatibility schema (CLOB, DATE, NVARCHAR2, ...) is told
 * from its base type, and the names of the database's own types of other
 * columns (the schema's ROWID). What it read is kept for the session by
 * those table, column and type numbers (Link::kept_catalog), under the DDL
 * serial read with it, so a query run again needs no catalog query; a kept
 * entry is used only by a caller whose pipeline checked that serial
 * (oci_describe_cache.h).
 */
#include <cstdlib>

#include "oci_boundary.h"
#include "oci_internal.h"

namespace oci {

namespace {

// Columns by table, column number and type: an expression (table 0) of a
// type of the database's own is read by its type alone.
constexpr const char* kCatalogQuery_ =
    "SELECT k.i, a.attnotnull, t.typname, n.nspname = 'oracompat', "
    "NULLIF(k.rel, 0)::pg_catalog.regclass::pg_catalog.text, pg_catalog.quote_ident(a.attname) "
    "FROM unnest($1::pg_catalog.oid[], $2::pg_catalog.int2[], $3::pg_catalog.oid[]) WITH ORDINALITY AS k(rel, num, typ, i) "
    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = k.rel AND a.attnum = k.num "
    "JOIN pg_catalog.pg_type t ON t.oid = COALESCE(a.atttypid, k.typ) "
    "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
    "WHERE k.rel = 0 OR a.attrelid IS NOT NULL";

constexpr sb4 kNoDescriptor_ = 24334;
// The first OID of objects a database makes (below it, the server's own).
constexpr Oid kFirstNormalOid_ = 16384;

sword read_catalog_(ErrorRecords& err, Link& link, const PGresult* description, bool use_kept,
                    std::vector<CatalogColumn>& out) {
    std::vector<int> asked;   // column indexes in the order of the arrays
    std::string tables = "{", numbers = "{", types = "{";
    for (int i = 0; i < PQnfields(description); ++i) {
        Oid table = PQftable(description, i);
        int number = PQftablecol(description, i);
        const Oid type = PQftype(description, i);
        const bool table_column = table != InvalidOid && number != 0;
        if (!table_column && type < kFirstNormalOid_) continue;
        if (!table_column) table = InvalidOid, number = 0;
        if (!asked.empty()) {
            tables += ',';
            numbers += ',';
            types += ',';
        }
        tables += std::to_string(table);
        numbers += std::to_string(number);
        types += std::to_string(type);
        asked.push_back(i);
    }
    if (asked.empty()) return OCI_SUCCESS;
    tables += '}';
    numbers += '}';
    types += '}';
    const std::string key = tables + numbers + types;
    if (const std::vector<CatalogColumn>* kept = use_kept ? link.kept_catalog.find(key) : nullptr) {
        for (size_t k = 0; k < asked.size(); ++k) out[static_cast<size_t>(asked[k])] = (*kept)[k];
        return OCI_SUCCESS;
    }
    PgParams params;
    params.resize(3);
    params.texts = {tables, numbers, types};
    params.is_null = {0, 0, 0};
    params.seal();
    std::vector<PgStep> steps{{PgStep::Kind::query, kDdlSerialQuery},
                              {PgStep::Kind::query, kCatalogQuery_, &params},
                              {PgStep::Kind::query, kDdlSerialQuery}};
    std::vector<PgResult> results;
    if (sword status = link.run(err, steps, TxnUse::none, results); status != OCI_SUCCESS) return status;
    const PGresult* rows = results[1].get();
    for (int r = 0; r < PQntuples(rows); ++r) {
        long ordinal = std::strtol(PQgetvalue(rows, r, 0), nullptr, 10);
        if (ordinal < 1 || ordinal > static_cast<long>(asked.size())) continue;
        CatalogColumn& column = out[static_cast<size_t>(asked[static_cast<size_t>(ordinal - 1)])];
        column.found = true;
        column.not_null = PQgetvalue(rows, r, 1)[0] == 't';
        column.type_name = PQgetvalue(rows, r, 2);
        column.compat_domain = PQgetvalue(rows, r, 3)[0] == 't';
        column.table_sql = PQgetvalue(rows, r, 4);
        column.column_sql = PQgetvalue(rows, r, 5);
    }
    if (!link.descriptions_made(results[0].get(), results[2].get())) return OCI_SUCCESS;
    std::vector<CatalogColumn> found;
    for (int index : asked) found.push_back(out[static_cast<size_t>(index)]);
    link.kept_catalog.keep(key, found);
    return OCI_SUCCESS;
}

}  // namespace

sword stmt_describe(ErrorRecords& err, OCIStmt& stmt, Link& link, const PGresult* description, bool use_kept) {
    stmt.columns.clear();
    const int count = PQnfields(description) - (stmt.hidden_rowid ? OCIStmt::kHiddenRowColumns : 0);
    std::vector<CatalogColumn> catalog(static_cast<size_t>(PQnfields(description)));
    if (sword status = read_catalog_(err, link, description, use_kept, catalog); status != OCI_SUCCESS) return status;
    const CharsetInfo* server = charset_find(kServerCharsetId);
    std::vector<std::unique_ptr<OCIParam>> columns;
    for (int i = 0; i < count; ++i) {
        auto param = std::make_unique<OCIParam>(OCI_DTYPE_PARAM, stmt.env);
        param->column = typemap_describe(description, i, catalog[static_cast<size_t>(i)], server->max_bytes);
        if (!charset_is_utf8(stmt.env->charset)) {
            std::string name;
            if (link.converters.convert(kServerCharsetId, stmt.env->charset, param->column.name, name))
                param->column.name = std::move(name);
        }
        columns.push_back(std::move(param));
    }
    stmt.columns = std::move(columns);
    return OCI_SUCCESS;
}

}  // namespace oci

extern "C" sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        OCIStmt* stmt = oci::handle_cast<OCIStmt>(hndlp, OCI_HTYPE_STMT);
        if (error == nullptr || stmt == nullptr || htype != OCI_HTYPE_STMT || parmdpp == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        if (pos == 0 || pos > stmt->columns.size())
            return error->records.set(oci::kNoDescriptor_, "no descriptor for this position");
        *parmdpp = stmt->columns[pos - 1].get();
        return OCI_SUCCESS;
    });
}
