/*
 * One logged-on server session: the libpq connection, the pipelines that
 * run statements on it, and the read-ahead of fetches. What it keeps
 * between calls lives in two types of their own: the transaction state
 * (oci_txn_state.h) and the per-cursor queue of rows and CLOSEs
 * (oci_cursor_queue.h).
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
 * transaction. A query can still write, through a function it calls: when
 * the block got a transaction id, it is no longer implicit and stays open
 * for the caller's COMMIT or ROLLBACK. A write joins a block of queries.
 *
 * Cursors. Each executed query is a named server cursor (DECLARE) that lives
 * in the current block; a cursor no longer needed is closed by a CLOSE
 * placed in the next pipeline. Oracle's query cursors outlive COMMIT and
 * ROLLBACK, but a server cursor kept past its block (WITH HOLD) would make
 * the commit compute all of its rest, and fail the commit, losing the
 * transaction, when that rest fails. So no cursor is held: before a block
 * with the caller's work ends, each open query's rest is read into its
 * queue, each FETCH under its own guard, up to 10,000 rows and 8 MiB in
 * memory (oci_cursor_keep.cpp). A rest that fails is kept as that cursor's error, a
 * rest past the bound as ORA-01002; either answers the cursor's next fetch,
 * and the block ends as the caller asked. A kept cursor "outlives its
 * block": its rows are only in its queue. A COMMIT or ROLLBACK of a block
 * that holds only queries changes nothing on the server and leaves the
 * block and its cursors as they are. A locking query's cursor is not kept:
 * it ends with its block, as in Oracle.
 *
 * Round trips. A call waits for one round trip where it can: each pipeline
 * carries the caller's steps with what the rules above add. A query that
 * opens a block of its own takes its first FETCH along (TxnUse::first_rows),
 * so a short query has its rows when its execute returns. That pipeline and
 * an unguarded FETCH end with a write probe: while nothing else was sent
 * after a probe that found no transaction id, the block is known to hold no
 * writes, and when its last cursor is done its COMMIT is sent without
 * waiting (end_reads_) and read before the next command. A block's cursors
 * still to CLOSE end with the block, without a CLOSE.
 *
 * Failures. A statement that fails undoes only itself: the guard (or, for
 * a row of array DML, the row's own savepoint) is rolled back to. When the
 * layer cannot restore the block (its own SAVEPOINT, RELEASE or ROLLBACK TO
 * failed) the block is rolled back whole, and when it held writes the
 * caller is told so: ORA-02091 first, the cause second.
 *
 * Client identifier. It is the session's application_name, which the
 * server treats as a setting: one changed inside a block is undone by a
 * rollback (of the block or to a savepoint). The link keeps the identifier
 * and sets it again after any such rollback.
 *
 * Threads. A link is used by the thread that owns its session. The one call
 * another thread, or a signal handler, may make is OCIBreak, which touches
 * only the server's CancelSlot: atomics and PQcancel on the PGcancel made at
 * logon (PQcancel is async-signal-safe). A cancel must end the caller's
 * statement only, never the layer's own commands around it (a guard that
 * could not be made would cost the whole block), so the slot is armed only
 * while the owner waits for the result of a caller's statement, or, in a
 * query's first-rows pipeline that begins its own block, for any result of
 * it (that block holds nothing a cancelled BEGIN, check or probe could
 * lose; the request answers ORA-01013 as when its query is hit). Disarming
 * waits for a break already under way: PQcancel returns once the server has
 * signalled the session, so a late cancel lands on commands already sent
 * behind the statement (its RELEASE: undone through the guard, as a failure
 * of the statement) or finds the session idle, where the server drops it.
 * A break that comes inside a call before the slot is armed (the server may
 * already run the statement while the owner still reads the results of the
 * BEGIN or guard before it) is kept and sent as the slot arms; one that no
 * statement of the call took ends with the call. A break on an idle session
 * (whose only command in flight is a read-ahead FETCH) does nothing.
 */
#pragma once

