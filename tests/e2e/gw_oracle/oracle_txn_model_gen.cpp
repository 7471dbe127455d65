// Random sequences of requests (see oracle_txn_model_gen.h). The generator
// keeps a rough picture of the table and the session only to aim its
// steps; whether a step succeeds is the model's business when it runs.
// Each seed leaves some kinds of request out (swarm testing): a fault that
// one kind shows at once no longer hides, in every sequence, those that
// need a longer combination of the others.
#include "oracle_txn_model_gen.h"

#include <algorithm>
#include <deque>
#include <random>
#include <set>

namespace zr_test::txn_model {

namespace {

// Keys of single rows and small batches: few, so statements meet keys
// that exist.
constexpr int kMaxKey = 12;
// Array DML runs in pipelines of 1,000 rows: a large batch fails past one.
constexpr int kPipelineRows = 1000;
// Keys of large batches lie apart from the small ones, a range per step.
constexpr int kLargeKeys = 10000;
// The anonymous blocks: a few texts, so one runs again after a ROLLBACK.
constexpr int kBlocks[][2] = {{4, 0}, {7, 8}, {8, 0}};
constexpr char kSavepoints[] = {'a', 'b', 'c'};

enum class Pick {
    insert,
    failing_insert,
    update,
    rekey,
    remove,
    batch,
    large_batch,
    block,
    open_query,
    fetch,
    fetch_closed,
    close_cursor,
    savepoint,
    rollback_to,
    rollback_to_unknown,
    commit,
    rollback,
    ddl,
    cancelled_insert,
    cancelled_fetch,
    cancelled_open,
    spelled_end,  // COMMIT or ROLLBACK in one of its other spellings
    begin,
    two_phase,
    ping,
    cancelled_commit,
    // Steps the runs below use.
    large_open,  // a wide query of hundreds of rows: its rest outlives a FETCH
    fetch_newest,
    plain_end,            // COMMIT or ROLLBACK
    cancelled_statement,  // a cancelled insert or open_query
    idle,
    // Runs of steps (kRuns).
    block_after_commit,
    cancel_commit_reading,
    cancel_after_commit,
    idle_after_commit,
};
// The runs: a query opened in a transaction of its own and fetched once,
// so that a COMMIT leaves its rest to read, then what comes after such a
// COMMIT. The first COMMIT ends any work before the query. Their COMMITs
// are spelled otherwise only in seeds that keep spelled_end.
struct Run_ {
    Pick pick;
    std::vector<Pick> steps;
};
const Run_ kRuns[] = {
    {Pick::block_after_commit,
     {Pick::commit, Pick::large_open, Pick::fetch_newest, Pick::plain_end, Pick::block}},
    // A write after the query: the COMMIT itself reads the rest.
    {Pick::cancel_commit_reading,
     {Pick::large_open, Pick::fetch_newest, Pick::insert, Pick::cancelled_commit}},
    {Pick::cancel_after_commit,
     {Pick::commit, Pick::large_open, Pick::fetch_newest, Pick::commit, Pick::cancelled_statement}},
    {Pick::idle_after_commit,
     {Pick::commit, Pick::large_open, Pick::fetch_newest, Pick::commit, Pick::ping, Pick::idle}},
};
struct Weight_ {
    Pick pick;
    int weight;
    double kept;  // the chance a seed keeps it
};
// Core kinds are in every seed; a fault some kind shows at once (an unknown
// savepoint, a block run again) is left out of most.
constexpr Weight_ kWeights[] = {
    {Pick::insert, 14, 1},
    {Pick::failing_insert, 4, 0.6},
    {Pick::update, 3, 0.6},
    {Pick::rekey, 3, 0.6},
    {Pick::remove, 3, 0.6},
    {Pick::batch, 10, 1},
    {Pick::large_batch, 1, 0.6},
    {Pick::block, 5, 0.3},
    {Pick::open_query, 9, 1},
    {Pick::fetch, 11, 1},
    {Pick::fetch_closed, 1, 0.6},
    {Pick::close_cursor, 4, 0.6},
    {Pick::savepoint, 5, 0.6},
    {Pick::rollback_to, 5, 0.5},
    {Pick::rollback_to_unknown, 1, 0.2},
    {Pick::commit, 7, 1},
    {Pick::rollback, 4, 0.6},
    {Pick::ddl, 2, 0.6},
    {Pick::cancelled_insert, 2, 0.6},
    {Pick::cancelled_fetch, 2, 0.6},
    {Pick::cancelled_open, 1, 0.6},
    {Pick::spelled_end, 4, 0.6},
    {Pick::begin, 1, 0.4},
    {Pick::two_phase, 1, 0.4},
    {Pick::ping, 2, 0.5},
    {Pick::cancelled_commit, 1, 0.5},
    {Pick::block_after_commit, 2, 0.5},
    {Pick::cancel_commit_reading, 2, 0.5},
    {Pick::cancel_after_commit, 2, 0.5},
    // Its wait for the idle time costs a second.
    {Pick::idle_after_commit, 1, 0.3},
};

class Generator_ {
  public:
    explicit Generator_(uint32_t seed) : random_(seed) {
        std::vector<int> weights;
        for (const Weight_& w : kWeights) {
            const bool kept = chance_(w.kept);
            weights.push_back(kept ? w.weight : 0);
            spelled_ = spelled_ || (kept && w.pick == Pick::spelled_end);
        }
        which_ = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }

