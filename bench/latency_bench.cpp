/*
 * The latency of short requests through the gateway against plain libpq
 * doing the same statements on the same server, and against the floor the
 * peer protocol sets, in one run.
 *
 * Three cases over a table of (NUMBER(10), VARCHAR2(40), TIMESTAMP):
 *   - select: a 1-row query of all three columns. The gateway:
 *     PREPARE_EXECUTE, FETCH and CLOSE_CSR of "select id, name, ts from
 *     bench_latency where id = <k>"; libpq: the same text through
 *     PQexecParams (parse, bind, execute and the row in one round trip).
 *   - insert: a 1-row INSERT with two binds (NUMBER, VARCHAR2) followed by
 *     COMMIT. The gateway: PREPARE_EXECUTE with the binds, then COMMIT (the
 *     CLOSE_CSR after them is not timed); libpq: BEGIN and the INSERT with
 *     its parameters in one pipeline, then COMMIT: the same two round trips
 *     an application of libpq makes at best. Goal: at most 2x libpq.
 *   - pooled: EXECUTE and FETCH of a cursor prepared once, a 1-row query of
 *     the three columns with one NUMBER bind; libpq: PQexecPrepared of a
 *     statement prepared once.
 * The floor of a case is what its requests cost before the database does
 * any work, plus libpq's own call: a PING through the gateway (no database
 * work) for each of the case's requests, plus libpq's call. Goals for the
 * select and pooled cases: at most 1.3x the floor.
 *
 * The gateway's side is driven by a lean client (bench_wire_client.h),
 * whose own CPU time a call is printed, as is libpq's. The variants (the
 * gateway's call, libpq's call and the floor's PINGs) take turns call by
 * call in an order that rotates, after a warm-up, so all meet the same
 * machine; the gateway's call and libpq's read the same key. Their outputs
 * are checked: the row the gateway fetched for a key holds libpq's row's
 * name and timestamp, and after the insert case the table holds a row for
 * every insert of either side (the gateway's read by libpq, so its COMMIT
 * took). Printed per case: the median elapsed time of the gateway's call,
 * of libpq's and of the PINGs; the median and range of the ratios gateway /
 * libpq and gateway / floor (PINGs + libpq) of the medians of kBlocks
 * consecutive blocks of calls, the goal checked on the median; the p99 of
 * each side; the median CPU time a call of each client; and the gateway
 * process's CPU time a call, less its share of the PINGs (measured apart at
 * the end).
 *
 * The database's work: the CPU time of the server process serving each
 * side (its schedstat), read at the bounds of the kBlocks blocks; printed
 * per case as the median and range of the blocks' ratios gateway / libpq,
 * against the case's goal. A backend woken after an idle gap costs more
 * than one kept busy, so every call (of either side, and the PINGs) starts
 * on its own tick of --pace-us (default 2000): both servers see the same
 * rhythm, and neither side's figure is a busy loop's.
 *
 * The cluster as bench_db.h finds it; the gateway runs with its default
 * configuration but the log level (2). Options: --calls N (default 2000),
 * --warmup N (default 200), --pace-us N (default 2000),
 * --case select|insert|pooled (that case only).
 */
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "bench_passes.h"
#include "bench_values.h"
#include "bench_wire_client.h"
#include "gateway_process/gateway_process.h"
#include "gw_oracle/oracle_binds.h"
#include "zrmsg_test_util.h"

namespace {

using namespace zr_bench;
using Clock = std::chrono::steady_clock;

struct Options {
    long calls = 2000;
    long warmup = 200;
    long pace_us = 2000;   // a call starts every pace_us microseconds
    std::string only;   // the one case to run: select, insert or pooled ("" all)
};

constexpr long kTableRows = 1000;
// Blocks of consecutive calls whose medians give a case's ratios.
constexpr size_t kBlocks = 10;

double percentile(std::vector<double> v, double fraction) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(fraction * static_cast<double>(v.size() - 1))];
}

// A call's elapsed time and its thread's CPU time, in seconds.
struct Timing {
    double elapsed = 0;
    double cpu = 0;
};

