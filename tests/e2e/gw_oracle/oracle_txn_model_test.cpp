// The peer's transaction promise over random sequences of requests: each
// sequence (oracle_txn_model_gen.h) runs through the gateway on a fresh
// table and session, every answer is checked against the model
// (oracle_txn_model.h), and the table, read with libpq, against the
// model's committed rows after every COMMIT, ROLLBACK and DDL, and after a
// COMMIT added at the end. After every statement that runs in a new
// transaction once the last one ended (all but a FETCH and a few more:
// runs_after_end), the session's transaction, if any, must have begun after
// the last COMMIT, ROLLBACK or DDL was sent (pg_stat_activity's xact_start
// against the server's clock read before it). A breach prints the seed and
// the shortest sequence that still breaches the same way (runs of steps,
// then single steps, dropped while it does), one request per line.
//
// Cancels: the statement to cancel calls gate(), which waits for an
// advisory lock the test holds; once the server session waits there, the
// test sends STMTCANCEL from the second port, waits until the cancel was
// served, and opens the gate. The cancel must end the wait (the statement
// may still have run, or not: the model takes either answer and checks
// the table agrees with it); one the gateway does not carry out leaves the
// statement waiting until the gate opens, a breach. The gate also holds the
// layer's reading of kept cursors' rests (their queries call it for every
// row), at a COMMIT or before the statement after one.
//
// CURSOR_IDLE_TIME is a second, so that the idle step sees a transaction
// that only kept cursors hold end within a second or two while it PINGs.
//
// The fixed seeds run in the ordinary suite. More seeds by hand, in the
// build directory (label e2e-long, which scripts/test leaves out):
//   export ZRGW_TXN_SEEDS=2000 ZRGW_TXN_FIRST_SEED=1
//   ctest -L e2e-long -R 'e2e_pg_cluster|OracleTxnModel' --output-on-failure
// and one seed again with ZRGW_TXN_SEEDS=1 ZRGW_TXN_FIRST_SEED=<seed>.
#include "oracle_txn_model.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "oracle_trans.h"
#include "oracle_txn_model_gen.h"
#include "seed_range.h"

namespace zr_test {
namespace {

using namespace txn_model;
using Clock = std::chrono::steady_clock;

// Requests per sequence, and the seeds of the ordinary suite.
constexpr int kSteps = 60;
constexpr uint32_t kFixedSeeds = 60;
// Shrinking reruns a sequence many times: a run shrinks breaching seeds
// for this long, and reports the later ones by seed alone.
constexpr auto kShrinkTime = std::chrono::seconds(45);
// Advisory lock key of the gate: this tag and the process id.
constexpr int kGateTag = 7411;
// The gateway's CURSOR_IDLE_TIME, and how much longer the idle step waits
// for the session's transaction of kept cursors to end.
constexpr auto kCursorIdleTime = std::chrono::seconds(1);
constexpr auto kIdleMargin = std::chrono::seconds(4);
// How long a statement may still wait in the gate once its cancel was
// served: a cancel carried out ends the wait at once.
constexpr auto kCancelBound = std::chrono::seconds(4);

// The first breach of the promise in a run: the step (the run's size for
// the COMMIT added at the end), what went wrong, and its kind: a shorter
// sequence must breach the same way (the request, and the table or the
// answer's first error).
struct Breach {
    size_t step;
    std::string what;
    std::string kind;
};

class OracleTxnModel : public OracleTrans {
  protected:
    OracleTxnModel()
        : OracleTrans("CURSOR_IDLE_TIME=" + std::to_string(kCursorIdleTime.count()) + "\n") {
        check_.exec("create table " + tx_table_() +
                    " (id integer primary key, v integer not null check (v >= 0))");
        check_.exec("create or replace function " + gate_() +
                    "(x integer) returns integer language plpgsql as $$ begin perform "
                    "pg_advisory_lock_shared(" +
                    gate_key_() + "); perform pg_advisory_unlock_shared(" + gate_key_() +
                    "); return x; end $$");
    }
    ~OracleTxnModel() override {
        try {
            // The table goes in OracleTrans's clean-up, once no session holds it.
            client_.reset();
            end_prepared_();
            check_.exec("drop function if exists " + gate_() + "(integer)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleaning up: " << e.what();
        }
    }

    // Runs seeds [first, first + count) and reports each breaching one,
    // shrunk while the time for shrinking lasts: the first seed of each
    // kind of breach first, then the second of each, and so on.
    void check_seeds_(uint32_t first, uint32_t count) {
        struct Found {
            uint32_t seed;
            std::vector<Step> steps;
            Breach breach;
            int rank;  // seeds of its kind before it
        };
        std::vector<Found> found;
        std::map<std::string, int> of_kind;
        for (uint32_t seed = first; seed < first + count; ++seed) {
            std::vector<Step> steps = generate(seed, kSteps);
            if (std::optional<Breach> breach = run_(steps))
                found.push_back({seed, std::move(steps), *breach, of_kind[breach->kind]++});
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.rank < b.rank; });
        std::map<std::string, uint32_t> shown;  // seed by shape of shrunk sequence
        const auto shrink_until = Clock::now() + kShrinkTime;
        for (Found& f : found) {
            if (Clock::now() >= shrink_until) {
                ADD_FAILURE() << "seed " << f.seed
                              << " breaches too (not shrunk): " << f.breach.what;
                continue;
            }
            const bool whole = shrink_(f.steps, f.breach, shrink_until);
            const auto [it, added] = shown.emplace(shape_(f.steps), f.seed);
            if (added) {
                ADD_FAILURE() << "seed " << f.seed << ": " << report_(f.steps, f.breach, whole);
            } else {
                ADD_FAILURE() << "seed " << f.seed << " breaches as seed " << it->second
                              << " does: " << f.breach.what;
            }
        }
    }