#include <libpq-fe.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "oci/oci.h"
#include "oci_charset.h"
#include "oci_datetime.h"
#include "oci_cursor_queue.h"
#include "oci_describe_cache.h"
#include "oci_error.h"
#include "oci_pg.h"
#include "oci_txn_state.h"
#include "oci_typemap.h"

namespace oci {

// What OCIBreak may use of a session, owned by the server handle (so its
// address outlives every link made on it). Lock-free atomics only.
struct CancelSlot {
    // Published at logon; taken back (swapped to null) before the link
    // closes, and freed only once no OCIBreak is still reading it.
    std::atomic<PGcancel*> cancel{nullptr};
    // Set while the owning thread waits for the result of a caller's statement.
    std::atomic<bool> armed{false};
    // Set while the owner is in a call that sends a caller's statement. A
    // break that comes then with the slot disarmed (the server may already
    // run the statement while the owner still reads the results of the
    // layer's commands before it) is kept and sent when the slot arms.
    std::atomic<bool> in_call{false};
    std::atomic<bool> pending{false};
    // OCIBreak calls between loading `cancel` and being done with it.
    std::atomic<int> readers{0};

    // Cancels the statement in flight when the slot is armed, or keeps the
    // break for it inside a call; outside one does nothing.
    // Async-signal-safe.
    void interrupt() noexcept;
    // Arms or disarms the slot; arming sends a kept break; disarming
    // returns only once no break that may have seen it armed is still under
    // way.
    void arm(bool on) noexcept;