    Step next(int index) {
        // A query opened with no transaction open makes a block of reads
        // that the next writes join: aim there. Often the first step after
        // a transaction ends opens a query, the next write into the reads
        // is often a batch (the write that can fail keeping rows), and the
        // step after it often fetches the newest query. A run of steps goes
        // on to its end first.
        Pick pick = kWeights[which_(random_)].pick;
        if (!planned_.empty())
            pick = planned_.front();
        else if (ended_ && chance_(0.5))
            pick = Pick::open_query;
        else if (reads_ && chance_(0.35))
            pick = Pick::batch;
        else if (joined_ && chance_(0.4))
            pick = chance_(0.25) ? Pick::cancelled_fetch : Pick::fetch;
        for (const Run_& run : kRuns)
            if (run.pick == pick)
                planned_.assign(run.steps.begin(), run.steps.end());
        if (!planned_.empty()) {
            pick = planned_.front();
            planned_.pop_front();
        }
        Step step = make_(pick, index);
        step.index = index;
        const bool read = step.op == Op::open_query || step.op == Op::fetch;
        joined_ = reads_ && step.op == Op::batch;
        reads_ = (ended_ || reads_) && read;
        ended_ = ends_transaction(step);
        return step;
    }

  private:
    int uniform_(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool chance_(double p) { return std::bernoulli_distribution(p)(random_); }
    int spelling_(Op op) { return uniform_(0, spelling_count(op) - 1); }
    template <class T>
    T one_of_(const std::vector<T>& items) {
        return items[static_cast<size_t>(uniform_(0, static_cast<int>(items.size()) - 1))];
    }
    // A key the table probably lacks, when there is one.
    int fresh_key_() {
        std::vector<int> free;
        for (int key = 1; key <= kMaxKey; ++key)
            if (keys_.count(key) == 0)
                free.push_back(key);
        return free.empty() ? uniform_(1, kMaxKey) : one_of_(free);
    }

    Step make_(Pick pick, int index) {
        Step step;
        switch (pick) {
            case Pick::insert:
            case Pick::cancelled_insert:
                step.op = Op::insert;
                step.id = fresh_key_();
                step.value = uniform_(0, 3);
                step.cancel = pick == Pick::cancelled_insert;
                step.bound = !step.cancel && chance_(0.5);
                keys_.insert(step.id);
                break;
            case Pick::failing_insert:
                step.op = Op::insert;
                step.bound = chance_(0.5);
                if (!keys_.empty() && chance_(0.7)) {
                    step.id = one_of_(std::vector<int>(keys_.begin(), keys_.end()));  // a duplicate
                } else {
                    step.id = fresh_key_();
                    step.value = -1;  // refused by the CHECK
                }
                break;
            case Pick::update:
                step.op = Op::update;
                step.id = uniform_(1, kMaxKey);
                step.id2 = step.id + uniform_(0, 4);
                step.value = chance_(0.5) ? 1 : -1;
                break;
            case Pick::rekey:
                step.op = Op::rekey;
                step.id = keys_.empty() ? uniform_(1, kMaxKey)
                                        : one_of_(std::vector<int>(keys_.begin(), keys_.end()));
                step.id2 = uniform_(1, kMaxKey);
                break;
            case Pick::remove:
                step.op = Op::remove;
                step.id = uniform_(1, kMaxKey);
                step.id2 = step.id + uniform_(0, 2);
                for (int key = step.id; key <= step.id2; ++key)
                    keys_.erase(key);
                break;
            case Pick::batch:
                step.op = Op::batch;
                step.id = uniform_(1, kMaxKey);
                step.count = uniform_(1, 5);
                step.bad_row = chance_(0.4) ? uniform_(1, step.count) : 0;
                step.messages = step.count > 1 && chance_(0.25) ? 2 : 1;
                for (int row = 1; row <= step.count; ++row)
                    keys_.insert(step.id + row - 1);
                break;
            case Pick::large_batch:
                step.op = Op::batch;
                step.id = kLargeKeys * (index + 1);
                step.count = uniform_(kPipelineRows + 1, kPipelineRows + 300);
                // Mostly past the first pipeline's end.
                step.bad_row = chance_(0.8) ? uniform_(kPipelineRows + 1, step.count) : 0;
                step.messages = chance_(0.3) ? 2 : 1;
                break;
            case Pick::block: {
                const auto& block = kBlocks[uniform_(0, static_cast<int>(std::size(kBlocks)) - 1)];
                step.op = Op::block;
                step.id = block[0];
                step.id2 = block[1];
                keys_.insert(step.id);
                if (step.id2 != 0)
                    keys_.insert(step.id2);
                break;
            }
            case Pick::open_query:
            case Pick::cancelled_open:
            case Pick::large_open:
                step.op = Op::open_query;
                step.count =
                    pick != Pick::large_open && chance_(0.8) ? uniform_(1, 8) : uniform_(100, 3000);
                // A large_open fails less often: its runs are mostly about its rest.
                step.bad_row = chance_(pick == Pick::large_open ? 0.3 : 0.6) ? uniform_(1, step.count) : 0;
                step.cancel = pick == Pick::cancelled_open;
                step.wide = pick == Pick::large_open;
                open_.push_back(index);
                break;
            case Pick::fetch_newest:
                step = make_(Pick::fetch, index);
                if (step.op == Op::fetch)
                    step.query = open_.back();
                break;
            case Pick::cancelled_statement:
                return make_(chance_(0.5) ? Pick::cancelled_insert : Pick::cancelled_open, index);
            case Pick::fetch:
            case Pick::cancelled_fetch:
                if (open_.empty())
                    return make_(Pick::open_query, index);
                step.op = Op::fetch;
                // Mostly the newest query: a fetch soon after what its open met.
                step.query = joined_ || chance_(0.5) ? open_.back() : one_of_(open_);
                step.cancel = pick == Pick::cancelled_fetch;
                break;
            case Pick::fetch_closed:
                if (closed_.empty())
                    return make_(Pick::fetch, index);
                step.op = Op::fetch;
                step.query = one_of_(closed_);
                break;
            case Pick::close_cursor:
                if (open_.empty())
                    return make_(Pick::open_query, index);
                step.op = Op::close_cursor;
                step.query = one_of_(open_);
                std::erase(open_, step.query);
                closed_.push_back(step.query);
                break;
            case Pick::savepoint:
                step.op = Op::savepoint;
                step.savepoint = kSavepoints[uniform_(0, static_cast<int>(std::size(kSavepoints)) - 1)];
                std::erase(savepoints_, step.savepoint);
                savepoints_.push_back(step.savepoint);
                break;
            case Pick::rollback_to:
                if (savepoints_.empty())
                    return make_(Pick::savepoint, index);
                step.op = Op::rollback_to;
                step.savepoint = one_of_(savepoints_);
                // The ones set after it are gone.
                savepoints_.erase(
                    std::find(savepoints_.begin(), savepoints_.end(), step.savepoint) + 1,
                    savepoints_.end());
                break;
            case Pick::rollback_to_unknown:
                step.op = Op::rollback_to;
                step.savepoint = 'x';  // never set
                break;
            case Pick::commit:
            case Pick::cancelled_commit:
                step.op = Op::commit;
                step.bound = chance_(0.5);
                step.cancel = pick == Pick::cancelled_commit;
                if (step.cancel && !step.bound && spelled_)
                    step.spelling = spelling_(Op::commit);
                committed_ = keys_;
                savepoints_.clear();
                break;
            case Pick::spelled_end:
                if (chance_(0.6)) {
                    step = make_(Pick::commit, index);
                    step.bound = false;
                } else {
                    step = make_(Pick::rollback, index);
                }
                step.spelling = spelling_(step.op);
                break;
            case Pick::plain_end:
                return make_(chance_(0.6) ? Pick::commit : Pick::rollback, index);
            case Pick::begin:
                step.op = Op::begin;
                step.spelling = spelling_(step.op);
                break;
            case Pick::two_phase:
                step.op = Op::two_phase;
                step.spelling = spelling_(step.op);
                break;
            case Pick::ping:
                step.op = Op::ping;
                break;
            case Pick::idle:
                step.op = Op::idle;
                break;
            case Pick::block_after_commit:
            case Pick::cancel_commit_reading:
            case Pick::cancel_after_commit:
            case Pick::idle_after_commit:
                break;  // runs: never made as one step
            case Pick::rollback:
                step.op = Op::rollback;
                keys_ = committed_;
                savepoints_.clear();
                break;
            case Pick::ddl:
                step.op = Op::ddl;
                step.bound = index_made_ = !index_made_;
                committed_ = keys_;
                savepoints_.clear();
                break;
        }
        return step;
    }

    std::mt19937 random_;
    std::discrete_distribution<size_t> which_;
    std::set<int> keys_, committed_;  // roughly: the keys of the transaction and the committed ones
    std::vector<int> open_, closed_;  // queries by their steps' index
    std::vector<char> savepoints_;    // of the transaction, oldest first
    std::deque<Pick> planned_;        // the rest of a run
    bool index_made_ = false;
    bool spelled_ = false;  // the seed keeps spelled_end
    bool ended_ =
        true;  // no transaction is open: at the start, and after a COMMIT, ROLLBACK or DDL
    bool reads_ = false;   // only queries since then
    bool joined_ = false;  // the last step was a batch after such queries
};

}  // namespace

std::vector<Step> generate(uint32_t seed, int length) {
    Generator_ generator(seed);
    std::vector<Step> steps;
    for (int index = 0; index < length; ++index)
        steps.push_back(generator.next(index));
    return steps;
}

}  // namespace zr_test::txn_model
