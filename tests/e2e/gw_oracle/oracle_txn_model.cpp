// The transaction promise as a model: what each step must answer and the
// rows it leaves (see oracle_txn_model.h).
#include "oracle_txn_model.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace zr_test::txn_model {

namespace {

// ORA error numbers the model expects.
constexpr int kUniqueViolated = 1;
constexpr int kCancelled = 1013;
constexpr int kDivideByZero = 1476;
constexpr int kCheckViolated = 2290;
constexpr int kNoSuchSavepoint = 1086;
constexpr int kUnimplemented = 3001;

// The texts of the transaction statements sent as EXECDIR.
struct Spelling_ {
    const char* text;
    bool chain;
};
// Step::spelling indexes this table, so entry 0 has to stay the plain text that a step with the
// default spelling sends. `chain` is true just for the text after which a new transaction is open
// at once; "And No Chain" counts as a plain end.
constexpr Spelling_ kCommits[] = {
    {"commit", false},          {"end", false},
    {"END WORK;", false},       {"/* done */ Commit -- now\n", false},
    {"commit and chain", true}, {"End Transaction And No Chain", false},
};
constexpr Spelling_ kRollbacks[] = {
    {"rollback", false},
    {"abort", false},
    {"rollback and chain", true},
    {"-- undo\nAbort Transaction;", false},
};
constexpr const char* kBegins[] = {"start transaction", "Start Transaction /* again */"};
// Each is followed by the quoted name of a prepared transaction.
constexpr const char* kTwoPhase[] = {"prepare transaction ", "-- two-phase\ncommit prepared ",
                                     "ROLLBACK PREPARED "};

// Rows a write leaves and, when it fails, the errors it may answer.
struct Effect_ {
    Rows rows;
    std::vector<int> codes;  // empty: it succeeds
};

// A row (key, value) inserted into `rows`; false with the refusals in `codes`.
bool insert_row_(Rows& rows, int key, int value, std::vector<int>& codes) {
    // Both checks run before the return, so a row that breaks both rules lists both errors and
    // either one is accepted. With key 4 present, inserting (4, -1) gives the codes 2290 and 1.
    if (value < 0)
        codes.push_back(kCheckViolated);
    if (rows.count(key) != 0)
        codes.push_back(kUniqueViolated);
    // `codes` must come in empty: an entry left by an earlier row would refuse a good one. The
    // batch and the block keep to this by stopping at their first refusal.
    if (!codes.empty())
        return false;
    rows[key] = value;
    return true;
}

// Works out on a copy what a write does to the pending rows, so the caller's rows stay untouched
// until take_write_ has accepted the answer.
Effect_ effect_of_(const Step& step, const Rows& pending) {
    Effect_ effect{pending, {}};
    Rows& rows = effect.rows;
    switch (step.op) {
        case Op::insert:
            insert_row_(rows, step.id, step.value, effect.codes);
            break;
        case Op::update:
            for (auto it = rows.lower_bound(step.id); it != rows.end() && it->first <= step.id2;
                 ++it) {
                it->second += step.value;
                // One negative value fails the whole UPDATE. With rows 1:0 and 2:3, adding -1 to
                // ids 1 to 2 makes row 1 negative, and both rows get their old values back below.
                if (it->second < 0)
                    effect.codes = {kCheckViolated};
            }
            break;
        case Op::rekey:
            // A missing source row means an UPDATE of no rows, which succeeds even if id2 is
            // taken, so this test comes before the duplicate test. Equal keys leave here too, or
            // the row would count as a duplicate of itself.
            if (rows.count(step.id) == 0 || step.id == step.id2)
                break;
            if (rows.count(step.id2) != 0) {
                effect.codes = {kUniqueViolated};
                break;
            }
            rows[step.id2] = rows[step.id];
            rows.erase(step.id);
            break;
        case Op::remove:
            // The range takes in both ends, as BETWEEN does. It needs id <= id2, which the
            // generator ensures by adding 0 to 2 to id; keys that are absent are passed over.
            rows.erase(rows.lower_bound(step.id), rows.upper_bound(step.id2));
            break;
        // Row k takes key id + k - 1, and a key already present stops the batch just as bad_row
        // does. With id 5, count 4 and bad_row 3 on an empty table, keys 5 and 6 stay and 7 and 8
        // are not inserted.
        case Op::batch:
            // The rows before the failing one stay.
            for (int row = 1; row <= step.count; ++row)
                if (!insert_row_(rows, step.id + row - 1, row == step.bad_row ? -1 : 0,
                                 effect.codes))
                    return effect;
            break;
        case Op::block:
            if (insert_row_(rows, step.id, 0, effect.codes) && step.id2 != 0)
                insert_row_(rows, step.id2, 0, effect.codes);
            break;
        default:
            break;
    }
    // Matters most for a block whose second insert fails, since its first row is already in
    // `rows`, and for an UPDATE that changed some rows before it met a negative one.
    if (!effect.codes.empty() && step.op != Op::batch)
        rows = pending;  // a failing statement undoes itself
    return effect;
}

std::string answered_(const Answer& answer) {
    if (!answer.error)
        return "OK";
    std::string text;
    for (const std::string& message : answer.messages)
        text += (text.empty() ? "" : " | ") + message;
    return "error: " + text;
}

// Pads to five digits, as the messages print them: 1 becomes ORA-00001. has_code searches for this
// exact text, so the padding decides whether an error is recognized.
std::string ora_(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "ORA-%05d", code);
    return text;
}

