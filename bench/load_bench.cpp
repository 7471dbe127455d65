/*
 * The gateway's CPU per request under a load of many sessions of short
 * requests, against libpq clients doing the same statements.
 *
 * Each pass runs both variants, in an order that alternates from pass to
 * pass, each with --sessions sessions (default 200) on a thread each:
 *   - gateway: a dblink client logs on to vandrel, then --turns times
 *     (default 20) reads one row with PREPARE_EXECUTE, FETCH and CLOSE_CSR
 *     ("select id, name, ts from bench_load where id = <k>": NUMBER,
 *     VARCHAR2 and a TIMESTAMP fetched through descriptors), inserts one
 *     with PREPARE_EXECUTE of two binds, COMMIT and CLOSE_CSR, and logs off;
 *   - libpq: a connection per session doing the same turns (PQexecParams of
 *     the query; BEGIN and the INSERT in one pipeline, then COMMIT).
 * Logons go eight at a time on both sides, as a server's do.
 * The gateway's CPU time (user and system, every thread, /proc/<pid>/stat)
 * is read before the sessions start and once every session is gone from the
 * database and the gateway's CPU clock stands still, so what a session's
 * end costs the gateway counts; it is also printed apart ("after close").
 * The libpq side's CPU is its client threads' own. Requests: the logon and
 * six a turn, the same count for both sides. Outputs checked: the names
 * each side read for its keys hash the same, and the table holds a row for
 * every insert of either side.
 *
 * Printed: the gateway's CPU per request (microseconds; compare with the
 * figure docs/benchmarks.md records), its CPU after the sessions closed,
 * requests per second of each side, and the median and range of the
 * per-pass ratios gateway CPU / libpq client CPU per request.
 *
 * The cluster as bench_db.h finds it (a private one takes 250 connections).
 * Options: --sessions N, --turns N, --passes N (default 5).
 */
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "bench_passes.h"
#include "gw_oracle/oracle_binds.h"

namespace {

using namespace zr_bench;
using Clock = std::chrono::steady_clock;

struct Options {
    long sessions = 200;
    long turns = 20;
    long passes = 5;
};

constexpr long kTableRows = 1000;
constexpr int kRequestsPerTurn = 6;
constexpr int kLogonsAtOnce = 8;

// What one variant's pass did: its CPU, requests and the hash of the names
// its sessions read.
struct PassResult {
    double cpu = 0;         // seconds: the gateway's, or the libpq threads'
    double after_close = 0; // the gateway's, once its sessions had closed
    double seconds = 0;     // elapsed
    double requests = 0;
    unsigned long long names = 0;
};

// The key of a session's turn: every session reads its own sequence.
long key_of(long session, long turn) { return (session * 7919 + turn) % kTableRows + 1; }

// Hashes of every session add up in any order.
unsigned long long name_hash(const std::string& name) { return mix_value(0, name.data(), name.size()); }

// Runs `sessions` threads of `session(number)`, logons held to kLogonsAtOnce.
template <class Session>
void run_sessions(long sessions, Session session) {
    std::counting_semaphore<> logons(kLogonsAtOnce);
    std::vector<std::thread> threads;
    for (long s = 0; s < sessions; ++s) threads.emplace_back([&, s] { session(s, logons); });
    for (std::thread& thread : threads) thread.join();
}

// A logon, taken under the semaphore.
template <class Logon>
auto gated(std::counting_semaphore<>& logons, Logon logon) {
    logons.acquire();
    struct Release {
        std::counting_semaphore<>& gate;
        ~Release() { gate.release(); }
    } release{logons};
    return logon();
}

class GatewayLoad {
public:
    GatewayLoad(zr_test::GatewayProcess& gateway, PGconn* check, const std::string& conninfo)
        : gateway_(gateway), check_(check), conninfo_(conninfo) {}

    PassResult pass(const Options& options, long& inserted) {
        PassResult result;
        std::atomic<unsigned long long> names{0};
        std::atomic<long> next_id{inserted};
        const double cpu_start = gateway_cpu();
        const auto start = Clock::now();
        run_sessions(options.sessions, [&](long s, std::counting_semaphore<>& logons) {
            auto client = gated(logons, [&] { return logged_on_client(gateway_, conninfo_, 120); });
            unsigned long long mine = 0;
            for (long t = 0; t < options.turns; ++t) {
                mine += name_hash(read_name(*client, key_of(s, t)));
                insert(*client, ++next_id);
            }
            names += mine;
        });
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu_sessions = gateway_cpu();
        wait_until_closed();
        result.cpu = gateway_cpu() - cpu_start;
        result.after_close = result.cpu - (cpu_sessions - cpu_start);
        result.requests = static_cast<double>(options.sessions * (1 + options.turns * kRequestsPerTurn));
        result.names = names;
        inserted = next_id;
        return result;
    }

private:
    double gateway_cpu() const {
        const double seconds = process_cpu_seconds(gateway_.pid());
        if (seconds < 0) die("cannot read the gateway's CPU time");
        return seconds;
    }

