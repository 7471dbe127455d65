/*
 * The latency of short requests through the gateway against plain libpq
 * doing the same statements on the same server, in one run.
 *
 * Three cases, each timed per call on the client's clock (elapsed time: a
 * round trip waits, it does not compute):
 *   - select: a 1-row query. The gateway: PREPARE_EXECUTE, FETCH and
 *     CLOSE_CSR of "select id, name from bench_latency where id = <k>";
 *     libpq: the same text through PQexecParams (parse, bind, execute and
 *     the row in one round trip). Goal: median at most 2x libpq's.
 *   - insert: a 1-row INSERT with two binds (NUMBER, VARCHAR2) followed by
 *     COMMIT. The gateway: PREPARE_EXECUTE with the binds, then COMMIT (the
 *     CLOSE_CSR after them is not timed); libpq: BEGIN and the INSERT with
 *     its parameters in one pipeline, then COMMIT: the same two round trips
 *     an application of libpq makes at best. Goal: at most 2x.
 *   - pooled: EXECUTE of a cursor prepared once, a 1-row query with one
 *     NUMBER bind, its rows not fetched (a FETCH of its last rows would end
 *     the gateway's cursor); libpq: PQexecPrepared of a statement prepared
 *     once. Goal: at most 1.5x.
 * The variants take turns call by call (which goes first alternates), after
 * a warm-up, so both meet the same machine; each pair of calls reads the
 * same key. Their outputs are checked: the row the gateway fetched for a
 * key holds libpq's row's name, and after the insert case the table holds a
 * row for every insert of either side (the gateway's read by libpq, so its
 * COMMIT took). Printed per case: median and p99 of each side in
 * microseconds; the median and range of the ratios gateway / libpq of the
 * medians of kBlocks consecutive blocks of calls, the goal checked on that
 * median; and the ratio of the p99s. Last, the median of a PING through the
 * gateway (no database work): what each of a case's requests costs before
 * the database is reached.
 *
 * The cluster as bench_db.h finds it; the gateway runs with its default
 * configuration but the log level (2). Options: --calls N (default 2000),
 * --warmup N (default 200), --case select|insert|pooled (that case only).
 */
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "bench_passes.h"
#include "dblink/dblink_client.h"
#include "gateway_process/gateway_process.h"
#include "gw_oracle/oracle_binds.h"
#include "zrmsg_test_util.h"

namespace {

using namespace zr_bench;
using Clock = std::chrono::steady_clock;

struct Options {
    long calls = 2000;
    long warmup = 200;
    std::string only;   // the one case to run: select, insert or pooled ("" all)
};

constexpr long kTableRows = 1000;
// Blocks of consecutive calls whose medians give a case's ratios.
constexpr size_t kBlocks = 10;

double percentile(std::vector<double> v, double fraction) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(fraction * static_cast<double>(v.size() - 1))];
}

// The id of a cursor from an EXECUTE RSET reply.
int32_t cursor_of(const zr_test::Reply& reply) {
    int32_t id;
    std::memcpy(&id, reply.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).ppid, sizeof id);
    return id;
}

void expect_one_row(const zr_test::Reply& reply) {
    reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY);
    if (reply.rows().rows.size() != 1) die("a FETCH did not answer one row");
}

void close_cursor(zr_test::DblinkClient& client, int32_t id) {
    zrmsg_test::Record close;
    zrmsg_set_close_csr(close.get(), id);
    client.round_trip(*close.get());
}

// The second column (the name) of the one row a FETCH of cursor `id` answers.
std::string fetch_one_name(zr_test::DblinkClient& client, int32_t id) {
    zrmsg_test::Record fetch;
    zrmsg_set_fetch(fetch.get(), id, 0);
    const zr_test::Reply reply = client.round_trip(*fetch.get());
    expect_one_row(reply);
    return std::string(reply.rows().rows.front().at(1).text());
}

PgResultPtr checked(PGresult* result, ExecStatusType expected) {
    PgResultPtr owned(result, PQclear);
    if (PQresultStatus(result) != expected) die(PQresultErrorMessage(result));
    return owned;
}