  private:
    static std::string gate_() { return own_name_("gate"); }
    // The name the two-phase statements give a prepared transaction.
    static std::string gid_() { return own_name_("px"); }
    static std::string gate_key_() {
        return std::to_string(kGateTag) + ", " + std::to_string(getpid());
    }

    std::optional<Breach> run_(const std::vector<Step>& steps) {
        fresh_session_();
        TxnModel model;
        const Step final_commit{.op = Op::commit, .bound = true};
        std::string ended_at = "-infinity";  // the server's clock as the last end was sent
        for (size_t i = 0; i <= steps.size(); ++i) {
            const Step& step = i < steps.size() ? steps[i] : final_commit;
            if (!model.sends(step))
                continue;
            if (ends_transaction(step))
                ended_at = check_.value("select clock_timestamp()");
            Answer answer;
            const std::string kind =
                std::to_string(static_cast<int>(step.op)) + (step.cancel ? " cancelled" : "");
            try {
                answer = step.op == Op::idle ? idled_(model.expects_idle())
                         : step.cancel       ? cancelled_(model, step)
                                             : answer_of_(send_(model, step), step.op);
            } catch (const DblinkError& e) {
                return Breach{i, std::string("unexpected reply or lost connection: ") + e.what(),
                              kind + ": exchange"};
            }
            if (std::string wrong = model.take(step, answer); !wrong.empty())
                return Breach{i, wrong, kind + ": " + first_code_(answer)};
            if (ends_transaction(step)) {
                if (const Rows actual = table_rows_(); actual != model.committed())
                    return Breach{i, rows_diff(model.committed(), actual), kind + ": table"};
            } else if (runs_after_end(step)) {
                if (std::string began = began_before_(ended_at); !began.empty())
                    return Breach{i, began, kind + ": old transaction"};
            }
        }
        return std::nullopt;
    }

    // The session as pg_stat_activity names it.
    std::string session_() const {
        return "a." + session_of_(thread_);
    }

    // "" when the session holds no transaction begun before `ended_at`.
    std::string began_before_(const std::string& ended_at) {
        const std::string began = check_.value("select xact_start from pg_stat_activity a where " +
                                               session_() + " and xact_start < '" + ended_at + "'");
        return began == "<none>"
                   ? ""
                   : "the statement ran in a transaction begun at " + began +
                         ", before the last COMMIT, ROLLBACK or DDL (sent at " + ended_at + ")";
    }

