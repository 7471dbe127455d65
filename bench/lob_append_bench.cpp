/*
 * A deferred CLOB value through the gateway, sent in one piece against the
 * same value in small pieces, in one run.
 *
 * The value (64 MiB by default) is text in the gateway's default session
 * set (MSWIN949): pseudo-random letters and digits with a Hangul syllable
 * now and then, so the pieces cut inside characters. Each variant runs the
 * same request over one logged-on session of vandrel (of the same build, a
 * child process, driven by the dblink test client): PREPARE_EXECUTE of
 * "insert into bench_lob_append (id, c) values (:1, :2)" with the CLOB
 * deferred, its PUT_DATA messages (one piece of the whole value, the
 * baseline, or pieces of --piece bytes, 4 KiB by default) and the empty one,
 * then COMMIT. The table is emptied (TRUNCATE, a new file) before each run,
 * and its column is stored uncompressed (STORAGE EXTERNAL), so its size
 * after the COMMIT is what the run wrote.
 *
 * After each run the stored value is read back with libpq and hashed; the
 * hash must equal the hash of the value sent (as UTF-8, the server's set).
 * In each pass the two variants run back to back, in an order that swaps
 * from pass to pass. Printed: the median elapsed time of each variant, the
 * median and range of the per-pass ratios pieces / one piece (goal 2.0 or
 * less), and the table's size after COMMIT over the value's stored size
 * (goal 1.2 or less).
 *
 * The cluster as bench_db.h finds it. Options: --mib N (default 64),
 * --piece N (bytes, default 4096), --passes N (default 5).
 */
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "bench_passes.h"
#include "dblink/dblink_client.h"
#include "gateway_process/gateway_process.h"
#include "gw_oracle/oracle_binds.h"
#include "iconv_converter.h"
#include "zrmsg_test_util.h"

namespace {

using namespace zr_bench;
using Clock = std::chrono::steady_clock;

struct Options {
    long mib = 64;
    long piece = 4096;
    int passes = 5;
};

constexpr const char* kTable = "bench_lob_append";

// The value in UTF-8 and in the session's set.
struct Value {
    std::vector<uint8_t> utf8, session;
};

// About `bytes` bytes of UTF-8 text: letters and digits from a fixed
// pseudo-random sequence, every 16th character a Hangul syllable.
Value make_value(size_t bytes) {
    static const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    Value value;
    value.utf8.reserve(bytes + 4);
    uint64_t state = 0x2545F4914F6CDD1Dull;
    for (size_t n = 0; value.utf8.size() < bytes; ++n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        if (n % 16 == 15) {
            const char32_t syllable = 0xAC00 + static_cast<char32_t>(state % 2350);   // within KS X 1001's first rows
            value.utf8.push_back(static_cast<uint8_t>(0xE0 | (syllable >> 12)));
            value.utf8.push_back(static_cast<uint8_t>(0x80 | ((syllable >> 6) & 0x3F)));
            value.utf8.push_back(static_cast<uint8_t>(0x80 | (syllable & 0x3F)));
        } else {
            value.utf8.push_back(static_cast<uint8_t>(kAlnum[state % (sizeof kAlnum - 1)]));
        }
    }
    zr_test::Iconv to_session("CP949", "UTF-8");
    if (!to_session.ok() || !to_session.convert(value.utf8, &value.session)) die("iconv cannot make the CP949 text");
    return value;
}

// The hash of the stored value and the table's size over its length.
struct Stored {
    unsigned long long hash = 0;
    double size_ratio = 0;
};

Stored read_back(PGconn* conn) {
    const std::string sql = std::string("select c, pg_total_relation_size('") + kTable + "')::float8 / octet_length(c) from " + kTable;
    PgResultPtr rows(PQexec(conn, sql.c_str()), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK || PQntuples(rows.get()) != 1)
        die(std::string("reading the value back: ") + PQresultErrorMessage(rows.get()));
    Stored stored;
    stored.hash = mix_value(0, PQgetvalue(rows.get(), 0, 0), static_cast<size_t>(PQgetlength(rows.get(), 0, 0)));
    stored.size_ratio = std::strtod(PQgetvalue(rows.get(), 0, 1), nullptr);
    return stored;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for_each_option(argc, argv, [&options](const std::string& name, const std::string& text) {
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
    make_table(plain.get(), kTable, "id int, c oracompat.clob");
    pg_exec(plain.get(), std::string("ALTER TABLE ") + kTable + " ALTER COLUMN c SET STORAGE EXTERNAL");

    const Value value = make_value(static_cast<size_t>(options.mib) << 20);
    const unsigned long long sent = mix_value(0, value.utf8.data(), value.utf8.size());

    zr_test::GatewayProcess gateway(zr_test::GatewayOptions{}.cfg("LOG_LVL=2\n"));
    std::unique_ptr<zr_test::DblinkClient> client = logged_on_client(gateway, conninfo, 600);

    std::printf("lob_append_bench: a deferred CLOB of %zu bytes (%zu stored), one piece against pieces of %ld bytes, "
                "%d passes\n",
                value.session.size(), value.utf8.size(), options.piece, options.passes);
    constexpr int kVariants = 2;   // one piece (the baseline), small pieces
    const size_t pieces[kVariants] = {0, static_cast<size_t>(options.piece)};
    const char* names[kVariants] = {"one piece", "small pieces"};
    const auto run_variant = [&](int v, Stored& stored) {
        pg_exec(plain.get(), std::string("TRUNCATE ") + kTable);
        const double seconds =
            insert_deferred(*client, std::string("insert into ") + kTable + " (id, c) values (:1, :2)", zr_test::kClob,
                            std::string_view(reinterpret_cast<const char*>(value.session.data()), value.session.size()),
                            pieces[v]);
        stored = read_back(plain.get());
        if (stored.hash != sent) die(std::string(names[v]) + ": the stored value differs from the value sent");
        return seconds;
    };
    Stored warm;
    for (int v = 0; v < kVariants; ++v) run_variant(v, warm);

    std::vector<double> seconds[kVariants], sizes[kVariants], ratios;
    for (int pass = 0; pass < options.passes; ++pass) {
        double elapsed[kVariants];
        for (int k = 0; k < kVariants; ++k) {
            const int v = (pass + k) % kVariants;
            Stored stored;
            elapsed[v] = run_variant(v, stored);
            seconds[v].push_back(elapsed[v]);
            sizes[v].push_back(stored.size_ratio);
        }
        ratios.push_back(elapsed[1] / elapsed[0]);
    }
    for (int v = 0; v < kVariants; ++v)
        std::printf("%-13s median %.3f s, table size / value size (goal <= 1.2) %s\n", names[v], median(seconds[v]),
                    median_range(sizes[v]).c_str());
    std::printf("small pieces / one piece (goal <= 2.0), by elapsed time: %s\n", median_range(ratios).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    return run_or_die([&] { return run(options); });
}