// One case: a call of each side for a key, timed, and what it measured.
struct Case {
    const char* name;
    double goal;
    std::function<double(long)> gateway, libpq;   // each answers its call's seconds
    // After a pair of calls: whether both sides gave the same output.
    std::function<bool()> same;
    // After the case: whether what both sides did is in the database.
    std::function<void()> check_done;
    std::vector<double> gateway_times, libpq_times;
};

// The ratios gateway / libpq of the medians of kBlocks consecutive blocks of
// calls (fewer blocks when there are fewer calls).
std::vector<double> block_ratios(const Case& c) {
    const size_t calls = c.gateway_times.size(), blocks = std::min(kBlocks, calls);
    std::vector<double> ratios;
    for (size_t b = 0; b < blocks; ++b) {
        const auto from = static_cast<std::ptrdiff_t>(calls * b / blocks),
                   to = static_cast<std::ptrdiff_t>(calls * (b + 1) / blocks);
        const auto block = [from, to](const std::vector<double>& times) {
            return std::vector<double>(times.begin() + from, times.begin() + to);
        };
        ratios.push_back(median(block(c.gateway_times)) / median(block(c.libpq_times)));
    }
    return ratios;
}

template <class Call>
double timed(Call&& call) {
    const auto t0 = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - t0).count();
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
        else die("unknown option " + name);
    });
    return options;
}