std::string expected_(const std::vector<int>& codes, const Answer& answer) {
    std::string text;
    for (int code : codes)
        text += (text.empty() ? "" : " or ") + ora_(code);
    return "expected " + text + ", answered " + answered_(answer);
}

std::string expect_ok_(const Answer& answer) {
    // The empty string means the answer is allowed, the convention the take functions share.
    return answer.error ? "expected OK, answered " + answered_(answer) : "";
}

std::string sql_text_(const Step& step, const Names& names) {
    const std::string& t = names.table;
    const std::string id = std::to_string(step.id), id2 = std::to_string(step.id2);
    switch (step.op) {
        case Op::insert:
            if (step.bound)
                return "insert into " + t + " values (:1, :2)";
            // Calling the gate function on the id is what makes a cancelled insert wait. The bound
            // form above has no such call, so a step should not be both bound and cancelled; the
            // generator keeps the two apart.
            return "insert into " + t + " values (" +
                   (step.cancel ? names.gate + "(" + id + ")" : id) + ", " +
                   std::to_string(step.value) + ")";
        case Op::update:
            return "update " + t + " set v = v " + (step.value < 0 ? "- " : "+ ") +
                   std::to_string(std::abs(step.value)) + " where id between " + id + " and " + id2;
        case Op::rekey:
            return "update " + t + " set id = " + id2 + " where id = " + id;
        case Op::remove:
            return "delete from " + t + " where id between " + id + " and " + id2;
        case Op::batch:
            return "insert into " + t + " values (:1, :2)";
        case Op::block:
            return "BEGIN INSERT INTO " + t + " VALUES (" + id + ", 0);" +
                   (step.id2 != 0 ? " INSERT INTO " + t + " VALUES (" + id2 + ", 0);" : "") +
                   " END;";
        case Op::open_query:
            // Row n divides by n - bad_row: with bad_row 3, rows 1 and 2 succeed and row 3 divides
            // by zero. With bad_row 0 no divisor is zero, as n starts at 1. The gate is called for
            // the rows, so reading them later can wait there too.
            return "select 10 / (" + names.gate + "(n) - " + std::to_string(step.bad_row) +
                   ") as q" + std::to_string(step.index) +
                   (step.wide ? ", repeat('x', 1000) as pad" : "") + " from generate_series(1, " +
                   std::to_string(step.count) + ") n";
        case Op::savepoint:
            return std::string("savepoint ") + step.savepoint;
        case Op::rollback_to:
            return std::string("rollback to savepoint ") + step.savepoint;
        case Op::commit:
            // The index is not checked here or in the tables below: spelling must lie in 0 to
            // spelling_count(op) - 1.
            return kCommits[step.spelling].text;
        case Op::rollback:
            return kRollbacks[step.spelling].text;
        case Op::ddl:
            // IF NOT EXISTS and IF EXISTS let the statement succeed whatever state the index is
            // in, so the model can expect OK even after an earlier DDL step was dropped from the
            // sequence.
            return step.bound ? "create index if not exists " + t + "_v on " + t + " (v)"
                              : "drop index if exists " + t + "_v";
        case Op::begin:
            return kBegins[step.spelling];
        case Op::two_phase:
            // The parentheses build a std::string first; without them two character pointers would
            // be added, which does not compile.
            return kTwoPhase[step.spelling] + ("'" + names.gid + "'");
        case Op::fetch:
        case Op::close_cursor:
        case Op::ping:
        case Op::idle:
            break;
    }
    return "";
}

