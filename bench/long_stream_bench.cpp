/*
 * A deferred LONG through the gateway against the same value inserted
 * directly with libpq, in one run: the time of each and the memory the
 * gateway takes for it.
 *
 * The value (512 MiB by default) is ASCII text. The gateway variant runs
 * over one logged-on session of vandrel (of the same build, a child
 * process, driven by the dblink test client): PREPARE_EXECUTE of
 * "insert into bench_long_stream (id, l) values (:1, :2)" with the LONG
 * deferred, its PUT_DATA messages (pieces of --piece bytes, 1 MiB by
 * default) and the empty one, then COMMIT. The baseline does the same work
 * with libpq: the INSERT with the value as its one text parameter, then
 * COMMIT. The table (LONG stored with lz4, the server's share of the time
 * smaller) is emptied before each run, and after it the stored value is
 * compared with the value sent, outside the timing.
 *
 * In each pass the two variants run back to back, in an order that swaps
 * from pass to pass. Printed: the median elapsed time of each, the median
 * and range of the per-pass ratios gateway / libpq, and the median and range
 * of the rise of the gateway's peak resident memory over a run (VmHWM, its
 * peak reset before each run) in MiB.
 *
 * The cluster as bench_db.h finds it. Options: --mib N (default 512),
 * --piece N (bytes, default 1048576), --passes N (default 3), --cfg LINE (a
 * zrgw.cfg line for the gateway, e.g. MAX_SESSION_MEMORY=2G; may be given
 * more than once).
 */
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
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
    long mib = 512;
    long piece = 1 << 20;
    int passes = 3;
    std::string cfg;
};

constexpr const char* kTable = "bench_long_stream";
constexpr char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+";
constexpr size_t kPatternBytes = sizeof kPattern - 1;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The same insert with libpq (autocommit); the elapsed seconds.
double run_libpq(PGconn* conn, const std::string& value) {
    const std::string sql = std::string("insert into ") + kTable + " (id, l) values (1, $1)";
    const auto t0 = Clock::now();
    const char* params[1] = {value.c_str()};
    PgResultPtr result(PQexecParams(conn, sql.c_str(), 1, nullptr, params, nullptr, nullptr, 0), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        die(std::string("libpq's insert failed: ") + PQresultErrorMessage(result.get()));
    return seconds_since(t0);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for_each_option(argc, argv, [&options](const std::string& name, const std::string& text) {
        if (name == "--cfg") {
            options.cfg += text + "\n";
            return;
        }
        const long value = positive_option(name, text);
        if (name == "--mib") options.mib = value;
        else if (name == "--piece") options.piece = value;
        else if (name == "--passes") options.passes = static_cast<int>(value);
        else die("unknown option " + name);
    });
    return options;
}

int run(const Options& options) {
    std::unique_ptr<Cluster> cluster;
    const std::string conninfo = bench_conninfo(cluster);
    PgConnPtr plain = pg_connect(conninfo);
    make_table(plain.get(), kTable, "id int, l oracompat.long compression lz4");

    const size_t units = (static_cast<size_t>(options.mib) << 20) / kPatternBytes;
    std::string value;
    value.reserve(units * kPatternBytes);
    for (size_t i = 0; i < units; ++i) value.append(kPattern, kPatternBytes);
    const std::string stored_check = std::string("select count(*) from ") + kTable + " where l = repeat('" + kPattern +
                                     "', " + std::to_string(units) + ")";

    zr_test::GatewayProcess gateway(zr_test::GatewayOptions{}.cfg("LOG_LVL=2\n" + options.cfg));
    std::unique_ptr<zr_test::DblinkClient> client = logged_on_client(gateway, conninfo, 900);

    std::printf("long_stream_bench: a deferred LONG of %zu bytes in pieces of %ld bytes through the gateway against "
                "libpq, %d passes\n",
                value.size(), options.piece, options.passes);
    constexpr int kVariants = 2;   // libpq (the baseline), the gateway
    const char* names[kVariants] = {"libpq", "gateway"};
    std::vector<double> seconds[kVariants], ratios, rises_mib;
    const auto run_variant = [&](int v) {
        pg_exec(plain.get(), std::string("TRUNCATE ") + kTable);
        double elapsed = 0;
        if (v == 0) {
            elapsed = run_libpq(plain.get(), value);
        } else {
            const long before = gateway.resident_kib();
            if (!gateway.reset_peak_resident()) die("the kernel does not reset the peak resident memory");
            elapsed = insert_deferred(*client, std::string("insert into ") + kTable + " (id, l) values (:1, :2)",
                                      zr_test::kLong, value, static_cast<size_t>(options.piece));
            rises_mib.push_back(static_cast<double>(gateway.peak_resident_kib() - before) / 1024);
        }
        PgResultPtr rows(PQexec(plain.get(), stored_check.c_str()), PQclear);
        if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK || std::string(PQgetvalue(rows.get(), 0, 0)) != "1")
            die(std::string(names[v]) + ": the stored value differs from the value sent");
        return elapsed;
    };
    for (int v = 0; v < kVariants; ++v) run_variant(v);   // warm both paths
    rises_mib.clear();
    for (int pass = 0; pass < options.passes; ++pass) {
        double elapsed[kVariants];
        for (int k = 0; k < kVariants; ++k) {
            const int v = (pass + k) % kVariants;
            elapsed[v] = run_variant(v);
            seconds[v].push_back(elapsed[v]);
        }
        ratios.push_back(elapsed[1] / elapsed[0]);
    }
    for (int v = 0; v < kVariants; ++v) std::printf("%-8s median %.3f s\n", names[v], median(seconds[v]));
    std::printf("gateway / libpq, by elapsed time: %s\n", median_range(ratios).c_str());
    std::printf("gateway's peak resident memory over a run, rise in MiB: %s\n", median_range(rises_mib).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    return run_or_die([&] { return run(options); });
}
