/*
 * What the layer reads in an Oracle SQL text before the server sees it.
 *
 * sql_analyse classifies the statement by its leading keyword, rewrites bind
 * placeholders (:1, :name) to $1, $2, ... in order of appearance (each
 * occurrence is one bind position, as OCIBindByPos counts them) and the
 * pseudo-column ROWID (the rules are listed in oci_sql.cpp), and recognises
 * the statements the layer carries out itself: ALTER SESSION SET NLS_* and
 * the statements that end the transaction, in every spelling the server
 * takes (COMMIT, END, ROLLBACK, ABORT, with WORK or TRANSACTION and AND
 * [NO] CHAIN). String literals, quoted identifiers, comments and
 * dollar-quoted bodies are copied untouched (oci_sql_scan.h).
 *
 * The spelling only routes a statement; what it did to the transaction is
 * read from the server (the command's tag and the connection's transaction
 * status, oci_txn_block.cpp).
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "oci/oci.h"

namespace oci {

enum class SqlAction {
    server,            // sent to the server
    nls_settings,      // ALTER SESSION SET NLS_x = 'v' ...: kept by the layer
    commit,            // COMMIT or END [WORK | TRANSACTION] [AND [NO] CHAIN]
    rollback,          // ROLLBACK or ABORT [WORK | TRANSACTION] [AND [NO] CHAIN]
    two_phase,         // PREPARE TRANSACTION, COMMIT PREPARED, ROLLBACK PREPARED: refused,
                       // since a prepared transaction outlives the session that made it
    savepoint,         // SAVEPOINT / ROLLBACK TO / RELEASE: sent without a statement guard
    plsql_block,       // BEGIN / DECLARE: an anonymous block
};

struct SqlText {
    // For an anonymous block, its body; a placeholder name used again is the
    // same position there, as PL/SQL counts them.
    std::string server_text;
    ub2 stmt_type = OCI_STMT_UNKNOWN;
    ub4 bind_count = 0;
    // A row position (ctid) is unique only within one table, and a table
    // reaches the rows of its partitions and children too. So "ROWID = :p"
    // also tests the row's table: entry k names the bind position p (from
    // 0) whose ROWID's table goes in the server parameter
    // $(bind_count + 1 + k); both are NULL, and match nothing, when the
    // value names no row of a table.
    std::vector<ub4> rowid_tables;
    // Where each placeholder's "$n" starts in server_text, with its
    // position n, in the order of the text.
    std::vector<std::pair<size_t, ub4>> placeholders;
    SqlAction action = SqlAction::server;
    bool chain = false;        // commit, rollback: AND CHAIN, a new transaction begins at once
    bool locks_rows = false;   // SELECT ... FOR UPDATE / FOR SHARE
    bool returning = false;    // a RETURNING clause of its own
    // Where the first FROM outside parentheses starts in server_text; npos without one.
    size_t from_offset = std::string::npos;
    std::vector<std::pair<std::string, std::string>> nls_settings;   // upper-case name, value
    // A savepoint statement: the savepoint it names, unquoted and in upper
    // case ("" when quoted or missing), and whether it sets it (SAVEPOINT) or
    // releases it (RELEASE); else it rolls back to it (ROLLBACK TO).
    std::string savepoint_name;
    bool sets_savepoint = false;
    bool releases_savepoint = false;
    // DEALLOCATE, or a block that names it: it may drop the statements the
    // layer prepares for itself.
    bool deallocates = false;
};

SqlText sql_analyse(std::string_view text);

}  // namespace oci