    // The owner's call that sends a caller's statement, for its lifetime; a
    // break kept and never sent ends with it. A call inside another is part
    // of it (only the owner sets in_call, so the owner's read is exact).
    class Call {
    public:
        Call(CancelSlot& slot, bool callers) : slot_(callers && !slot.in_call.load() ? &slot : nullptr) {
            if (slot_ == nullptr) return;
            slot_->pending.store(false);
            slot_->in_call.store(true);
        }
        ~Call() {
            if (slot_ == nullptr) return;
            slot_->in_call.store(false);
            slot_->pending.store(false);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        CancelSlot* slot_;
    };
};
static_assert(std::atomic<PGcancel*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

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

// Bytes of rows a caller takes between two reads of the batch in flight:
// well within what a socket's buffers hold on either side by default.
inline constexpr size_t kAheadPullBytes = size_t{64} << 10;

// Whether the open block got a transaction id: it wrote.
inline constexpr const char* kWriteProbe = "SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NOT NULL";

struct PgStep {
    // ddl_check: whether the session's kept descriptions are still right
    // (Link::descriptions_checked); its text is the serial they were made under.
    enum class Kind { query, prepare, exec_prepared, describe_statement, describe_portal, ddl_check };
    Kind kind;
    std::string text;                 // SQL, the portal's name, or the serial
    const PgParams* params = nullptr;
    // Runs inside a savepoint of its own, so that its failure undoes only
    // itself and the steps before it stay done (the rows of array DML).
    bool own_savepoint = false;
    // A query's rows in the binary format (only FETCHes of cursors whose
    // columns the fetch reads in binary ask so).
    bool binary_rows = false;
    // A statement of the caller, which a cancel may end; the layer's own
    // reads (a kept cursor's rest) are not.
    bool cancellable = true;
    // It may drop prepared statements (the caller's DEALLOCATE): the
    // layer's own commands behind it in the pipeline go as text, and the
    // next pipeline first finds out which of them the server still holds.
    bool deallocates = false;
};

struct NlsState {
    NlsFormat date, timestamp, timestamp_tz, time;
};

class Link {
public:
    struct Logon {
        std::string connect_string;   // a database name or [//]host[:port][/database]
        std::string user, password, client_identifier;
        unsigned connect_timeout_ms = 0;   // the connect's bound; 0: the layer's own
    };
    // Opens the session and publishes its cancel key in `slot`, which must
    // outlive the link. A connect string of neither accepted form
    // (ORA-12154) and an empty user or password (ORA-01017) are refused
    // before connecting; a failed connection answers the fixed text of its
    // Oracle error and logs libpq's own account (log_logon_failure). A
    // database without the compatibility schema at this layer's version
    // refuses the session as it starts (oci_compat_schema.h): ORA-01034,
    // naming the database and the command that installs the schema.
    static sword open(ErrorRecords& err, const Logon& logon, CancelSlot& slot, std::unique_ptr<Link>& out);
    ~Link();

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs the steps as one pipeline (one round trip) inside the transaction
    // rules above. Results are one per step; on failure the records hold the
    // first error, `failed_step` its step (or the size of `steps` when the
    // failure was the layer's own command or undid every step) and the block
    // is restored, or rolled back whole and reported as above.
    sword run(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use,
              std::vector<PgResult>& results, size_t* failed_step = nullptr);
    // One command outside any pipeline and guard; never cancelled.
    sword exec(ErrorRecords& err, const char* sql, PgResult* out = nullptr);
    // Round trips to the server this session has waited for: pipelines and
    // commands sent, but for a read-ahead FETCH and the COMMIT that ends a
    // block of reads, which travel while the caller works. For tests that
    // pin the round trips of each call.
    ub8 round_trips() const { return round_trips_; }

    // COMMIT and ROLLBACK of the caller's transaction: a block that holds
    // only queries is left open for their cursors. What the server did is
    // read from its answer: a COMMIT it could not carry out (a deferred
    // check failed) rolled the block back, and answers ORA-02091 with the
    // cause; `chain` (AND CHAIN): a block the server began as it ended the
    // last holds the caller's transaction from then on.
    sword commit(ErrorRecords& err, bool chain = false);
    sword rollback(ErrorRecords& err, bool chain = false);
    // Ends a block of reads that the caller's COMMIT or ROLLBACK left open,
    // before a pipeline of `use` that must run in a transaction begun
    // after that end: every one but a kept cursor's FETCH and the layer's
    // reading of rests.
    sword settle(ErrorRecords& err, TxnUse use);
    // The caller is idle: a block that only open queries hold ends, their
    // rests read as before a COMMIT, so cursors alone never keep a
    // transaction (its snapshot and locks) while nobody uses them; any other
    // state takes a plain round trip, which tells the connection is alive.
    sword idle(ErrorRecords& err);
    // Commits whatever block is open (before a DDL statement, which runs
    // outside any block).
    sword commit_block(ErrorRecords& err);
    // Reads the rest of every kept cursor of the open block into its queue
    // (see Cursors above): the block is about to end. A break stops the
    // reading (`broken`, when given): every cursor whose rest was not read
    // whole answers its next fetch with ORA-01013. Fails only when the
    // connection does.
    sword keep_cursor_rests(ErrorRecords& err, bool* broken = nullptr);
    // Ends the transaction state after the block ended on the server.
    void transaction_ended(bool committed = false);
    TxnState& txn() { return txn_; }
    const TxnState& txn() const { return txn_; }
    ub8 generation() const { return txn_.generation(); }
    // Whether the open block changed anything: a transaction id was
    // assigned to it. False outside a block.
    sword block_wrote(ErrorRecords& err, bool& wrote);

    // Read-ahead: as soon as a full batch of a cursor arrives the next FETCH
    // is sent, and the server produces it while the caller converts the
    // current rows. Any other command first collects the batch in flight and
    // queues it for its cursor; rows a call did not take wait there too.
    void read_ahead(const std::string& cursor, ub4 nrows, bool binary_rows);
    bool reading_ahead(const std::string& cursor) const { return ahead_active_ && ahead_cursor_ == cursor; }
    // Reads what has arrived of the batch in flight, without waiting, once
    // the caller has taken kAheadPullBytes of rows since the last read, so
    // the server does not stall on a full socket while the caller converts
    // rows, and a caller taking a few rows a call does not pay a read that
    // finds nothing each time; a failure shows when the batch is collected.
    void pull_ahead(size_t bytes_taken);
    // The next queued batch of `cursor` of generation `gen`, if any.
    bool take_batch(const std::string& cursor, ub8 gen, Batch& out);
    // Puts a batch with rows not handed out yet back at the head of the queue.
    void keep_batch(const std::string& cursor, Batch batch) { queue_.push_front(cursor, std::move(batch)); }
    // The first batch of the query cursor `name`, read in its DECLARE's
    // pipeline (TxnUse::first_rows), with the server's warning of it. A
    // failed one cost its block (the cursor was its only content): the
    // cursor lives on in its queue, to answer the failure at its first fetch.
    void first_batch(const std::string& name, Batch batch);

    std::string new_cursor_name();
    // The server cursor `name` was opened in the current block.
    void cursor_opened(const std::string& name);
    // The query cursor `name` just opened outlives its block with the rest
    // kept for it.
    void cursor_kept(const std::string& name) { kept_[name] = KeptCursor_{txn_.generation(), false}; }
    // Whether the cursor `name` opened in generation `gen` still exists.
    bool cursor_alive(const std::string& name, ub8 gen) const;
    // A kept cursor whose block ended: its rows are all in its queue.
    bool cursor_outlived_block(const std::string& name) const;
    // The cursor `name` of generation `gen` is no longer needed.
    sword cursor_done(ErrorRecords& err, const std::string& name, ub8 gen);

    // Sets the session's client identifier (printable ASCII, checked by the
    // caller) and keeps it for setting again after rollbacks.
    sword set_client_identifier(ErrorRecords& err, const std::string& id);

    int backend_pid() const { return backend_pid_; }

    // A server WARNING of the current call ("ORA-nnnnn: text"); the first
    // one is kept. take_warning moves it into `err` as OCI_SUCCESS_WITH_INFO's
    // record; false when there is none.
    void server_warning(std::string_view message);
    bool take_warning(ErrorRecords& err);
    void clear_warning() {
        warning_code_ = 0;
        warning_text_.clear();
    }

    // Rows this transaction's LOB appends moved: the row at `from` of
    // `table` is now at `to`. Forgotten when the transaction ends.
    void row_moved(Oid table, const std::string& from, const std::string& to);
    // Where the row once at `ctid` of `table` is now, as far as this
    // transaction moved it.
    std::string row_now(Oid table, const std::string& ctid) const;

    // The session's temporary procedures of anonymous blocks, by block text
    // and parameter types; "" when none is made.
    std::string block_procedure(const std::string& key) const;
    // Records a new procedure name for `key`; returns the name of one to
    // drop to stay within the cache's bound ("" none).
    std::string block_procedure_made(const std::string& key, const std::string& name);
    void block_procedure_lost(const std::string& key);
    std::string new_block_name() { return "zr_block_" + std::to_string(++block_serial_); }

    // Descriptions kept for the session (oci_describe_cache.h).
    KeptDescriptions<ParamTypes> kept_param_types;
    KeptDescriptions<std::vector<CatalogColumn>> kept_catalog;
    // Objects may have changed shape: every kept description is dropped,
    // those kept on statements too (they hold an older generation).
    void descriptions_stale() {
        kept_param_types.clear();
        kept_catalog.clear();
        kept_serial_ = 0;
        request_serial_ = 0;
        kept_context_.clear();
        request_context_.clear();
        ++descriptions_generation_;
    }
    ub8 descriptions_generation() const { return descriptions_generation_; }
    // A description was read in a pipeline between two kDdlSerialQuery
    // steps, whose results are `before` and `after`: whether it may be
    // kept. Descriptions kept under an older serial are dropped first.
    bool descriptions_made(const PGresult* before, const PGresult* after);
    // Whether a request that may use kept descriptions runs a check beside
    // its statement: a ddl_check step of checked_serial().
    bool descriptions_checked() const { return checked_serial() != 0; }
    // The serial the request's descriptions were made under: that of one
    // made for it and not kept (another session's DDL was under way), else
    // that of those kept.
    ub8 checked_serial() const { return request_serial_ != 0 ? request_serial_ : kept_serial_; }
    // What the session's names meant when those descriptions were made.
    const std::string& checked_context() const { return request_serial_ != 0 ? request_context_ : kept_context_; }
    // The serial kept descriptions were made under; 0 none.
    ub8 descriptions_serial() const { return kept_serial_; }
    // A request begins: a serial of the last one's own descriptions is gone.
    void request_begins() { request_serial_ = 0; }

    NlsState nls;
    CharsetConverters converters;
    // Work strings of the fetch conversion, reused from value to value; the
    // server's text of a binary value goes in scratch_binary.
    std::string scratch_text, scratch_converted, scratch_binary;

private:
    // Commands the layer sends itself, prepared once per session as named
    // statements (in the pipeline that first sends one): run by name, the
    // server neither parses nor plans them again, and the unnamed statement
    // stays the caller's.
    enum class Own { begin, guard, guard_release, write_probe, row_savepoint, row_release, ddl_check, count_ };

    // One pipeline between sending and reading its results.
    struct Pipeline_ {
        enum class Sent {
            own_prepare, begin, guard, close, row_savepoint, step, row_release, guard_release, write_probe, survivors
        };
        struct Command {
            Sent kind;
            size_t step;                  // the step a step, row_savepoint or row_release belongs to
            bool own_savepoint = false;   // a step inside its own savepoint
            Own own = Own::count_;        // the statement an own_prepare makes
        };
        std::vector<Command> sent;
        size_t steps = 0;
        TxnPlan plan;
        TxnUse use = TxnUse::none;
    };

    // What reading a pipeline's results found: its first failure (the
    // command that failed) and what its write probe saw.
    struct Reading_ {
        PgResult first_error;
        const Pipeline_::Command* failed = nullptr;
        bool wrote = false;
        PgResult survivors;   // the server cursors and block procedures left after a ROLLBACK TO
    };

    Link() = default;
    // A query's first rows in a block the pipeline begins: everything in it
    // may be ended by a break (its BEGIN, check or probe cancelled costs
    // only that block, which holds nothing else), so the slot stays armed
    // throughout and the server sends its results at the sync, one wake-up
    // rather than one a flush.
    static bool armed_whole_(const Pipeline_& pipeline);
    bool alive_() const;
    // Reports the end of the connection and closes it: a connection whose
    // results are out of step with its commands is not used again.
    sword fail_connection_(ErrorRecords& err);
    // Rolls the whole block back after the layer could not restore it; when
    // it held writes and the server still had it, ORA-02091 goes in front of
    // the cause in `err`.
    void lose_block_(ErrorRecords& err, bool had_writes);
    // Sets the kept client identifier on the server.
    [[nodiscard]] sword apply_identifier_(ErrorRecords& err);
    // Sets it again when a rollback may have undone it.
    void refresh_identifier_();
    sword start_(ErrorRecords& err, std::span<const PgStep> steps, TxnUse use, Pipeline_& pipeline);
    // Reads the pipeline's results; `cancellable`: a break may end the
    // caller's statements among its steps.
    sword finish_(ErrorRecords& err, Pipeline_& pipeline, std::span<const PgStep> steps, bool cancellable,
                  std::vector<PgResult>& results, size_t* failed_step = nullptr);
    // Reads every result of the pipeline, arming the cancel slot while a
    // caller's statement runs; false when the connection failed.
    bool read_results_(Pipeline_& pipeline, std::span<const PgStep> steps, bool cancellable,
                       std::vector<PgResult>& results, Reading_& reading);
    static TxnFailure failure_of_(const Pipeline_::Command& command);
    // Answers a failed pipeline: restores the block with the undo the
    // transaction state chooses, or loses it whole when that fails.
    sword undo_failure_(ErrorRecords& err, const Pipeline_& pipeline, const Reading_& reading, size_t* failed_step);
    // Whether a kept cursor of the open block is still open on the server.
    bool holds_block_cursors_() const;
    // Whether the open block holds nothing of the caller's: only queries,
    // whose functions wrote nothing.
    sword only_reads_(ErrorRecords& err, bool& reads);
    // The caller's COMMIT or ROLLBACK: ends the block, unless it holds only
    // reads, which stay for their cursors.
    sword end_callers_(ErrorRecords& err, bool commit, bool chain);
    // After a ROLLBACK TO SAVEPOINT: the block's cursors and procedures
    // that the rollback dropped on the server are gone for the layer too.
    void savepoint_survivors_(const PGresult* survivors);
    // Forgets the block procedures a rollback undid: those made in the
    // open block (the block is rolled back), or those not among
    // `survivors` (a rollback to a savepoint).
    void block_procedures_undone_(const std::set<std::string>* survivors);
    // Reads the rest of the kept cursor `name` into its queue, undoing the
    // read when it wrote; `broken` when a break stopped it.
    sword keep_rest_(ErrorRecords& err, const std::string& name, bool& broken);
    // Ends a block that holds only reads, its cursors' rests read first;
    // one a query's function wrote in is the caller's and stays. `broken`:
    // as keep_cursor_rests.
    sword end_reads_block_(ErrorRecords& err, bool* broken = nullptr);
    // Reads that rest in chunks, within the rest's bounds.
    sword read_rest_(ErrorRecords& err, const std::string& name, bool& broken);
    // The cursor `name` will not give its rows: its next fetch answers `records`.
    void cursor_lost_(const std::string& name, const ErrorRecords& records);
    // Commits or rolls back the open block, its kept cursors' rests first
    // (`broken`: as keep_cursor_rests).
    sword end_block_(ErrorRecords& err, bool commit, bool chain = false, bool* broken = nullptr);
    // Commits a block that held only reads, all done, without waiting: its
    // COMMIT has nothing to fail that the caller could act on. The result
    // is read before the next command, or behind the next pipeline's
    // commands, in its round trip (collect_end_).
    void end_reads_();
    // Reads that COMMIT's result, if pending; `in_pipeline`: commands sent
    // behind it wait, so pipeline mode stays on. False when the connection
    // failed.
    bool collect_end_(bool in_pipeline = false);
    // Collects the batch in flight, if any, into its cursor's queue;
    // `cancellable` when the caller waits on that FETCH itself. True when a
    // break ended it.
    bool drain_(bool cancellable = false);
    // Learns which of the layer's own statements the server still holds.
    sword list_own_statements_(ErrorRecords& err);

    PgConn conn_;
    PgCancel cancel_;
    CancelSlot* slot_ = nullptr;
    int backend_pid_ = 0;
    std::string client_identifier_;
    std::array<bool, static_cast<size_t>(Own::count_)> own_prepared_{};
    bool own_maybe_dropped_ = false;   // by a step that deallocates since they were listed
    ub8 round_trips_ = 0;
    bool end_pending_ = false;   // end_reads_'s COMMIT is not read yet
    ub8 cursor_serial_ = 0;
    TxnState txn_;
    CursorQueue queue_;
    struct KeptCursor_ {
        ub8 generation;   // the block that declared it
        bool outlived;    // that block ended: the rows left are in the queue
    };
    std::map<std::string, KeptCursor_> kept_;
    std::set<std::string> block_cursors_;   // server cursors open in the current block
    std::map<std::string, std::string> moved_rows_;   // "<table>:<ctid>" -> ctid now
    struct BlockProcedure_ {
        std::string name;
        ub8 generation;   // the block it was made in, 0 when made outside any
    };
    std::map<std::string, BlockProcedure_> block_procs_;  // block key -> procedure
    std::deque<std::string> block_order_;             // keys, oldest first
    ub8 block_serial_ = 0;
    sb4 warning_code_ = 0;
    std::string warning_text_;
    ub8 kept_serial_ = 0;               // the DDL serial kept descriptions were made under; 0 none
    ub8 descriptions_generation_ = 1;   // advanced whenever kept descriptions are dropped
    ub8 request_serial_ = 0;            // the serial of the request's own unkept descriptions; 0 none
    // What names meant when those were made (oracompat.ddl_context()).
    std::string kept_context_, request_context_;

    bool ahead_active_ = false;
    Pipeline_ ahead_;
    std::vector<PgStep> ahead_steps_;
    std::string ahead_cursor_;
    ub8 ahead_generation_ = 0;
    ub4 ahead_asked_ = 0;
    size_t ahead_unpulled_ = 0;   // bytes of rows taken since the last read of the batch in flight
};

}  // namespace oci