template <class Call>
Timing timed(Call&& call) {
    const double cpu0 = thread_cpu_seconds();
    const auto t0 = Clock::now();
    call();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    return {elapsed, thread_cpu_seconds() - cpu0};
}

// The id of a cursor from an EXECUTE RSET reply.
int32_t cursor_of(const zrmsg_t& reply) {
    int32_t id;
    std::memcpy(&id, WireClient::as<zrmsg_execute_rset_reply_t>(WireClient::expect(reply, ZRMSG_EXECUTE_RSET_REPLY)).ppid,
                sizeof id);
    return id;
}

// The name and timestamp of a row, as both sides' rows are compared.
struct NameAndStamp {
    std::string name;
    Stamp stamp{};
    bool operator==(const NameAndStamp&) const = default;
};

// The one row a FETCH of cursor `id` answers.
NameAndStamp fetch_one_row(WireClient& client, int32_t id) {
    zrmsg_test::Record fetch;
    zrmsg_set_fetch(fetch.get(), id, 0);
    WireClient::expect(client.round_trip(*fetch.get()), ZRMSG_FETCH_REPLY);
    if (client.rows().rows.size() != 1) die("a FETCH did not answer one row");
    const zr_test::Row& row = client.rows().rows.front();
    if (row.at(2).bytes.size() != 12) die("a TIMESTAMP value is not 12 bytes");
    return {std::string(row.at(1).text()), stamp_of_zorvan(row.at(2).bytes.data())};
}

void close_cursor(WireClient& client, int32_t id) {
    zrmsg_test::Record close;
    zrmsg_set_close_csr(close.get(), id);
    client.round_trip(*close.get());
}

PgResultPtr checked(PGresult* result, ExecStatusType expected) {
    PgResultPtr owned(result, PQclear);
    if (PQresultStatus(result) != expected) die(PQresultErrorMessage(result));
    return owned;
}

NameAndStamp one_libpq_row(const PGresult* rows) {
    if (PQntuples(rows) != 1) die("libpq's query did not answer one row");
    return {PQgetvalue(rows, 0, 1), stamp_of_text(PQgetvalue(rows, 0, 2), static_cast<size_t>(PQgetlength(rows, 0, 2)))};
}

// One case: a call of each side for a key, and what it measured.
struct Case {
    const char* name;
    int pings;           // the gateway requests of a call: the PINGs of its floor
    double goal;         // the most the gateway's median may be ...
    bool goal_of_floor;  // ... times the floor's, else times libpq's
    // The most the database's CPU time serving the gateway may be, times its
    // time serving libpq's same statements.
    double db_goal;
    std::function<Timing(long)> gateway, libpq;
    // After a pair of calls: whether both sides gave the same output.
    std::function<bool()> same;
    // After the case: whether what both sides did is in the database.
    std::function<void()> check_done;
    std::vector<Timing> gateway_times = {}, libpq_times = {}, ping_times = {};
    double gateway_cpu = 0;   // the gateway process's, over the case's turns
    // The database server's CPU time serving each side, over the case's turns.
    double gateway_db_cpu = 0, libpq_db_cpu = 0;
    // Their ratio gateway / libpq in each block of calls.
    std::vector<double> db_ratios = {};
};

std::vector<double> elapsed_of(const std::vector<Timing>& times, size_t from, size_t to) {
    std::vector<double> v;
    for (size_t i = from; i < to; ++i) v.push_back(times[i].elapsed);
    return v;
}

std::vector<double> cpu_of(const std::vector<Timing>& times) {
    std::vector<double> v;
    for (const Timing& t : times) v.push_back(t.cpu);
    return v;
}

