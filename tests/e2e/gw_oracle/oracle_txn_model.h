// The peer's transaction promise as a small exact model, for the
// randomized test that runs sequences of requests through the gateway
// (oracle_txn_model_test.cpp).
//
// The promise: a statement that fails (a cancel included) undoes only
// itself; a statement answered OK keeps its effects until COMMIT or
// ROLLBACK; array DML failing at row k keeps exactly the rows before k; a
// query, its FETCH, its failure, its cancel and its CLOSE_CSR never change
// data; ROLLBACK TO SAVEPOINT undoes exactly what came after the savepoint;
// COMMIT makes permanent everything since the transaction began and never
// fails because of a query; DDL commits the open transaction first (as in
// Oracle); an error reaches the request that caused it.
//
// Every answer says what the database did: a transaction statement in
// any spelling (END, ABORT, AND CHAIN, comments and case around it) ends
// the transaction as COMMIT or ROLLBACK does, START TRANSACTION changes
// nothing the peer sees, and the statements of a prepared transaction are
// refused before they run. PINGs change nothing, and do not keep a
// transaction that only kept cursors hold open past CURSOR_IDLE_TIME. A
// STMTCANCEL stops the statement waiting in gate() at once, also when the
// wait is the layer's reading of kept cursors' rests (at a COMMIT, or
// before the first statement after one): a COMMIT still commits, another
// statement answers the cancel and does not run, and a cursor whose rest
// the cancel stopped answers its next FETCH with the cancel.
//
// The table holds rows (id primary key, v integer check (v >= 0)). A step
// carries only what the peer sends; whether it must succeed is the model's
// own reckoning at the time it runs, so a sequence with steps dropped is
// still judged exactly. A cancelled step may land or not: both outcomes are
// allowed, and the model goes on from the one the reply shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zr_test::txn_model {

// The table's rows: id -> v.
using Rows = std::map<int, int>;

enum class Op {
    insert,        // one row (id, value): EXECDIR, or PREPARE_EXECUTE with binds (`bound`)
    update,        // v = v + value where id between id and id2
    rekey,         // the row `id` takes the key id2
    remove,        // delete where id between id and id2
    batch,         // PREPARE_BATCHUPDATE of `count` rows from key id, in `messages` messages; row
                   // `bad_row` (from 1; 0 none) has the value -1, which the CHECK refuses
    block,         // an anonymous block inserting id, then id2 when nonzero
    open_query,    // PREPARE_EXECUTE of 10 / (n - bad_row) for n in 1..count: fails at row
                   // bad_row when it lies in 1..count
    fetch,         // FETCH of the query that step `query` opened
    close_cursor,  // CLOSE_CSR of it
    savepoint,     // SAVEPOINT name
    rollback_to,   // ROLLBACK TO SAVEPOINT name
    commit,        // COMMIT: its own message when `bound`, else EXECDIR
    rollback,      // ROLLBACK (EXECDIR)
    ddl,           // create index on v (`bound`), else drop it: DDL commits first
    begin,         // START TRANSACTION (EXECDIR): changes nothing the peer sees
    two_phase,     // PREPARE TRANSACTION, COMMIT PREPARED or ROLLBACK PREPARED (EXECDIR): refused
    ping,          // one PING
    idle,          // PINGs until the session's transaction of kept cursors ended, for at most
                   // CURSOR_IDLE_TIME and a margin, when the model expects that end; else one PING
};

struct Step {
    Op op = Op::commit;
    int index = 0;  // place in the generated sequence: names the queries (q<index>)
    int id = 0, id2 = 0, value = 0;
    int count = 0, bad_row = 0, messages = 1;
    int query = -1;  // fetch, close_cursor: the index of the open_query step
    // open_query: a column 1,000 characters wide besides, so that a FETCH
    // answers a few dozen rows and the rest of a larger query outlives it.
    bool wide = false;
    char savepoint = 'a';
    // commit and rollback sent as EXECDIR, begin, two_phase: which of their
    // texts (spelling_count); commit and rollback 0: COMMIT and ROLLBACK.
    int spelling = 0;
    bool bound = false;
    // Sent with the gate closed (the statement, or the reading of kept
    // cursors' rests before it, waits in the gate function) and cancelled
    // by STMTCANCEL from the second port once it waits.
    bool cancel = false;
};