    // Waits until no session of the gateway is left on the database and
    // its CPU clock has stood still for half a second.
    void wait_until_closed() const {
        const std::string sessions = "select count(*) from pg_stat_activity where application_name like '" +
                                     std::to_string(gateway_.pid()) + ",%'";
        for (int i = 0;; ++i) {
            PgResultPtr count(PQexec(check_, sessions.c_str()), PQclear);
            if (PQresultStatus(count.get()) != PGRES_TUPLES_OK) die(PQresultErrorMessage(count.get()));
            if (std::atol(PQgetvalue(count.get(), 0, 0)) == 0) break;
            if (i == 6000) die("the gateway's sessions did not end");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (double last = gateway_cpu();;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const double now = gateway_cpu();
            if (now == last) return;
            last = now;
        }
    }

    static std::string read_name(zr_test::DblinkClient& client, long key) {
        const std::string sql = "select id, name, ts from bench_load where id = " + std::to_string(key);
        zrmsg_test::Record request, fetch, close;
        zrmsg_set_prepare_execute(request.get(), sql.c_str(), 0, 0, 0, nullptr);
        int32_t id;
        std::memcpy(&id, client.round_trip(*request.get()).as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).ppid,
                    sizeof id);
        zrmsg_set_fetch(fetch.get(), id, 0);
        const zr_test::Reply rows = client.round_trip(*fetch.get());
        if (rows.rows().rows.size() != 1) die("a FETCH did not answer one row");
        std::string name(rows.rows().rows.front().at(1).text());
        zrmsg_set_close_csr(close.get(), id);
        client.round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        return name;
    }

    static void insert(zr_test::DblinkClient& client, long id) {
        const std::string text = std::to_string(id);
        zr_test::BindValues values;
        values.in(zr_test::kNumber, zr_test::number_bytes(text)).in(zr_test::kVarchar, zr_test::text_bytes("row " + text));
        zrmsg_test::Record request, commit, close;
        zrmsg_set_prepare_execute(request.get(), "insert into bench_load_ins values (:1, :2)", 0, 0, values.count(),
                                  values.data());
        int32_t cursor;
        std::memcpy(&cursor,
                    client.round_trip(*request.get()).as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY).ppid,
                    sizeof cursor);
        zrmsg_set_commit(commit.get());
        client.round_trip(*commit.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        zrmsg_set_close_csr(close.get(), cursor);
        client.round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }

    zr_test::GatewayProcess& gateway_;
    PGconn* check_;
    const std::string& conninfo_;
};

PgResultPtr checked(PGresult* result, ExecStatusType expected) {
    PgResultPtr owned(result, PQclear);
    if (PQresultStatus(result) != expected) die(PQresultErrorMessage(result));
    return owned;
}

PassResult libpq_pass(const Options& options, const std::string& conninfo, long& inserted) {
    PassResult result;
    std::atomic<unsigned long long> names{0};
    std::atomic<long> next_id{inserted};
    std::atomic<long long> cpu_ns{0};
    const auto start = Clock::now();
    run_sessions(options.sessions, [&](long s, std::counting_semaphore<>& logons) {
        const double cpu_start = thread_cpu_seconds();
        {
            PgConnPtr conn = gated(logons, [&] { return pg_connect(conninfo); });
            unsigned long long mine = 0;
            for (long t = 0; t < options.turns; ++t) {
                const std::string sql = "select id, name, ts from bench_load where id = " + std::to_string(key_of(s, t));
                PgResultPtr rows = checked(PQexecParams(conn.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0),
                                           PGRES_TUPLES_OK);
                if (PQntuples(rows.get()) != 1) die("libpq's query did not answer one row");
                mine += name_hash(PQgetvalue(rows.get(), 0, 1));
                const std::string id = std::to_string(++next_id), name = "row " + id;
                const char* values[] = {id.c_str(), name.c_str()};
                if (!PQenterPipelineMode(conn.get())) die("libpq: no pipeline mode");
                PQsendQueryParams(conn.get(), "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
                PQsendQueryParams(conn.get(), "insert into bench_load_ins values ($1, $2)", 2, nullptr, values, nullptr,
                                  nullptr, 0);
                PQpipelineSync(conn.get());
                for (ExecStatusType expected : {PGRES_COMMAND_OK, PGRES_COMMAND_OK}) {
                    checked(PQgetResult(conn.get()), expected);
                    if (PQgetResult(conn.get()) != nullptr) die("libpq: a statement answered more");
                }
                checked(PQgetResult(conn.get()), PGRES_PIPELINE_SYNC);
                PQexitPipelineMode(conn.get());
                checked(PQexec(conn.get(), "COMMIT"), PGRES_COMMAND_OK);
            }
            names += mine;
        }
        cpu_ns += static_cast<long long>((thread_cpu_seconds() - cpu_start) * 1e9);
    });
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu = static_cast<double>(cpu_ns.load()) * 1e-9;
    result.requests = static_cast<double>(options.sessions * (1 + options.turns * kRequestsPerTurn));
    result.names = names;
    inserted = next_id;
    return result;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for_each_option(argc, argv, [&options](const std::string& name, const std::string& text) {
        const long value = positive_option(name, text);
        if (name == "--sessions") options.sessions = value;
        else if (name == "--turns") options.turns = value;
        else if (name == "--passes") options.passes = value;
        else die("unknown option " + name);
    });
    return options;
}

int run(const Options& options) {
    std::unique_ptr<Cluster> cluster;
    const std::string conninfo = bench_conninfo(cluster);
    PgConnPtr plain = pg_connect(conninfo);
    pg_exec(plain.get(), "SET client_min_messages = warning");
    pg_exec(plain.get(), "drop table if exists bench_load");
    pg_exec(plain.get(), "create table bench_load (id numeric(10) primary key, name varchar(40), ts timestamp)");
    pg_exec(plain.get(), "insert into bench_load select g, 'name ' || g, timestamp '2024-01-01' + g * interval '1 "
                         "second' from generate_series(1, " + std::to_string(kTableRows) + ") g");
    pg_exec(plain.get(), "drop table if exists bench_load_ins");
    pg_exec(plain.get(), "create table bench_load_ins (id numeric(10), name varchar(40))");
    pg_exec(plain.get(), "analyze bench_load");

    const auto pool = static_cast<int32_t>(options.sessions + 10);
    zr_test::GatewayProcess gateway(zr_test::GatewayOptions{}.pool(10, pool).cfg("LOG_LVL=1\n"));
    GatewayLoad load(gateway, plain.get(), conninfo);
    std::printf("load_bench: %ld sessions of %ld turns (%d requests a turn), %ld passes, interleaved\n",
                options.sessions, options.turns, kRequestsPerTurn, options.passes);
    long inserted = 0;
    std::vector<PassResult> gateway_passes, libpq_passes;
    for (long p = 0; p < options.passes; ++p) {
        if (p % 2 == 0) {
            gateway_passes.push_back(load.pass(options, inserted));
            libpq_passes.push_back(libpq_pass(options, conninfo, inserted));
        } else {
            libpq_passes.push_back(libpq_pass(options, conninfo, inserted));
            gateway_passes.push_back(load.pass(options, inserted));
        }
        if (gateway_passes.back().names != libpq_passes.back().names) die("the gateway and libpq read other names");
    }
    PgResultPtr count = checked(PQexec(plain.get(), "select count(*) from bench_load_ins"), PGRES_TUPLES_OK);
    if (std::atol(PQgetvalue(count.get(), 0, 0)) != inserted) die("bench_load_ins lacks rows of some inserts");

    std::vector<double> gateway_us, after_close_us, ratios, gateway_rate, libpq_rate;
    for (size_t p = 0; p < gateway_passes.size(); ++p) {
        const PassResult& g = gateway_passes[p];
        const PassResult& l = libpq_passes[p];
        gateway_us.push_back(g.cpu / g.requests * 1e6);
        after_close_us.push_back(g.after_close / g.requests * 1e6);
        ratios.push_back((g.cpu / g.requests) / (l.cpu / l.requests));
        gateway_rate.push_back(g.requests / g.seconds);
        libpq_rate.push_back(l.requests / l.seconds);
    }
    std::printf("gateway CPU per request        %s us\n", median_range(gateway_us).c_str());
    std::printf("  of which after the close     %s us\n", median_range(after_close_us).c_str());
    std::printf("requests per second: gateway   %.0f, libpq %.0f (medians)\n", median(gateway_rate), median(libpq_rate));
    std::printf("gateway CPU / libpq client CPU %s\n", median_range(ratios).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    return run_or_die([&] { return run(options); });
}