// The text on one line: its line ends shown as \n.
std::string one_line_(const std::string& text) {
    std::string line;
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

}  // namespace

int spelling_count(Op op) {
    switch (op) {
        case Op::commit:
            return static_cast<int>(std::size(kCommits));
        case Op::rollback:
            return static_cast<int>(std::size(kRollbacks));
        case Op::begin:
            return static_cast<int>(std::size(kBegins));
        case Op::two_phase:
            return static_cast<int>(std::size(kTwoPhase));
        default:
            return 1;
    }
}

// A bound COMMIT goes as its own message and sends no text, so its spelling is ignored. ended_
// uses the result to tell whether a new transaction is already open.
bool chains(const Step& step) {
    return (step.op == Op::commit && !step.bound && kCommits[step.spelling].chain) ||
           (step.op == Op::rollback && kRollbacks[step.spelling].chain);
}

std::string sql_of(const Step& step, const Names& names) {
    return sql_text_(step, names);
}

std::string describe(const Step& step) {
    const std::string sql = one_line_(sql_text_(step, Names{"t", "gate", "x"}));
    const std::string query = "q" + std::to_string(step.query);
    std::string line;
    switch (step.op) {
        case Op::insert:
            line = step.bound ? "PREPARE_EXECUTE " + sql + " binds (" + std::to_string(step.id) +
                                    ", " + std::to_string(step.value) + ")"
                              : "EXECDIR " + sql;
            break;
        case Op::batch:
            line = "PREPARE_BATCHUPDATE " + sql + " ids " + std::to_string(step.id) + ".." +
                   std::to_string(step.id + step.count - 1) + " v 0 in " +
                   std::to_string(step.messages) + " message(s)" +
                   (step.bad_row != 0 ? ", row " + std::to_string(step.bad_row) + " v -1" : "");
            break;
        case Op::open_query:
            line = "PREPARE_EXECUTE q" + std::to_string(step.index) + ": " + sql;
            break;
        case Op::fetch:
            line = "FETCH " + query;
            break;
        case Op::close_cursor:
            line = "CLOSE_CSR " + query;
            break;
        case Op::commit:
            line = step.bound ? "COMMIT" : "EXECDIR " + sql;
            break;
        case Op::ping:
            line = "PING";
            break;
        case Op::idle:
            line = "PINGs past CURSOR_IDLE_TIME";
            break;
        default:
            line = "EXECDIR " + sql;
            break;
    }
    return step.cancel ? line + "   <- STMTCANCEL once the session waits in gate()" : line;
}

bool ends_transaction(const Step& step) {
    return step.op == Op::commit || step.op == Op::rollback || step.op == Op::ddl;
}

// What remains is the writes, open_query, savepoint, rollback_to and begin. An Op added later
// counts as running unless it is excluded here.
bool runs_after_end(const Step& step) {
    return step.op != Op::fetch && step.op != Op::close_cursor && step.op != Op::ping &&
           step.op != Op::idle && step.op != Op::two_phase && !ends_transaction(step);
}