// The ratios of the gateway's median to the baseline's (libpq's, or the
// floor's: the PINGs' and libpq's) over kBlocks consecutive blocks of calls.
std::vector<double> block_ratios(const Case& c, bool of_floor) {
    const size_t calls = c.gateway_times.size(), blocks = std::min(kBlocks, calls);
    std::vector<double> ratios;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t from = calls * b / blocks, to = calls * (b + 1) / blocks;
        double baseline = median(elapsed_of(c.libpq_times, from, to));
        if (of_floor) baseline += median(elapsed_of(c.ping_times, from, to));
        ratios.push_back(median(elapsed_of(c.gateway_times, from, to)) / baseline);
    }
    return ratios;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for_each_option(argc, argv, [&options](const std::string& name, const std::string& text) {
        if (name == "--case") {
            if (text != "select" && text != "insert" && text != "pooled") die("--case takes select, insert or pooled");
            options.only = text;
            return;
        }
        const long value = positive_option(name, text);
        if (name == "--calls") options.calls = value;
        else if (name == "--warmup") options.warmup = value;
        else if (name == "--pace-us") options.pace_us = value;
        else die("unknown option " + name);
    });
    return options;
}

int run(const Options& options) {
    std::unique_ptr<Cluster> cluster;
    const std::string conninfo = bench_conninfo(cluster);
    PgConnPtr plain = pg_connect(conninfo);
    pg_exec(plain.get(), "drop table if exists bench_latency");
    pg_exec(plain.get(), "create table bench_latency (id numeric(10) primary key, name varchar(40), ts timestamp)");
    pg_exec(plain.get(), "insert into bench_latency select g, 'name ' || g, timestamp '2024-01-01 00:00:00' + "
                         "g * interval '1 second' + (g % 1000) * interval '1 microsecond' from generate_series(1, " +
                             std::to_string(kTableRows) + ") g");
    pg_exec(plain.get(), "drop table if exists bench_latency_ins");
    pg_exec(plain.get(), "create table bench_latency_ins (id numeric(10), name varchar(40))");
    pg_exec(plain.get(), "analyze bench_latency");

    zr_test::GatewayProcess gateway(zr_test::GatewayOptions{}.cfg("LOG_LVL=2\n"));
    WireClient client(gateway.port(), conninfo);
    // The server processes doing each side's database work.
    const pid_t gateway_backend = gateway_backend_pids(plain.get(), gateway.pid(), 1).front();
    const pid_t libpq_backend = PQbackendPID(plain.get());

    long inserted = 0;
    NameAndStamp gateway_row, libpq_row;   // what each side's query read last

    const char* const pooled_sql = "select id, name, ts from bench_latency where id = :1";
    checked(PQprepare(plain.get(), "pooled", "select id, name, ts from bench_latency where id = $1", 0, nullptr),
            PGRES_COMMAND_OK);
    std::vector<Case> cases;
    constexpr size_t kPooledCase = 2;
    // Opened with the pooled case's first call. A gateway that ends a
    // cursor once a FETCH has read its last row cannot EXECUTE it again:
    // there the case times the EXECUTE alone (its rows never fetched), as
    // the output says.
    int32_t pooled_cursor = -1;
    bool pooled_fetch = true;
    // The EXECUTE of the pooled cursor for `key`, built before it is timed
    // (as libpq's side builds its parameters outside its timer).
    struct PooledExecute {
        zr_test::BindValues values;
        zrmsg_test::Record request;
    };
    const auto pooled_execute = [&](long key, PooledExecute& out) {
        out.values = zr_test::BindValues{};
        out.values.in(zr_test::kNumber, zr_test::number_bytes(std::to_string(key)));
        uint8_t handle[8] = {};
        std::memcpy(handle, &pooled_cursor, sizeof pooled_cursor);
        zrmsg_set_execute(out.request.get(), handle, 0, 0, out.values.count(), out.values.data());
    };
    const auto execute_pooled = [&](long key) -> const zrmsg_t& {
        PooledExecute execute;
        pooled_execute(key, execute);
        return client.round_trip(*execute.request.get());
    };
    auto open_pooled = [&] {
        zr_test::BindValues values;
        values.in(zr_test::kNumber, zr_test::number_bytes("1"));
        zrmsg_test::Record request;
        zrmsg_set_prepare_execute(request.get(), pooled_sql, 0, 0, values.count(), values.data());
        pooled_cursor = cursor_of(client.round_trip(*request.get()));
        fetch_one_row(client, pooled_cursor);
        if (execute_pooled(1).type == ZRMSG_EXECUTE_RSET_REPLY) {
            fetch_one_row(client, pooled_cursor);
            return;
        }
        std::printf("(pooled: this gateway ends a cursor whose last row a FETCH read, so its EXECUTE fails; the "
                    "case times the EXECUTE alone)\n");
        pooled_fetch = false;
        cases[kPooledCase].name = "pooled cursor EXECUTE (no FETCH)";
        cases[kPooledCase].pings = 1;
        pooled_cursor = cursor_of(client.round_trip(*request.get()));
    };

    cases.push_back({"select (PREPARE_EXECUTE + FETCH + CLOSE_CSR)", 3, 1.3, true, 1.3,
                     [&](long key) {
                         const std::string sql = "select id, name, ts from bench_latency where id = " +
                                                 std::to_string(key);
                         zrmsg_test::Record request;
                         zrmsg_set_prepare_execute(request.get(), sql.c_str(), 0, 0, 0, nullptr);
                         return timed([&] {
                             const int32_t id = cursor_of(client.round_trip(*request.get()));
                             gateway_row = fetch_one_row(client, id);
                             close_cursor(client, id);
                         });
                     },
                     [&](long key) {
                         const std::string sql = "select id, name, ts from bench_latency where id = " +
                                                 std::to_string(key);
                         return timed([&] {
                             PgResultPtr rows = checked(
                                 PQexecParams(plain.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0),
                                 PGRES_TUPLES_OK);
                             libpq_row = one_libpq_row(rows.get());
                         });
                     },
                     [&] { return gateway_row == libpq_row; },
                     {}});
    cases.push_back({"insert with binds + COMMIT", 2, 2.0, false, 1.5,
                     [&](long) {
                         const std::string id = std::to_string(++inserted);
                         zr_test::BindValues values;
                         values.in(zr_test::kNumber, zr_test::number_bytes(id));
                         values.in(zr_test::kVarchar, zr_test::text_bytes("row " + id));
                         zrmsg_test::Record request, commit;
                         zrmsg_set_prepare_execute(request.get(), "insert into bench_latency_ins values (:1, :2)", 0,
                                                   0, values.count(), values.data());
                         zrmsg_set_commit(commit.get());
                         int32_t cursor = 0;
                         const Timing timing = timed([&] {
                             const zrmsg_t& reply = WireClient::expect(client.round_trip(*request.get()),
                                                                       ZRMSG_EXECUTE_COUNT_REPLY);
                             std::memcpy(&cursor, WireClient::as<zrmsg_execute_count_reply_t>(reply).ppid,
                                         sizeof cursor);
                             client.round_trip(*commit.get());
                         });
                         close_cursor(client, cursor);
                         return timing;
                     },
                     [&](long) {
                         const std::string id = std::to_string(++inserted), name = "row " + id;
                         const char* values[] = {id.c_str(), name.c_str()};
                         return timed([&] {
                             PGconn* conn = plain.get();
                             if (!PQenterPipelineMode(conn)) die("libpq: no pipeline mode");
                             PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
                             PQsendQueryParams(conn, "insert into bench_latency_ins values ($1, $2)", 2, nullptr,
                                               values, nullptr, nullptr, 0);
                             PQpipelineSync(conn);
                             checked(PQgetResult(conn), PGRES_COMMAND_OK);
                             if (PQgetResult(conn) != nullptr) die("libpq: BEGIN answered more");
                             checked(PQgetResult(conn), PGRES_COMMAND_OK);
                             if (PQgetResult(conn) != nullptr) die("libpq: INSERT answered more");
                             checked(PQgetResult(conn), PGRES_PIPELINE_SYNC);
                             PQexitPipelineMode(conn);
                             checked(PQexec(conn, "COMMIT"), PGRES_COMMAND_OK);
                         });
                     },
                     {},
                     [&] {
                         PgResultPtr count = checked(PQexec(plain.get(), "select count(*) from bench_latency_ins"),
                                                     PGRES_TUPLES_OK);
                         if (std::atol(PQgetvalue(count.get(), 0, 0)) != inserted)
                             die("bench_latency_ins does not hold a row for every insert of both sides");
                     }});
    cases.push_back({"pooled cursor EXECUTE + FETCH", 2, 1.3, true, 2.0,
                     [&](long key) {
                         if (pooled_cursor < 0) open_pooled();
                         PooledExecute execute;
                         pooled_execute(key, execute);
                         return timed([&] {
                             WireClient::expect(client.round_trip(*execute.request.get()), ZRMSG_EXECUTE_RSET_REPLY);
                             if (pooled_fetch) gateway_row = fetch_one_row(client, pooled_cursor);
                         });
                     },
                     [&](long key) {
                         const std::string id = std::to_string(key);
                         const char* values[] = {id.c_str()};
                         return timed([&] {
                             PgResultPtr rows = checked(
                                 PQexecPrepared(plain.get(), "pooled", 1, values, nullptr, nullptr, 0),
                                 PGRES_TUPLES_OK);
                             libpq_row = one_libpq_row(rows.get());
                         });
                     },
                     [&] { return !pooled_fetch || gateway_row == libpq_row; },
                     {}});

    zrmsg_test::Record ping;
    zrmsg_set_zr_ping(ping.get(), 0);
    const auto pings = [&](int count) {
        return timed([&] {
            for (int i = 0; i < count; ++i) client.round_trip(*ping.get());
        });
    };

    std::printf("latency_bench: %ld calls of each side per case after %ld to warm up, interleaved with the "
                "floor's PINGs\n",
                options.calls, options.warmup);
    const auto pace = std::chrono::microseconds(options.pace_us);
    Clock::time_point next_call = Clock::now();
    const auto paced = [&] {
        next_call = std::max(next_call + pace, Clock::now());
        std::this_thread::sleep_until(next_call);
    };
    long key = 0;
    for (Case& c : cases) {
        if (!options.only.empty() && std::strncmp(c.name, options.only.c_str(), options.only.size()) != 0) continue;
        double gateway_cpu0 = 0, gateway_db0 = 0, libpq_db0 = 0, block_gateway_db = 0, block_libpq_db = 0;
        const auto block_ends = [&] {
            const double gateway_db = process_run_seconds(gateway_backend), libpq_db = process_run_seconds(libpq_backend);
            c.db_ratios.push_back((gateway_db - block_gateway_db) / (libpq_db - block_libpq_db));
            block_gateway_db = gateway_db;
            block_libpq_db = libpq_db;
        };
        const long block_calls = std::max(1L, options.calls / static_cast<long>(kBlocks));
        for (long i = 0; i < options.warmup + options.calls; ++i) {
            if (i == options.warmup) {
                gateway_cpu0 = process_run_seconds(gateway.pid());
                gateway_db0 = block_gateway_db = process_run_seconds(gateway_backend);
                libpq_db0 = block_libpq_db = process_run_seconds(libpq_backend);
            } else if (i > options.warmup && (i - options.warmup) % block_calls == 0 && c.db_ratios.size() + 1 < kBlocks) {
                block_ends();
            }
            const long k = key++ % kTableRows + 1;
            Timing turn[3];
            for (int v = 0; v < 3; ++v) {
                const int variant = static_cast<int>((i + v) % 3);   // each variant in each place in turn
                paced();
                turn[variant] = variant == 0 ? c.gateway(k) : variant == 1 ? c.libpq(k) : pings(c.pings);
            }
            if (c.same && !c.same()) die(std::string(c.name) + ": the gateway and libpq read other values");
            if (i < options.warmup) continue;
            c.gateway_times.push_back(turn[0]);
            c.libpq_times.push_back(turn[1]);
            c.ping_times.push_back(turn[2]);
        }
        block_ends();   // the last block takes the calls left over
        c.gateway_cpu = process_run_seconds(gateway.pid()) - gateway_cpu0;
        c.gateway_db_cpu = process_run_seconds(gateway_backend) - gateway_db0;
        c.libpq_db_cpu = process_run_seconds(libpq_backend) - libpq_db0;
        if (c.check_done) c.check_done();
    }
    // The gateway's CPU time a PING, to take the floor's PINGs out of a
    // case's gateway CPU time.
    const double ping_cpu0 = process_run_seconds(gateway.pid());
    std::vector<double> ping_elapsed;
    for (long i = 0; i < options.calls; ++i) ping_elapsed.push_back(pings(1).elapsed);
    const double gateway_cpu_per_ping =
        (process_run_seconds(gateway.pid()) - ping_cpu0) / static_cast<double>(options.calls);

    std::printf("%-38s %9s %9s %9s %22s %22s %6s %9s %9s %10s %10s %10s %9s %9s %30s\n", "case (us; medians but p99)",
                "gateway", "libpq", "PINGs", "x libpq (range)", "x floor (range)", "goal", "gw p99", "pq p99",
                "gw client", "pq client", "gateway", "db gw", "db pq", "db x (range) goal");
    for (const Case& c : cases) {
        if (c.gateway_times.empty()) continue;
        const size_t calls = c.gateway_times.size();
        const std::vector<double> gw = elapsed_of(c.gateway_times, 0, calls),
                                  pq = elapsed_of(c.libpq_times, 0, calls),
                                  floor_pings = elapsed_of(c.ping_times, 0, calls);
        const std::vector<double> of_libpq = block_ratios(c, false), of_floor = block_ratios(c, true);
        const double ratio = median(c.goal_of_floor ? of_floor : of_libpq);
        char goal[32];
        std::snprintf(goal, sizeof goal, "%.1f%s %s", c.goal, c.goal_of_floor ? "f" : "p",
                      ratio <= c.goal ? "met" : "MISSED");
        const double gateway_cpu =
            c.gateway_cpu / static_cast<double>(calls) - c.pings * gateway_cpu_per_ping;
        const double gateway_db = c.gateway_db_cpu / static_cast<double>(calls),
                     libpq_db = c.libpq_db_cpu / static_cast<double>(calls);
        char db_ratio[64];
        std::snprintf(db_ratio, sizeof db_ratio, "%s %.1f %s", median_range(c.db_ratios).c_str(), c.db_goal,
                      median(c.db_ratios) <= c.db_goal ? "met" : "MISSED");
        std::printf("%-38s %9.1f %9.1f %9.1f %22s %22s %13s %9.1f %9.1f %10.1f %10.1f %10.1f %9.1f %9.1f %30s\n",
                    c.name, median(gw) * 1e6, median(pq) * 1e6, median(floor_pings) * 1e6,
                    median_range(of_libpq).c_str(), median_range(of_floor).c_str(), goal, percentile(gw, 0.99) * 1e6,
                    percentile(pq, 0.99) * 1e6, median(cpu_of(c.gateway_times)) * 1e6,
                    median(cpu_of(c.libpq_times)) * 1e6, gateway_cpu * 1e6, gateway_db * 1e6, libpq_db * 1e6,
                    db_ratio);
    }
    std::printf("(goal: 1.3f is 1.3x the floor, the case's PINGs plus libpq's call; 2.0p is 2x libpq. gw client, "
                "pq client: the client's CPU time a call; gateway: the gateway process's CPU time a call, its "
                "PINGs' taken out; db gw, db pq: the database server's CPU time a call for each side; db x: their ratio in "
                "each block of calls, median and range, against the case's goal; every call starts on its own tick of "
                "%ld us)\n",
                options.pace_us);
    std::printf("gateway PING (no database): median %.1fus, p99 %.1fus, gateway CPU %.1fus\n",
                median(ping_elapsed) * 1e6, percentile(ping_elapsed, 0.99) * 1e6, gateway_cpu_per_ping * 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    return run_or_die([&] { return run(options); });
}