int run(const Options& options) {
    std::unique_ptr<Cluster> cluster;
    const std::string conninfo = bench_conninfo(cluster);
    PgConnPtr plain = pg_connect(conninfo);
    pg_exec(plain.get(), "drop table if exists bench_latency");
    pg_exec(plain.get(), "create table bench_latency (id numeric(10) primary key, name varchar(40))");
    pg_exec(plain.get(), "insert into bench_latency select g, 'name ' || g from generate_series(1, " +
                             std::to_string(kTableRows) + ") g");
    pg_exec(plain.get(), "drop table if exists bench_latency_ins");
    pg_exec(plain.get(), "create table bench_latency_ins (id numeric(10), name varchar(40))");
    pg_exec(plain.get(), "analyze bench_latency");

    zr_test::GatewayProcess gateway(zr_test::GatewayOptions{}.cfg("LOG_LVL=2\n"));
    std::unique_ptr<zr_test::DblinkClient> client = logged_on_client(gateway, conninfo, 60);

    long inserted = 0;
    std::string gateway_name, libpq_name;   // the name each side's select read last

    const std::string pooled_sql = "select id, name from bench_latency where id = :1";
    checked(PQprepare(plain.get(), "pooled", "select id, name from bench_latency where id = $1", 0, nullptr),
            PGRES_COMMAND_OK);
    // Opened with the pooled case's first call: its cursor, never read to
    // its end, holds a transaction open, which the other cases must not meet.
    int32_t pooled_cursor = -1;
    auto open_pooled = [&] {
        zr_test::BindValues values;
        values.in(zr_test::kNumber, zr_test::number_bytes("1"));
        zrmsg_test::Record request;
        zrmsg_set_prepare_execute(request.get(), pooled_sql.c_str(), 0, 0, values.count(), values.data());
        pooled_cursor = cursor_of(client->round_trip(*request.get()));
    };

    std::vector<Case> cases;
    cases.push_back({"select (PREPARE_EXECUTE + FETCH + CLOSE_CSR)", 2.0,
                     [&](long key) {
                         const std::string sql = "select id, name from bench_latency where id = " + std::to_string(key);
                         return timed([&] {
                             zrmsg_test::Record request;
                             zrmsg_set_prepare_execute(request.get(), sql.c_str(), 0, 0, 0, nullptr);
                             const int32_t id = cursor_of(client->round_trip(*request.get()));
                             gateway_name = fetch_one_name(*client, id);
                             close_cursor(*client, id);
                         });
                     },
                     [&](long key) {
                         const std::string sql = "select id, name from bench_latency where id = " + std::to_string(key);
                         return timed([&] {
                             PgResultPtr rows = checked(
                                 PQexecParams(plain.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0),
                                 PGRES_TUPLES_OK);
                             if (PQntuples(rows.get()) != 1) die("libpq's query did not answer one row");
                             libpq_name = PQgetvalue(rows.get(), 0, 1);
                         });
                     },
                     [&] { return gateway_name == libpq_name; },
                     {},
                     {},
                     {}});
    cases.push_back({"insert with binds + COMMIT", 2.0,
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
                         const double seconds = timed([&] {
                             const zr_test::Reply reply = client->round_trip(*request.get());
                             std::memcpy(&cursor,
                                         reply.as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY).ppid,
                                         sizeof cursor);
                             client->round_trip(*commit.get());
                         });
                         close_cursor(*client, cursor);
                         return seconds;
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
                     },
                     {},
                     {}});
    // The gateway's side answers no rows (fetching them would end its
    // cursor): only its reply's type is checked.
    cases.push_back({"pooled cursor EXECUTE", 1.5,
                     [&](long key) {
                         if (pooled_cursor < 0) open_pooled();
                         zr_test::BindValues values;
                         values.in(zr_test::kNumber, zr_test::number_bytes(std::to_string(key)));
                         uint8_t handle[8] = {};
                         std::memcpy(handle, &pooled_cursor, sizeof pooled_cursor);
                         zrmsg_test::Record request;
                         zrmsg_set_execute(request.get(), handle, 0, 0, values.count(), values.data());
                         return timed([&] {
                             client->round_trip(*request.get()).as<zrmsg_execute_rset_reply_t>(
                                 ZRMSG_EXECUTE_RSET_REPLY);
                         });
                     },
                     [&](long key) {
                         const std::string id = std::to_string(key);
                         const char* values[] = {id.c_str()};
                         return timed([&] {
                             PgResultPtr rows = checked(
                                 PQexecPrepared(plain.get(), "pooled", 1, values, nullptr, nullptr, 0),
                                 PGRES_TUPLES_OK);
                             if (PQntuples(rows.get()) != 1) die("libpq's pooled query did not answer one row");
                         });
                     },
                     {},
                     {},
                     {},
                     {}});

    std::printf("latency_bench: %ld calls of each side per case after %ld to warm up, interleaved\n", options.calls,
                options.warmup);
    long key = 0;
    for (Case& c : cases) {
        if (!options.only.empty() && std::strncmp(c.name, options.only.c_str(), options.only.size()) != 0) continue;
        for (long i = 0; i < options.warmup + options.calls; ++i) {
            const long k = key++ % kTableRows + 1;
            double gateway_seconds, libpq_seconds;
            if (i % 2 == 0) {
                gateway_seconds = c.gateway(k);
                libpq_seconds = c.libpq(k);
            } else {
                libpq_seconds = c.libpq(k);
                gateway_seconds = c.gateway(k);
            }
            if (c.same && !c.same()) die(std::string(c.name) + ": the gateway and libpq read other values");
            if (i < options.warmup) continue;
            c.gateway_times.push_back(gateway_seconds);
            c.libpq_times.push_back(libpq_seconds);
        }
        if (c.check_done) c.check_done();
    }
    std::printf("%-46s %12s %12s %12s %12s %22s %8s %6s\n", "case", "gw median", "gw p99", "pq median", "pq p99",
                "median x (range)", "p99 x", "goal");
    for (const Case& c : cases) {
        if (c.gateway_times.empty()) continue;
        const double gm = median(c.gateway_times) * 1e6, gp = percentile(c.gateway_times, 0.99) * 1e6,
                     pm = median(c.libpq_times) * 1e6, pp = percentile(c.libpq_times, 0.99) * 1e6;
        const std::vector<double> ratios = block_ratios(c);
        std::printf("%-46s %10.1fus %10.1fus %10.1fus %10.1fus %22s %8.2f %5.1fx %s\n", c.name, gm, gp, pm, pp,
                    median_range(ratios).c_str(), gp / pp, c.goal, median(ratios) <= c.goal ? "met" : "MISSED");
    }
    std::vector<double> pings;
    zrmsg_test::Record ping;
    zrmsg_set_zr_ping(ping.get(), 0);
    for (long i = 0; i < options.calls; ++i) pings.push_back(timed([&] { client->round_trip(*ping.get()); }));
    std::printf("gateway PING (no database): median %.1fus, p99 %.1fus\n", median(pings) * 1e6,
                percentile(pings, 0.99) * 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    return run_or_die([&] { return run(options); });
}