bool has_code(const Answer& answer, int code) {
    const std::string text = ora_(code);
    for (const std::string& message : answer.messages)
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

std::string rows_diff(const Rows& expected, const Rows& actual) {
    // A batch's thousand rows would bury the rest: the first few of each list.
    struct List {
        std::string text;
        int items = 0;
        void add(int key, int value, const std::string& note = "") {
            // All items are counted but ten are printed, and the eleventh adds the dots once. A
            // thousand missing rows thus show as "missing 1000", ten pairs and "...".
            if (++items <= 10)
                text += " " + std::to_string(key) + ":" + std::to_string(value) + note;
            if (items == 11)
                text += " ...";
        }
    } missing, extra, changed;
    for (const auto& [key, value] : expected) {
        const auto it = actual.find(key);
        if (it == actual.end())
            missing.add(key, value);
        else if (it->second != value)
            changed.add(key, it->second, " (expected " + std::to_string(value) + ")");
    }
    for (const auto& [key, value] : actual)
        if (expected.count(key) == 0)
            extra.add(key, value);
    // Both sizes are given even when the maps are equal, so an empty result is not the sign of
    // equality; compare the maps for that.
    std::string text = "the table holds " + std::to_string(actual.size()) + " rows, the model " +
                       std::to_string(expected.size());
    if (missing.items != 0)
        text += "; missing " + std::to_string(missing.items) + " (id:v)" + missing.text;
    if (extra.items != 0)
        text += "; extra " + std::to_string(extra.items) + extra.text;
    if (changed.items != 0)
        text += "; changed " + std::to_string(changed.items) + changed.text;
    return text;
}

bool TxnModel::sends(const Step& step) const {
    if (step.op != Op::fetch && step.op != Op::close_cursor)
        return true;
    // There is no entry when the open failed or was not taken, and the id is -1 once a later query
    // got the same one. take() and cursor_of() look the entry up with at(), which throws if it is
    // absent, so ask here first.
    const auto it = cursors_.find(step.query);
    if (it == cursors_.end() || it->second.id < 0)
        return false;
    // A FETCH still goes to a closed cursor, to see that it harms no data; a second close is not
    // sent.
    return step.op == Op::fetch || !it->second.closed;
}

std::string TxnModel::take(const Step& step, const Answer& answer) {
    // Counted before the step is handled, so a savepoint and a cursor cannot share a number, and
    // comparing numbers tells which came first.
    ++serial_;
    if (answer.cancel_ignored)
        return "the STMTCANCEL sent while the statement waited in gate() left it waiting";
    // This has to see the cursors as they stood before the step, because ended_ then marks them
    // all as having outlived their transaction.
    rests_before_(step);
    const bool reads = step.op == Op::open_query || step.op == Op::fetch ||
                       step.op == Op::close_cursor || step.op == Op::ping || step.op == Op::idle ||
                       step.op == Op::two_phase;
    // Once false, this stays false until a transaction ends. The ending step clears it here as
    // well, and ended_ sets it anew within the same call.
    reads_since_end_ = reads_since_end_ && reads;
    switch (step.op) {
        case Op::open_query:
            return take_open_(step, answer);
        case Op::fetch:
            return take_fetch_(step, answer);
        case Op::close_cursor:
            cursors_.at(step.query).closed = true;
            return expect_ok_(answer);
        case Op::savepoint:
            if (answer.error)
                return expect_ok_(answer);
            // Oracle keeps one savepoint of a name: setting it again moves it.
            std::erase_if(savepoints_,
                          [&](const Savepoint_& s) { return s.name == step.savepoint; });
            // The savepoint holds a full copy of the pending rows, so going back to it is one
            // assignment. Adding at the end keeps the list oldest first, which take_rollback_to_
            // relies on when it cuts the list.
            savepoints_.push_back({step.savepoint, pending_, serial_});
            return "";
        case Op::rollback_to:
            return take_rollback_to_(step, answer);
        case Op::commit:
        case Op::ddl:
            // Applied whatever the answer says, since an error here is a breach in any case. A
            // cancelled COMMIT is held to OK too: its cancel may stop the reading of cursor rests
            // but not the commit.
            committed_ = pending_;
            ended_(step);
            return expect_ok_(answer);
        case Op::rollback:
            pending_ = committed_;
            ended_(step);
            return expect_ok_(answer);
        case Op::begin:
        case Op::ping:
            return expect_ok_(answer);
        case Op::idle:
            if (std::string wrong = expect_ok_(answer); !wrong.empty())
                return wrong;
            // An open transaction is a breach only if nothing but reads came since the last end;
            // after a write or a savepoint the session rightly keeps it.
            return reads_since_end_ && answer.in_transaction
                       ? "the session still held a transaction of kept cursors past "
                         "CURSOR_IDLE_TIME"
                       : "";
        case Op::two_phase:
            // Refused before it runs: the transaction stays as it was.
            return answer.error && has_code(answer, kUnimplemented)
                       ? ""
                       : expected_({kUnimplemented}, answer);
        default:
            return take_write_(step, answer);
    }
}

std::string TxnModel::take_write_(const Step& step, const Answer& answer) {
    // A cancel that landed undid its statement.
    if (step.cancel && answer.error && has_code(answer, kCancelled))
        return "";
    // A cancel that did not land changes nothing, so from here the step is judged like one without
    // a cancel, against the rows pending now.
    Effect_ effect = effect_of_(step, pending_);
    if (!effect.codes.empty()) {
        if (!answer.error)
            return expected_(effect.codes, answer);
        bool known = false;
        for (int code : effect.codes)
            known = known || has_code(answer, code);
        if (!known)
            return expected_(effect.codes, answer);
    } else if (answer.error) {
        return expect_ok_(answer);
    } else if (step.op == Op::batch && answer.rows != step.count) {
        return "batch of " + std::to_string(step.count) + " rows answered a count of " +
               std::to_string(answer.rows);
    }
    // Reached after a success and after an expected failure alike. For a failed batch these are
    // the rows before the bad one; for the other writes that failed they equal the old pending
    // rows.
    pending_ = std::move(effect.rows);
    return "";
}

std::string TxnModel::take_open_(const Step& step, const Answer& answer) {
    // A bad_row of 0 or past count is never reached, so the query must then run to its end.
    const bool fails = step.bad_row >= 1 && step.bad_row <= step.count;
    if (answer.error) {
        // The first rows come with the execute: their failure may be its answer.
        if ((fails && has_code(answer, kDivideByZero)) ||
            (step.cancel && has_code(answer, kCancelled)))
            return "";
        return "expected a cursor, answered " + answered_(answer);
    }
    // The gateway may give an ended cursor's id to a new query. If q3 ended with id 7 and q9 now
    // answers 7, q3 gets -1 and sends() drops its later steps, which would otherwise reach q9's
    // rows.
    for (auto& [query, cursor] : cursors_) {
        if (cursor.id != answer.cursor)
            continue;
        // A cursor that answered its end or an error is closed by the gateway.
        if (!cursor.closed && !cursor.done && !cursor.unsure)
            return "answered the cursor id of q" + std::to_string(query) + ", which is open";
        cursor.id = -1;  // its id is taken
    }
    Cursor_ cursor;
    cursor.id = answer.cursor;
    cursor.count = step.count;
    cursor.bad_row = step.bad_row;
    cursor.serial = serial_;
    cursor.unsure = step.cancel;  // the cancel may have landed on its first rows
    cursors_[step.index] = cursor;
    return "";
}

std::string TxnModel::take_fetch_(const Step& step, const Answer& answer) {
    Cursor_& cursor = cursors_.at(step.query);
    // Outside the promise: any answer goes, as long as the data stays.
    if (cursor.closed || cursor.done || cursor.unsure) {
        cursor.done = cursor.done || answer.error;
        return "";
    }
    // Rows answered now come from a rest read whole.
    if (std::exchange(cursor.maybe_cut, false) && answer.error && has_code(answer, kCancelled)) {
        // The exchange above clears maybe_cut whatever the answer was, so the leftover cancel is
        // excused on one FETCH; the following ones are judged strictly.
        cursor.done = true;
        return "";
    }
    // This answer is still judged below, but if it brought rows the cancel may have hit what
    // follows, so later answers are left open.
    cursor.unsure = step.cancel;
    const bool fails = cursor.bad_row >= 1 && cursor.bad_row <= cursor.count;
    // The failing row's error may come before all the good rows were handed out: with bad_row 50
    // and 20 rows delivered, ORA-01476 is allowed.
    if (answer.error) {
        cursor.done = true;
        if ((fails && has_code(answer, kDivideByZero)) ||
            (step.cancel && has_code(answer, kCancelled)))
            return "";
        return fails ? expected_({kDivideByZero}, answer)
                     : "expected rows, answered " + answered_(answer);
    }
    cursor.delivered += answer.rows;
    // With bad_row 4 of 10 at most 3 rows may arrive; without a failing row, all 10. A total below
    // the limit is fine as long as the end was not reported.
    const int good_rows = fails ? cursor.bad_row - 1 : cursor.count;
    if (cursor.delivered > good_rows)
        return "fetched " + std::to_string(cursor.delivered) + " rows of a query with " +
               std::to_string(good_rows) + (fails ? " rows before its failing row" : " rows");
    if (answer.end) {
        cursor.done = true;
        if (fails)
            return "the query ended without its error " + ora_(kDivideByZero);
        if (cursor.delivered != cursor.count)
            return "the query ended after " + std::to_string(cursor.delivered) + " of its " +
                   std::to_string(cursor.count) + " rows";
    }
    return "";
}

std::string TxnModel::take_rollback_to_(const Step& step, const Answer& answer) {
    // The list size stands for "not found". Setting a savepoint removes an older one of the same
    // name, so at most one entry matches.
    size_t at = savepoints_.size();
    for (size_t i = 0; i < savepoints_.size(); ++i)
        if (savepoints_[i].name == step.savepoint)
            at = i;
    if (at == savepoints_.size()) {
        // Never set in this transaction: refused, and nothing is undone.
        return answer.error && has_code(answer, kNoSuchSavepoint)
                   ? ""
                   : expected_({kNoSuchSavepoint}, answer);
    }
    const Savepoint_& savepoint = savepoints_[at];
    pending_ = savepoint.rows;
    // The server cursors opened after it may be gone with it.
    for (auto& [query, cursor] : cursors_)
        if (cursor.serial > savepoint.serial)
            cursor.unsure = true;
    // The savepoint itself stays and can be returned to again; those set after it go. From a, b,
    // c, going back to b leaves a and b.
    savepoints_.resize(at + 1);
    return expect_ok_(answer);
}

void TxnModel::rests_before_(const Step& step) {
    // The layer reads the rests of cursors that outlived their transaction
    // before the next statement that runs (a cancel stops that reading), and
    // at a COMMIT or ROLLBACK, those of its own transaction's cursors when it
    // holds work (a cancel of it stops them too); DDL reads them all.
    const bool runs = runs_after_end(step);
    for (auto& [query, cursor] : cursors_) {
        // A rest that was already read is out of reach of a later cancel, so each cursor is marked
        // at most once.
        if (cursor.closed || cursor.done || cursor.rest_read)
            continue;
        // The cancel may or may not have caught the reading, so maybe_cut lets the next FETCH
        // answer either way. A plain COMMIT marks nothing: the rest may still be unread, and a
        // cancelled insert after it can cut it.
        if (step.cancel && (ends_transaction(step) || (runs && cursor.outlived))) {
            cursor.maybe_cut = true;
            cursor.rest_read = true;
        } else if (step.op == Op::ddl || (runs && cursor.outlived)) {
            cursor.rest_read = true;
        }
    }
}

void TxnModel::ended_(const Step& step) {
    savepoints_.clear();
    for (auto& [query, cursor] : cursors_)
        cursor.outlived = true;
    // After AND CHAIN a new transaction is open at once, so the session is not expected to become
    // idle until a later end without it.
    reads_since_end_ = !chains(step);
}

}  // namespace zr_test::txn_model