    // The idle step: PINGs every 100 ms. When the model expects the
    // session's transaction of kept cursors to end once they idled for
    // CURSOR_IDLE_TIME, they go on until the session is idle, for at most
    // that time and a margin; otherwise one is sent.
    Answer idled_(bool expect) {
        const auto until = Clock::now() + kCursorIdleTime + kIdleMargin;
        const std::string state = "select state from pg_stat_activity a where " + session_();
        for (;;) {
            Answer answer = answer_of_(ping(*client_), Op::idle);
            if (answer.error || !expect || check_.value(state) == "idle")
                return answer;
            if (Clock::now() >= until) {
                answer.in_transaction = true;
                return answer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // A prepared transaction the two-phase statements left (should they
    // run) would hold its row locks past the session: rolled back.
    void end_prepared_() {
        if (prepared_(check_, gid_()) != "0")
            check_.exec("rollback prepared '" + gid_() + "'");
    }

    // An empty table and a new session. The DELETE waits for the row
    // locks of the previous session, whose end rolls back its work.
    void fresh_session_() {
        client_.reset();
        end_prepared_();
        check_.exec("delete from " + tx_table_());
        client_ = logged_on_with_(0, &thread_);
    }

    Reply send_(const TxnModel& model, const Step& step) {
        DblinkClient& client = *client_;
        const std::string sql = sql_of(step, Names{tx_table_(), gate_(), gid_()});
        BindValues values;
        switch (step.op) {
            case Op::insert:
                if (!step.bound)
                    return execdir_(client, sql);
                values.in(kNumber, number_bytes(std::to_string(step.id)))
                    .in(kNumber, number_bytes(std::to_string(step.value)));
                return prepare_execute_(client, sql, values);
            case Op::batch:
                for (int message = 0, row = 1; message < step.messages; ++message) {
                    const int rows = step.count / step.messages +
                                     (message == 0 ? step.count % step.messages : 0);
                    BindValues batch;
                    for (int last = row + rows; row < last; ++row)
                        batch.in(kNumber, number_bytes(std::to_string(step.id + row - 1)))
                            .in(kNumber, number_bytes(row == step.bad_row ? "-1" : "0"));
                    send_batch_(client, sql, step.count, rows, batch);
                }
                return client.receive();
            case Op::open_query:
                return prepare_execute_(client, sql, values);
            case Op::fetch:
                return fetch_(client, model.cursor_of(step));
            case Op::close_cursor: {
                zrmsg_test::Record close;
                zrmsg_set_close_csr(close.get(), model.cursor_of(step));
                return client.round_trip(*close.get());
            }
            case Op::commit:
                if (step.bound)
                    return commit_(client);
                return execdir_(client, sql);
            case Op::ping:
            case Op::idle:
                return ping(client);
            default:
                return execdir_(client, sql);
        }
    }

    // Sends the step with the gate closed and cancels it once its server
    // session waits at the gate; an answer that comes without waiting
    // there (rows the gateway had already) is taken as it is.
    Answer cancelled_(const TxnModel& model, const Step& step) {
        close_gate_();
        std::future<Reply> reply =
            std::async(std::launch::async, [&] { return send_(model, step); });
        // Within the client's time-out for the reply. A cancel that lands
        // ends the wait at once, and the gate then opens on nothing, so no
        // statement passes it late.
        bool cancelled = false, waits = false;
        auto deadline = Clock::now() + std::chrono::seconds(8);
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               Clock::now() < deadline) {
            waits = check_.value(waiting_()) == "1";
            if (cancelled && !waits)
                break;
            if (cancelled || !waits)
                continue;
            cancel_(thread_);
            cancelled = true;
            deadline = std::min(deadline, Clock::now() + kCancelBound);
        }
        const bool ignored = cancelled && waits &&
                             reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        check_.value("select pg_advisory_unlock(" + gate_key_() + ")");
        Answer answer = answer_of_(reply.get(), step.op);
        answer.cancel_ignored = ignored;
        return answer;
    }

    // Whether the session waits at the gate.
    std::string waiting_() const {
        return "select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
               "where l.locktype = 'advisory' and not l.granted and " +
               session_();
    }

    // Takes the gate's lock once the session runs nothing: a read-ahead
    // FETCH still running, or the idle session's reading of its kept
    // cursors' rests, would wait at the gate outside any statement a cancel
    // could end.
    void close_gate_() {
        const std::string active =
            "select count(*) from pg_stat_activity a where state = 'active' and " + session_();
        for (int tries = 0; tries < 10; ++tries) {
            if (!wait_for_value(check_, active, "0"))
                ADD_FAILURE() << "the session's own reading did not end before the cancel";
            check_.value("select pg_advisory_lock(" + gate_key_() + ")");
            if (check_.value(waiting_()) == "0")
                return;
            check_.value("select pg_advisory_unlock(" + gate_key_() + ")");
        }
        ADD_FAILURE() << "the session kept reading into the gate before the cancel";
    }

    static Answer answer_of_(const Reply& reply, Op op) {
        Answer answer;
        if (reply.is_error()) {
            answer.error = true;
            for (const ErrorRecord& record : reply.errors())
                answer.messages.push_back(record.message);
            return answer;
        }
        if (op == Op::open_query) {
            answer.cursor = rset_cursor_(reply);
        } else if (op == Op::fetch) {
            const auto& fetched = reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
            answer.rows = fetched.f0;
            answer.end = fetched.f1 == 1;
        } else if (op == Op::batch) {
            answer.rows = reply.as<zrmsg_batch_update_reply_t>(ZRMSG_BATCH_UPDATE_REPLY).f0;
        } else if (op == Op::ping || op == Op::idle) {
            reply.as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        }
        return answer;
    }

    Rows table_rows_() {
        const std::string sql = "select id, v from " + tx_table_();
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(check_.conn(), sql.c_str()),
                                                             PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
        Rows rows;
        for (int i = 0; i < PQntuples(result.get()); ++i)
            rows[std::atoi(PQgetvalue(result.get(), i, 0))] =
                std::atoi(PQgetvalue(result.get(), i, 1));
        return rows;
    }

    // The answer's first ORA error, or OK.
    static std::string first_code_(const Answer& answer) {
        const size_t at = answer.error ? answer.messages.at(0).find("ORA-") : std::string::npos;
        return at == std::string::npos ? (answer.error ? "error" : "OK")
                                       : answer.messages[0].substr(at, 9);
    }

    // Drops steps while the sequence still breaches the same way, and the
    // steps after the breaching one; `breach` follows. False when the time
    // ran out first.
    bool shrink_(std::vector<Step>& steps, Breach& breach, Clock::time_point until) {
        auto cut = [&] { steps.resize(std::min(steps.size(), breach.step + 1)); };
        cut();
        // Runs of steps first, halving the run down to single steps, which
        // go round again until none can go.
        for (size_t run = std::max<size_t>(steps.size() / 2, 1); Clock::now() < until;
             run = std::max<size_t>(run / 2, 1)) {
            bool dropped = false;
            for (size_t i = 0; i < steps.size() && Clock::now() < until;) {
                std::vector<Step> shorter = steps;
                const auto from = shorter.begin() + static_cast<std::ptrdiff_t>(i);
                shorter.erase(from,
                              from + static_cast<std::ptrdiff_t>(std::min(run, steps.size() - i)));
                const std::optional<Breach> again = run_(shorter);
                if (again && again->kind == breach.kind) {
                    steps = std::move(shorter);
                    breach = *again;
                    cut();
                    dropped = true;
                } else {
                    i += run;
                }
            }
            if (run == 1 && !dropped)
                return true;
        }
        return false;
    }

    // The requests of a sequence without their values: two shrunk
    // sequences of one shape show the same fault.
    static std::string shape_(const std::vector<Step>& steps) {
        std::string shape;
        for (const Step& step : steps)
            shape += std::to_string(static_cast<int>(step.op)) + (step.cancel ? "c " : " ");
        return shape;
    }

    static std::string report_(const std::vector<Step>& steps, const Breach& breach, bool whole) {
        std::string text =
            breach.what + "\n" +
            (whole ? "shortest failing sequence" : "failing sequence, shrinking cut short") + " (" +
            std::to_string(steps.size()) + " requests):\n";
        for (size_t i = 0; i < steps.size(); ++i)
            text += "  " + std::to_string(i + 1) + ". " + describe(steps[i]) + "\n";
        if (breach.step == steps.size())
            text += "  then the COMMIT every run ends with\n";
        text += "breach at " + (breach.step < steps.size()
                                    ? "request " + std::to_string(breach.step + 1)
                                    : "that COMMIT");
        return text;
    }

    PgCheck check_{cluster_};
    std::unique_ptr<DblinkClient> client_;
    int32_t thread_ = 0;
};

// The ordinary suite's seeds.
TEST_F(OracleTxnModel, FixedSeedsKeepThePromise) {
    check_seeds_(1, kFixedSeeds);
}

// More seeds (label e2e-long): ZRGW_TXN_SEEDS of them from ZRGW_TXN_FIRST_SEED.
TEST_F(OracleTxnModel, ManySeeds) {
    const SeedRange seeds = seeds_from_env("ZRGW_TXN", {1000, 500});
    check_seeds_(seeds.first, seeds.count);
}

}  // namespace
}  // namespace zr_test
