/*
 * A query's rows through the gateway against plain libpq and the OCI layer
 * alone, in one run.
 *
 * 1,000,000 rows of (NUMBER(10), VARCHAR2(40), TIMESTAMP), from a table made
 * once at the start, are read without ORDER BY by four variants, each on
 * --sessions sessions connected and logged on before any timing, every
 * session of a variant reading the whole table at once on a thread of its
 * own:
 *   - the gateway: vandrel of the same build as a child process, driven over
 *     its wire protocol by the dblink test client: PREPARE_EXECUTE of the
 *     query, then FETCH requests until the end flag, every value of each row
 *     block decoded (the NUMBER bytes to an integer, the text, the 12-byte
 *     TIMESTAMP to its fields). The next FETCH is sent before a block is
 *     decoded (a client learns the end flag first), so the gateway reads on
 *     while the client decodes, as libpq's server and the layer's read-ahead
 *     do for the other two;
 *   - plain libpq through a server cursor, the baseline: DECLARE, then
 *     FETCH of --fetch-rows rows at a time (the next sent before a result
 *     is decoded) in a transaction, every value decoded to the same
 *     integer, text and fields (binary results by default, as the layer
 *     reads; --libpq text for text results): the work the gateway's OCI
 *     layer has the server do;
 *   - plain libpq, the whole result of one query built in memory, decoded
 *     alike: a second baseline, named as such, which pays for the pages of
 *     a million-row result (page faults, 0.6-2.1 us of client CPU a row)
 *     that no reader through a cursor pays;
 *   - the OCI layer: an array fetch of --fetch-rows rows into SQLT_VNU,
 *     SQLT_STR and the timestamp as SQLT_STR in the gateway's session format,
 *     every value decoded the same way.
 * Each variant folds every decoded value into a hash; the hashes must
 * agree in every pass. In each pass the four run back to back in an order
 * that rotates from pass to pass. Printed: the median rows per second of
 * each (all its sessions together); the CPU time per row of the client, of
 * the gateway process and of the database server's backends serving the
 * variant, over all passes; and the median and range of the per-pass ratios
 * gateway / libpq cursor (goals: 0.9 or more by CPU time, 0.85 or more by
 * elapsed time at 8 and 32 sessions), OCI layer / libpq cursor and gateway
 * / libpq whole result, by elapsed time and by
 * the CPU time of all the processes a variant runs on. The gateway's rows cross three processes
 * and a round trip per block, so on a busy machine its elapsed time counts
 * the waits for a CPU that each hand-over meets; the CPU ratio does not.
 *
 * The cluster as bench_db.h finds it. The gateway runs with its default
 * configuration but the log level (2) and a pool of a thread per session
 * and a few more; --fetch-size sets its FETCH_SIZE.
 * Options: --rows N (default 1000000, read by each session), --passes N
 * (default 7), --sessions N (default 1), --fetch-rows N (default 1000),
 * --fetch-size N, --libpq binary|text.
 */
#include <libpq-fe.h>
#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_db.h"
#include "bench_gateway.h"
#include "bench_passes.h"
#include "bench_values.h"
#include "datatype/timestamp.h"
#include "dblink/dblink_client.h"
#include "gateway_process/gateway_process.h"
#include "oci/oci.h"
#include "zrmsg_test_util.h"

namespace {

using namespace zr_bench;
using Clock = std::chrono::steady_clock;

struct Options {
    long rows = 1000000;
    int passes = 7;
    int sessions = 1;
    ub4 fetch_rows = 1000;
    long fetch_size = 0;   // 0: the gateway's default
    bool libpq_binary = true;
};

constexpr const char* kQuery = "select id, name, ts from bench_gw_fetch";

// What one variant read: its rows and the hash of every decoded value. The
// rows' hashes are summed, so the order they come in does not count:
// concurrent scans of one table start where the others are (the server's
// synchronized scans).
struct Digest {
    long rows = 0;
    unsigned long long hash = 0;

