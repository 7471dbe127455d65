/*
 * The link: logon and logoff, the connection's end, and what the session
 * keeps for its statements (moved rows, anonymous blocks' procedures, the
 * server's warning). The rest of the class lives by concern:
 *   oci_pipeline.cpp    pipelines: steps sent with their guard, results read
 *   oci_txn_block.cpp   the transaction block: commit, rollback, identifier
 *   oci_cursor_keep.cpp cursors: their end, and the rests kept past a block
 *   oci_read_ahead.cpp  the FETCH sent while the caller converts a batch
 *   oci_cancel_slot.cpp what OCIBreak may touch from another thread
 */
#include "oci_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "oci_compat_schema.h"
#include "oci_connect.h"

namespace oci {

namespace {

// Server settings every session runs with: ISO dates and SQL-standard
// intervals (the texts the converters parse), the compatibility schema
// ahead of pg_catalog, so Oracle's type names find its domains, and the
// schema's stamp as the text search default, which the server refuses to
// start the session without (oci_compat_schema.h).
const std::string& session_options_() {
    static const std::string options =
        std::string("-c DateStyle=ISO,YMD -c IntervalStyle=sql_standard "
                    "-c search_path=\"$user\",public,oracompat,pg_catalog "
                    "-c default_text_search_config=") +
        kCompatSchemaStamp;
    return options;
}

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

// How long a logon's connect may take when the caller sets no call timeout.
constexpr unsigned kConnectTimeoutMs_ = 10000;

// Whether the server refused to start the session for want of the
// compatibility schema's stamp: it names the setting and the value.
bool lacks_compat_schema_(const char* message) {
    return contains_(message, "default_text_search_config") && contains_(message, kCompatSchemaStamp);
}

// A logon to a database without the compatibility schema at this layer's
// version: refused with the database's name and the command that installs
// it, for the peer and the operator alike.
sword compat_schema_missing_(ErrorRecords& err, PGconn* conn) {
    const std::string database = PQdb(conn) ? PQdb(conn) : "";
    const std::string why = "ORACLE not available: database \"" + database +
                            "\" lacks the compatibility schema at the version this gateway needs (" +
                            kCompatSchemaStamp + "); a superuser installs it with " + kCompatSchemaInstall + " " +
                            database;
    log_logon_failure(why);
    return err.set(ora::kNotAvailable, why);
}

// Logs why a logon failed (host, port, socket path: for the operator only)
// and answers with the fixed text of the Oracle error it maps to.
sword logon_error_(ErrorRecords& err, PGconn* conn) {
    const char* message = conn ? PQerrorMessage(conn) : "out of memory";
    const bool denied = (conn && PQconnectionNeedsPassword(conn)) ||
                        contains_(message, "password authentication failed") ||
                        contains_(message, "no password supplied");
    const bool unknown_database = contains_(message, "database") && contains_(message, "does not exist");
    if (!denied && !unknown_database && conn && lacks_compat_schema_(message)) return compat_schema_missing_(err, conn);
    log_logon_failure(message);
    if (denied) return err.set(ora::kLoginDenied, ora::kLoginDeniedText);
    if (unknown_database) return err.set(ora::kUnknownService, ora::kUnknownServiceText);
    return err.set(ora::kNoListener, ora::kNoListenerText);
}

}  // namespace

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
    const std::string encoding = "UTF8";
    add("options", session_options_());
    add("client_encoding", encoding);
    keywords[count] = values[count] = nullptr;
    const unsigned timeout_ms = logon.connect_timeout_ms != 0 ? logon.connect_timeout_ms : kConnectTimeoutMs_;
    PgConn conn(connect_within(keywords, values, timeout_ms));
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

bool Link::alive_() const { return conn_ && PQstatus(conn_.get()) == CONNECTION_OK; }

sword Link::fail_connection_(ErrorRecords& err) {
    std::string why = conn_ ? PQerrorMessage(conn_.get()) : "";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    kept_.clear();   // the session's cursors go with it
    transaction_ended();
    ahead_active_ = false;
    end_pending_ = false;
    conn_.reset();   // whatever the server still sends is never read
    return err.set(ora::kEndOfChannel, "end-of-file on communication channel" + (why.empty() ? "" : " (" + why + ")"));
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
    return found == block_procs_.end() ? std::string() : found->second.name;
}

std::string Link::block_procedure_made(const std::string& key, const std::string& name) {
    std::string evicted;
    if (block_procs_.size() >= kMaxBlockProcedures_ && !block_order_.empty()) {
        evicted = block_procs_[block_order_.front()].name;
        block_procs_.erase(block_order_.front());
        block_order_.pop_front();
    }
    // Made inside a block, the procedure is undone with it.
    block_procs_[key] = BlockProcedure_{name, txn_.in_block() ? txn_.generation() : 0};
    block_order_.push_back(key);
    return evicted;
}

void Link::block_procedures_undone_(const std::set<std::string>* survivors) {
    for (auto it = block_procs_.begin(); it != block_procs_.end();) {
        const bool gone = survivors == nullptr ? it->second.generation == txn_.generation()
                                               : survivors->count(it->second.name) == 0;
        if (!gone) {
            ++it;
            continue;
        }
        block_order_.erase(std::remove(block_order_.begin(), block_order_.end(), it->first), block_order_.end());
        it = block_procs_.erase(it);
    }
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

namespace {

// The serial a kDdlSerialQuery answered in `column`: 0 none (column 0:
// DDL under way; no serial).
ub8 serial_read_(const PGresult* serial, int column = 0) {
    if (serial == nullptr || PQntuples(serial) != 1 || PQgetisnull(serial, 0, column)) return 0;
    return std::strtoull(PQgetvalue(serial, 0, column), nullptr, 10);
}

// What the session's names meant, as a kDdlSerialQuery answered it.
std::string_view context_read_(const PGresult* serial) {
    if (serial == nullptr || PQntuples(serial) != 1 || PQnfields(serial) < 4 || PQgetisnull(serial, 0, 3)) return {};
    return {PQgetvalue(serial, 0, 3), static_cast<size_t>(PQgetlength(serial, 0, 3))};
}

}  // namespace

bool Link::descriptions_made(const PGresult* before, const PGresult* after) {
    const ub8 now = serial_read_(after);
    const std::string_view context = context_read_(after);
    if (now == 0 || serial_read_(before) != now || context_read_(before) != context) {
        // Not to be kept; this request still runs checked: no DDL may count
        // itself between this description and the run. Older ones go.
        const ub8 seen = serial_read_(after, 1);
        if (seen == 0) return false;
        if (seen != kept_serial_ || context != kept_context_) descriptions_stale();
        request_serial_ = seen;
        request_context_ = context;
        return false;
    }
    if (now != kept_serial_ || context != kept_context_) {
        descriptions_stale();
        kept_serial_ = now;
        kept_context_ = context;
    }
    return true;
}

bool Link::take_warning(ErrorRecords& err) {
    if (warning_code_ == 0) return false;
    err.warn(warning_code_, warning_text_);
    clear_warning();
    return true;
}

}  // namespace oci