// Names the SQL of a step uses: the table, the gate function and the
// name of a prepared transaction.
struct Names {
    std::string table, gate, gid;
};

// How many texts `op` has (Step::spelling).
int spelling_count(Op op);
// Whether the step's text ends the transaction AND CHAIN.
bool chains(const Step& step);

// The SQL text a step sends (none for fetch and close_cursor); binds of an
// insert with `bound` are its id and value.
std::string sql_of(const Step& step, const Names& names);
// One line: the request and its text, with the names "t", "gate" and "x".
std::string describe(const Step& step);
// Whether the step ends the transaction: the table is read back after it.
bool ends_transaction(const Step& step);
// Whether the step runs a statement in a transaction begun after the last
// end of one: all but a FETCH (which runs in its cursor's transaction), a
// CLOSE_CSR, a PING, a refused statement, and the ends themselves (a COMMIT
// or ROLLBACK of queries alone leaves their transaction open for them).
bool runs_after_end(const Step& step);

// What came back for a step.
struct Answer {
    bool error = false;
    std::vector<std::string> messages;  // the error records' texts
    int32_t cursor = -1;                // open_query: the cursor id of its EXECUTE RSET reply
    int rows = 0;                       // FETCH: rows returned; batch: total counted
    bool end = false;                   // FETCH: the end of the rows was reached
    // A cancelled step: the STMTCANCEL, sent while it waited in gate(),
    // left it waiting there until the gate opened.
    bool cancel_ignored = false;
    // idle: the session was still in a transaction when the wait ended.
    bool in_transaction = false;
};

class TxnModel {
  public:
    // Whether the step is sent at all: a fetch or close of a query that
    // never opened (or whose cursor id a later cursor took) is not.
    bool sends(const Step& step) const;
    // The cursor id a fetch or close_cursor goes to.
    int32_t cursor_of(const Step& step) const { return cursors_.at(step.query).id; }
    // Checks the answer against the promise and moves the model on; the
    // breach, "" when the answer is allowed.
    std::string take(const Step& step, const Answer& answer);
    // The rows the table holds once the transaction ended.
    const Rows& committed() const { return committed_; }
    // Whether the session holds no transaction of its own once its cursors
    // idled for CURSOR_IDLE_TIME: nothing but queries, their FETCHes and
    // CLOSEs, and PINGs since the transaction ended (not AND CHAIN).
    bool expects_idle() const { return reads_since_end_; }

  private:
    struct Savepoint_ {
        char name;
        Rows rows;
        int serial;  // steps taken when it was set
    };
    struct Cursor_ {
        int32_t id = -1;
        int count = 0, bad_row = 0, delivered = 0;
        int serial = 0;  // steps taken when it opened
        bool closed = false;
        bool done = false;  // answered its end or an error
        // Its rows may be gone: a cancel touched it, or a ROLLBACK TO a
        // savepoint set before it opened. Any answer goes; an error ends it.
        bool unsure = false;
        // The transaction it opened in ended since: the layer reads its rest
        // before the next statement that is not a FETCH (or at the COMMIT).
        bool outlived = false;
        // The layer read its rest (or the cancel that may have stopped the
        // read came): no later cancel touches it.
        bool rest_read = false;
        // A cancel may have stopped the reading of its rest: its next FETCH
        // answers either as the model expects or with the cancel, which ends it.
        bool maybe_cut = false;
    };

    std::string take_write_(const Step& step, const Answer& answer);
    std::string take_open_(const Step& step, const Answer& answer);
    std::string take_fetch_(const Step& step, const Answer& answer);
    std::string take_rollback_to_(const Step& step, const Answer& answer);
    // What the step does to the open cursors' rests, before its own effect.
    void rests_before_(const Step& step);
    // The transaction ended: savepoints go, and the open cursors outlive it.
    void ended_(const Step& step);

    Rows committed_, pending_;
    std::vector<Savepoint_> savepoints_;  // oldest first
    std::map<int, Cursor_> cursors_;      // by the index of the open_query step
    int serial_ = 0;
    bool reads_since_end_ = true;  // see expects_idle
};

// Whether an error record of the answer is ORA-`code`.
bool has_code(const Answer& answer, int code);
// The rows of `expected` and `actual` that differ, for a failure message.
std::string rows_diff(const Rows& expected, const Rows& actual);

}  // namespace zr_test::txn_model