    void add(int64_t id, const char* text, size_t length, const Stamp& stamp) {
        unsigned long long row = mix_value(0, &id, sizeof id);
        row = mix_value(row, text, length);
        hash += mix_value(row, &stamp, sizeof stamp);
        ++rows;
    }
};

// Digit bytes of a base-100 NUMBER form: the byte of digit 0 when the value
// is positive and when it is negative (digit = zero - byte then), and the
// byte that ends a negative value's digits.
struct Base100Form {
    int positive_zero, negative_zero, negative_end;
};
// Zorvan's number_t (datatype/number.h) and Oracle's NUMBER (SQLT_VNU).
constexpr Base100Form kZorvanNumber{0x80, 0x80, 0xF0};
constexpr Base100Form kOracleNumber{1, 101, 102};

// The integer of a NUMBER of `form`: `bytes` is the exponent byte and the
// digits, `length` their count (the length byte's value). Both forms share
// the exponent byte: e + 193 when positive, 62 - e when negative.
int64_t integer_of_number(const uint8_t* bytes, size_t length, const Base100Form& form) {
    if (length == 0) die("unexpected NULL NUMBER");
    if (length == 1 && bytes[0] == 0x80) return 0;
    const bool positive = bytes[0] >= 0x80;
    int exponent = positive ? bytes[0] - 193 : 62 - bytes[0];
    size_t digits = length - 1;
    if (!positive && digits > 0 && bytes[length - 1] == form.negative_end) --digits;
    int64_t value = 0;
    for (size_t i = 1; i <= digits; ++i, --exponent)
        value = value * 100 + (positive ? bytes[i] - form.positive_zero : form.negative_zero - bytes[i]);
    if (exponent < -1) die("a NUMBER with a fraction where an integer was expected");
    for (; exponent >= 0; --exponent) value *= 100;
    return positive ? value : -value;
}

int64_t integer_of_text(const char* text, size_t length) {
    const bool negative = length > 0 && text[0] == '-';
    int64_t value = 0;
    for (size_t i = negative ? 1 : 0; i < length; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

uint32_t be16_(const char* p) {
    return uint32_t{static_cast<uint8_t>(p[0])} << 8 | static_cast<uint8_t>(p[1]);
}

// The integer of a binary numeric: ndigits, weight, sign, dscale (16 bits
// each, big-endian), then ndigits base-10000 digits.
int64_t integer_of_pg_numeric(const char* bytes) {
    const uint32_t count = be16_(bytes);
    int weight = static_cast<int16_t>(be16_(bytes + 2));
    int64_t value = 0;
    for (uint32_t i = 0; i < count; ++i, --weight) value = value * 10000 + be16_(bytes + 8 + 2 * i);
    for (; weight >= 0; --weight) value *= 10000;
    return be16_(bytes + 4) == 0x4000 ? -value : value;
}

// The fields of a binary timestamp: microseconds since 2000-01-01 00:00:00
// as a big-endian 64-bit integer; the civil date from the day count.
Stamp stamp_of_pg_timestamp(const char* bytes) {
    uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = raw << 8 | static_cast<uint8_t>(bytes[i]);
    const int64_t micros = static_cast<int64_t>(raw);
    constexpr int64_t kDay = 86400000000;
    int64_t days = micros / kDay, in_day = micros % kDay;
    if (in_day < 0) in_day += kDay, --days;
    // Days from 0000-03-01, then eras of 400 years (146097 days).
    const int64_t z = days + 730425;   // 2000-01-01 is day 730425 from 0000-03-01
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const int64_t seconds = in_day / 1000000;
    return {static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day),
            static_cast<int32_t>(seconds / 3600), static_cast<int32_t>(seconds / 60 % 60),
            static_cast<int32_t>(seconds % 60), static_cast<int32_t>(in_day % 1000000 * 1000)};
}

// The gateway: the query prepared and executed, then fetched block by block
// until the end flag, every value decoded.
Digest run_gateway(zr_test::DblinkClient& client) {
    zrmsg_test::Record request;
    zrmsg_set_prepare_execute(request.get(), kQuery, 0, 0, 0, nullptr);
    const zr_test::Reply executed = client.round_trip(*request.get());
    const auto& result_set = executed.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
    const int32_t types[] = {zr_test::kZorvanTypeNumber, 3, 7};   // NUMBER, VARCHAR, TIMESTAMP
    if (result_set.f5.count != 3) die("the query is not described with three columns");
    for (int c = 0; c < 3; ++c)
        if (result_set.f5.elems[c].f1 != types[c]) die("column " + std::to_string(c + 1) + " has an unexpected type");
    int32_t cursor;
    std::memcpy(&cursor, result_set.ppid, sizeof cursor);

    zrmsg_test::Record fetch;
    zrmsg_set_fetch(fetch.get(), cursor, 0);
    client.send(*fetch.get());
    Digest digest;
    for (bool end = false; !end;) {
        const zr_test::Reply reply = client.receive();
        end = reply.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 != 0;
        if (!end) client.send(*fetch.get());
        for (const zr_test::Row& row : reply.rows().rows) {
            const zr_test::ColumnValue& number = row[0];
            const zr_test::ColumnValue& stamp = row[2];
            if (number.bytes.empty()) die("unexpected NULL NUMBER");
            if (stamp.bytes.size() != ZR_TIMESTAMP_SIZE) die("a TIMESTAMP value is not 12 bytes");
            digest.add(integer_of_number(number.bytes.data() + 1, number.bytes.size() - 1, kZorvanNumber),
                       reinterpret_cast<const char*>(row[1].bytes.data()), row[1].bytes.size(),
                       stamp_of_zorvan(stamp.bytes.data()));
        }
    }
    return digest;
}

// Every row of a libpq result decoded into the digest.
void digest_rows(const PGresult* result, bool binary, Digest& digest) {
    const int count = PQntuples(result);
    for (int r = 0; r < count; ++r) {
        const char* id = PQgetvalue(result, r, 0);
        const char* stamp = PQgetvalue(result, r, 2);
        if (binary)
            digest.add(integer_of_pg_numeric(id), PQgetvalue(result, r, 1),
                       static_cast<size_t>(PQgetlength(result, r, 1)), stamp_of_pg_timestamp(stamp));
        else
            digest.add(integer_of_text(id, static_cast<size_t>(PQgetlength(result, r, 0))), PQgetvalue(result, r, 1),
                       static_cast<size_t>(PQgetlength(result, r, 1)),
                       stamp_of_text(stamp, static_cast<size_t>(PQgetlength(result, r, 2))));
    }
}

// Plain libpq, the whole result of one query built in memory, every value
// decoded: a second baseline, which pays for the result's pages.
Digest run_libpq_whole(PGconn* conn, bool binary) {
    PgResultPtr rows(PQexecParams(conn, kQuery, 0, nullptr, nullptr, nullptr, nullptr, binary ? 1 : 0), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) die(PQresultErrorMessage(rows.get()));
    Digest digest;
    digest_rows(rows.get(), binary, digest);
    return digest;
}

PgResultPtr expect_result(PGconn* conn, ExecStatusType status) {
    PgResultPtr result(PQgetResult(conn), PQclear);
    if (PQresultStatus(result.get()) != status) die(PQresultErrorMessage(result.get()));
    if (PQgetResult(conn) != nullptr) die("libpq: a command answered more than one result");
    return result;
}

// Plain libpq through a server cursor, as the OCI layer under the gateway
// reads: DECLARE (BINARY unless text results) in a transaction, then FETCH
// of fetch_rows rows until one answers fewer. Each FETCH after the first is
// sent before the rows of the one before are decoded, so the server reads
// on while the client decodes, as the gateway's client does.
Digest run_libpq_cursor(PGconn* conn, bool binary, ub4 fetch_rows) {
    pg_exec(conn, "BEGIN");
    pg_exec(conn, std::string("DECLARE bench_rows ") + (binary ? "BINARY " : "") + "NO SCROLL CURSOR FOR " + kQuery);
    const std::string fetch = "FETCH " + std::to_string(fetch_rows) + " FROM bench_rows";
    Digest digest;
    if (!PQsendQuery(conn, fetch.c_str())) die(PQerrorMessage(conn));
    for (bool more = true; more;) {
        PgResultPtr rows = expect_result(conn, PGRES_TUPLES_OK);
        more = PQntuples(rows.get()) == static_cast<int>(fetch_rows);
        if (more && !PQsendQuery(conn, fetch.c_str())) die(PQerrorMessage(conn));
        digest_rows(rows.get(), binary, digest);
    }
    pg_exec(conn, "CLOSE bench_rows");
    pg_exec(conn, "COMMIT");
    return digest;
}

// The OCI layer: an array fetch into the gateway's define types, every value
// decoded from the define buffers.
Digest run_layer(LayerSession& s, ub4 fetch_rows) {
    Digest digest;
    fetch_layer_rows(s, kQuery, fetch_rows,
                     [&digest](const unsigned char* number, ub2, const char* name, ub2 name_length, const char* stamp,
                               ub2 stamp_length) {
                         digest.add(integer_of_number(number + 1, number[0], kOracleNumber), name, name_length,
                                    stamp_of_text(stamp, stamp_length));
                     });
    return digest;
}

// The database server's process serving the layer's session.
pid_t layer_backend_pid(LayerSession& s) {
    OCIStmt* stmt = s.run("select pg_backend_pid()");
    sb4 pid = 0;
    OCIDefine* define = nullptr;
    s.check(OCIDefineByPos(stmt, &define, s.err, 1, &pid, sizeof pid, SQLT_INT, nullptr, nullptr, nullptr,
                           OCI_DEFAULT),
            "OCIDefineByPos");
    s.check(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), "OCIStmtFetch2");
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return pid;
}

// Runs read(s) for every session s at once, each on a thread of its own
// (the one session on the caller's), and gives back their digests.
template <class Read>
std::vector<Digest> run_sessions(int sessions, Read read) {
    std::vector<Digest> digests(static_cast<size_t>(sessions));
    if (sessions == 1) {
        digests[0] = read(0);
        return digests;
    }
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(static_cast<size_t>(sessions));
    for (int s = 0; s < sessions; ++s)
        threads.emplace_back([&, s] {
            try {
                digests[s] = read(s);
            } catch (...) {
                failures[s] = std::current_exception();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return digests;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for_each_option(argc, argv, [&options](const std::string& name, const std::string& text) {
        if (name == "--libpq") {
            if (text != "binary" && text != "text") die("--libpq takes binary or text");
            options.libpq_binary = text == "binary";
            return;
        }
        const long value = positive_option(name, text);
        if (name == "--rows") options.rows = value;
        else if (name == "--passes") options.passes = static_cast<int>(value);
        else if (name == "--sessions") options.sessions = static_cast<int>(value);
        else if (name == "--fetch-rows") options.fetch_rows = static_cast<ub4>(value);
        else if (name == "--fetch-size") options.fetch_size = value;
        else die("unknown option " + name);
    });
    return options;
}

// One variant's measures, per pass and summed over the passes.
struct Measures {
    const char* name;
    std::vector<double> rate;   // rows per second, one a pass
    std::vector<double> cpu;    // CPU seconds of client, gateway and server, one a pass
    double client_cpu = 0, gateway_cpu = 0, server_cpu = 0;
};

int run(const Options& options) {
    std::unique_ptr<Cluster> cluster;
    const std::string conninfo = bench_conninfo(cluster);
    PgConnPtr plain = pg_connect(conninfo);
    make_fetch_table(plain.get(), "bench_gw_fetch", options.rows);

    // The gateway, its client logged on (the child inherits PGHOST and PGPORT).
    std::string cfg = "LOG_LVL=2\n";
    if (options.fetch_size > 0) cfg += "FETCH_SIZE=" + std::to_string(options.fetch_size) + "\n";
    const int sessions = options.sessions;
    // A worker thread for each session, and the special-connection thread.
    zr_test::GatewayProcess gateway(zr_test::GatewayOptions{}.pool(sessions + 2, sessions + 8).cfg(cfg));
    std::vector<std::unique_ptr<zr_test::DblinkClient>> clients;
    std::vector<PgConnPtr> plains;
    std::vector<std::unique_ptr<LayerSession>> layers;
    for (int s = 0; s < sessions; ++s) {
        clients.push_back(logged_on_client(gateway, conninfo, 60));
        plains.push_back(pg_connect(conninfo));
        layers.push_back(std::make_unique<LayerSession>(conninfo));
        OCIHandleFree(layers.back()->run("alter session set nls_timestamp_format = 'SYYYY/MM/DD HH24:MI:SSXFF'"),
                      OCI_HTYPE_STMT);
    }

    // The gateway, libpq through a cursor, the OCI layer, libpq's whole result.
    constexpr int kVariants = 4;
    std::vector<pid_t> servers[kVariants] = {gateway_backend_pids(plain.get(), gateway.pid(), sessions), {}, {}, {}};
    for (int s = 0; s < sessions; ++s) {
        servers[1].push_back(PQbackendPID(plains[s].get()));
        servers[2].push_back(layer_backend_pid(*layers[s]));
    }
    servers[3] = servers[1];   // the whole-result baseline runs on the same connections
    // The servers' CPU time comes from /proc: a server on another machine has
    // none here, and then no CPU figure that counts it is printed.
    bool server_cpu_known = true;
    for (const std::vector<pid_t>& pids : servers)
        for (pid_t server : pids) server_cpu_known = server_cpu_known && process_cpu_seconds(server) >= 0;
    auto server_cpu = [&](int variant) {
        double sum = 0;
        if (server_cpu_known)
            for (pid_t server : servers[variant]) sum += process_cpu_seconds(server);
        return sum;
    };
    auto run_variant = [&](int variant) {
        return run_sessions(sessions, [&](int s) {
            switch (variant) {
                case 0: return run_gateway(*clients[s]);
                case 1: return run_libpq_cursor(plains[s].get(), options.libpq_binary, options.fetch_rows);
                case 2: return run_layer(*layers[s], options.fetch_rows);
                default: return run_libpq_whole(plains[s].get(), options.libpq_binary);
            }
        });
    };
    std::printf("gateway_fetch_bench: %ld rows of (NUMBER(10), VARCHAR2(40), TIMESTAMP) read by each of %d "
                "sessions, no ORDER BY, %d passes, libpq %s results, %u rows per OCI and cursor fetch\n",
                options.rows, sessions, options.passes, options.libpq_binary ? "binary" : "text", options.fetch_rows);
    for (int v = 0; v < kVariants; ++v) run_variant(v);   // warm the server's cache and the code

    Measures measures[kVariants] = {{"gateway (vandrel)", {}, {}},
                                    {"libpq cursor", {}, {}},
                                    {"OCI layer alone", {}, {}},
                                    {"libpq whole result", {}, {}}};
    std::vector<double> gateway_to_libpq, layer_to_libpq, gateway_to_libpq_cpu, layer_to_libpq_cpu, gateway_to_whole,
        gateway_to_whole_cpu;
    for (int pass = 0; pass < options.passes; ++pass) {
        std::vector<Digest> digests[kVariants];
        double seconds[kVariants];
        for (int k = 0; k < kVariants; ++k) {
            const int v = (pass + k) % kVariants;   // each variant in each place in turn
            // The client's CPU: every thread of this process, which runs
            // only the variant's sessions while it is timed.
            const double client0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID),
                         gateway0 = process_cpu_seconds(gateway.pid()), server0 = server_cpu(v);
            const auto t0 = Clock::now();
            digests[v] = run_variant(v);
            seconds[v] = std::chrono::duration<double>(Clock::now() - t0).count();
            const double client = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - client0, server = server_cpu(v) - server0,
                         gateway_part = v == 0 ? process_cpu_seconds(gateway.pid()) - gateway0 : 0;
            measures[v].client_cpu += client;
            measures[v].gateway_cpu += gateway_part;
            measures[v].server_cpu += server;
            measures[v].cpu.push_back(client + gateway_part + server);
        }
        for (int v = 0; v < kVariants; ++v) {
            for (const Digest& digest : digests[v]) {
                if (digest.rows != options.rows) die(std::string(measures[v].name) + " read another row count");
                if (digest.hash != digests[1][0].hash) die(std::string(measures[v].name) + " decoded other values");
            }
            measures[v].rate.push_back(static_cast<double>(options.rows) * sessions / seconds[v]);
        }
        gateway_to_libpq.push_back(seconds[1] / seconds[0]);
        layer_to_libpq.push_back(seconds[1] / seconds[2]);
        gateway_to_libpq_cpu.push_back(measures[1].cpu.back() / measures[0].cpu.back());
        layer_to_libpq_cpu.push_back(measures[1].cpu.back() / measures[2].cpu.back());
        gateway_to_whole.push_back(seconds[3] / seconds[0]);
        gateway_to_whole_cpu.push_back(measures[3].cpu.back() / measures[0].cpu.back());
    }

    const double total_rows = static_cast<double>(options.rows) * sessions * options.passes;
    std::printf("%-18s %12s %16s %17s %16s\n", "variant", "rows/s", "client ns/row", "gateway ns/row",
                "server ns/row");
    const auto ns_per_row = [&](double seconds) { return std::to_string(std::lround(seconds * 1e9 / total_rows)); };
    for (int v = 0; v < kVariants; ++v)
        std::printf("%-18s %12.0f %16s %17s %16s\n", measures[v].name, median(measures[v].rate),
                    ns_per_row(measures[v].client_cpu).c_str(),
                    v == 0 ? ns_per_row(measures[v].gateway_cpu).c_str() : "-",
                    server_cpu_known ? ns_per_row(measures[v].server_cpu).c_str() : "n/a");
    const auto by_cpu = [&](const std::vector<double>& ratios) {
        return server_cpu_known ? median_range(ratios) : std::string("n/a (the server's CPU time is not readable here)");
    };
    std::printf("gateway / libpq cursor (goals >= 0.85, >= 0.90), by elapsed time: %s, by CPU time: %s\n",
                median_range(gateway_to_libpq).c_str(), by_cpu(gateway_to_libpq_cpu).c_str());
    std::printf("OCI layer / libpq cursor,                          by elapsed time: %s, by CPU time: %s\n",
                median_range(layer_to_libpq).c_str(), by_cpu(layer_to_libpq_cpu).c_str());
    std::printf("gateway / libpq whole result (second baseline),    by elapsed time: %s, by CPU time: %s\n",
                median_range(gateway_to_whole).c_str(), by_cpu(gateway_to_whole_cpu).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    return run_or_die([&] { return run(options); });
}
