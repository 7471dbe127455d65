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
};

struct Step {
    Op op = Op::commit;
    int index = 0;  // place in the generated sequence: names the queries (q<index>)
    int id = 0, id2 = 0, value = 0;
    int count = 0, bad_row = 0, messages = 1;
    int query = -1;  // fetch, close_cursor: the index of the open_query step
    char savepoint = 'a';
    bool bound = false;
    // Sent with the gate closed (the statement waits in the gate function)
    // and cancelled by STMTCANCEL from the second port once it waits.
    bool cancel = false;
};

// Names the SQL of a step uses.
struct Names {
    std::string table, gate;
};

// The SQL text a step sends (none for fetch and close_cursor); binds of an
// insert with `bound` are its id and value.
std::string sql_of(const Step& step, const Names& names);
// One line: the request and its text, with the names "t" and "gate".
std::string describe(const Step& step);
// Whether the step ends the transaction: the table is read back after it.
bool ends_transaction(const Step& step);

// What came back for a step.
struct Answer {
    bool error = false;
    std::vector<std::string> messages;  // the error records' texts
    int32_t cursor = -1;                // open_query: the cursor id of its EXECUTE RSET reply
    int rows = 0;                       // FETCH: rows returned; batch: total counted
    bool end = false;                   // FETCH: the end of the rows was reached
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
    };

    std::string take_write_(const Step& step, const Answer& answer);
    std::string take_open_(const Step& step, const Answer& answer);
    std::string take_fetch_(const Step& step, const Answer& answer);
    std::string take_rollback_to_(const Step& step, const Answer& answer);
    // The transaction ended: savepoints go.
    void ended_();

    Rows committed_, pending_;
    std::vector<Savepoint_> savepoints_;  // oldest first
    std::map<int, Cursor_> cursors_;      // by the index of the open_query step
    int serial_ = 0;
};

// Whether an error record of the answer is ORA-`code`.
bool has_code(const Answer& answer, int code);
// The rows of `expected` and `actual` that differ, for a failure message.
std::string rows_diff(const Rows& expected, const Rows& actual);

}  // namespace zr_test::txn_model
