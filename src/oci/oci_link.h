/*
 * One logged-on server session: the libpq connection and the state that
 * Oracle keeps in its session and the layer must keep here.
 *
 * Transactions. Oracle runs every statement inside an implicit transaction
 * that lasts until COMMIT or ROLLBACK; a failing statement undoes only
 * itself. The link opens a transaction block (BEGIN) with the first
 * statement that needs one and wraps every later statement of the block in a
 * guard savepoint (SAVEPOINT, the statement, RELEASE in one pipeline), rolling
 * back to it when the statement fails, so the block survives. A block opened
 * by a query alone is "read-only implicit": it exists only because a
 * server-side cursor needs one, and the link commits it as soon as its last
 * cursor is done, so a session that only reads never sits idle in a
 * transaction.
 *
 * Cursors. Each executed query is a named server cursor (DECLARE) that lives
 * in the current block; a cursor no longer needed is closed by a CLOSE
 * placed in the next pipeline, and every cursor of a block is gone when the
 * block ends (the generation number tells statements so).
 *
 * Threads. A link is used by the thread that owns its session; the one call
 * another thread may make is cancel(), which goes through a PGcancel made at
 * logon (PQcancel is thread-safe).
 */
#pragma once

#include <libpq-fe.h>

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "oci/oci.h"
#include "oci_charset.h"
#include "oci_datetime.h"
#include "oci_error.h"

namespace oci {

struct PgResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

struct PgConnFree {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConn = std::unique_ptr<PGconn, PgConnFree>;

struct PgCancelFree {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};
using PgCancel = std::unique_ptr<PGcancel, PgCancelFree>;

// Parameter values of one execution, all in text form except bytea (binary).
struct PgParams {
    std::vector<std::string> texts;
    std::vector<char> is_null;
    std::vector<int> formats;
    std::vector<Oid> types;
    // Pointer arrays for libpq, valid while `texts` is unchanged.
    std::vector<const char*> values;
    std::vector<int> lengths;
    void resize(size_t count);
    void seal();
};

struct PgStep {
    enum class Kind { query, prepare, exec_prepared, describe_statement, describe_portal };
    Kind kind;
    std::string text;                 // SQL, or the portal's name
    const PgParams* params = nullptr;
};

// How a pipeline relates to the transaction block.
enum class TxnUse {
    none,         // needs no block (DDL, describe); guarded if one is open
    need,         // opens a block when none is open; a write
    read_only,    // opens a read-only implicit block when none is open
    unguarded,    // savepoint statements: inside the block without a guard
};

struct NlsState {
    NlsFormat date, timestamp, timestamp_tz, time;
    std::map<std::string, std::string> settings;
};

class Link {
public:
    struct Logon {
        std::string connect_string;   // a database name or a libpq connection string
        std::string user, password, client_identifier;
    };
    static sword open(ErrorRecords& err, const Logon& logon, std::unique_ptr<Link>& out);

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs the steps as one pipeline (one round trip) inside the transaction
    // rules above. Results are one per step; on failure the records hold the
    // first error, `failed_step` its step (or the size of `steps` when the
    // failure was the layer's own command) and the block is restored.
    sword run(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use,
              std::vector<PgResult>& results, size_t* failed_step = nullptr);
    // One command outside any pipeline and guard.
    sword exec(ErrorRecords& err, const char* sql, PgResult* out = nullptr);

    sword commit(ErrorRecords& err);
    sword rollback(ErrorRecords& err);
    // Ends the transaction state after the block ended on the server.
    void transaction_ended();
    bool in_transaction() const { return in_txn_; }
    ub8 generation() const { return generation_; }

    // Read-ahead: as soon as a full batch of a cursor arrives the next FETCH
    // is sent, and the server produces it while the caller converts the
    // current rows. Any other command first collects the batch in flight and
    // queues it for its cursor; rows a call did not take wait there too.
    struct Batch {
        PgResult rows;
        ub4 asked = 0;               // rows the FETCH asked for
        int offset = 0;              // rows already handed out
        sword status = OCI_SUCCESS;
        ErrorRecords records;        // the failure, when status is not OCI_SUCCESS
    };
    void read_ahead(const std::string& cursor, ub4 nrows);
    bool reading_ahead(const std::string& cursor) const { return ahead_active_ && ahead_cursor_ == cursor; }
    // The next queued batch of `cursor` of generation `gen`, if any.
    bool take_batch(const std::string& cursor, ub8 gen, Batch& out);
    // Puts a batch with rows not handed out yet back at the head of the queue.
    void keep_batch(const std::string& cursor, Batch batch);

    std::string new_cursor_name();
    void cursor_opened() { ++live_cursors_; }
    // The cursor `name` of generation `gen` is no longer needed.
    sword cursor_done(ErrorRecords& err, const std::string& name, ub8 gen);

    // Interrupts the command running on this link; harmless when idle.
    void cancel();

    PGconn* conn() const { return conn_.get(); }
    int backend_pid() const { return backend_pid_; }

    NlsState nls;
    CharsetConverters converters;
    // Work strings of the fetch conversion, reused from value to value.
    std::string scratch_text, scratch_converted;
    // Global transaction branch: its server-side id and whether it is prepared.
    std::string global_id;
    bool global_prepared = false;

private:
    // One pipeline between sending and reading its results.
    struct Pipeline_ {
        std::vector<long> sent;   // -1 for the layer's own commands, else the step index
        size_t steps = 0;
        bool begin = false, guard = false;
        TxnUse use = TxnUse::none;
    };

    Link() = default;
    bool alive_() const;
    sword fail_connection_(ErrorRecords& err);
    sword start_(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use, Pipeline_& pipeline);
    sword finish_(ErrorRecords& err, Pipeline_& pipeline, std::vector<PgResult>& results,
                  size_t* failed_step = nullptr);
    // Collects the batch in flight, if any, into its cursor's queue.
    void drain_();

    PgConn conn_;
    PgCancel cancel_;
    int backend_pid_ = 0;
    bool in_txn_ = false;
    bool implicit_ = false;
    int live_cursors_ = 0;
    ub8 generation_ = 1;
    ub8 cursor_serial_ = 0;
    std::vector<std::string> pending_closes_;

    bool ahead_active_ = false;
    Pipeline_ ahead_;
    std::vector<PgStep> ahead_steps_;
    std::string ahead_cursor_;
    ub8 ahead_generation_ = 0;
    ub4 ahead_asked_ = 0;
    std::map<std::string, std::deque<Batch>> batches_;
};

}  // namespace oci
