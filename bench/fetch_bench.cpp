/*
 * Fetch throughput through the OCI layer against plain libpq, in one run.
 *
 * 1,000,000 rows of (NUMBER(10), VARCHAR2(40), TIMESTAMP) are read by three
 * variants, each on a session connected and logged on before any timing:
 *   - the layer, the way the gateway reads them: array fetch of FETCH_ROWS
 *     rows into SQLT_VNU, SQLT_STR and SQLT_STR in the session's timestamp
 *     format ('SYYYY/MM/DD HH24:MI:SSXFF');
 *   - a hand-written libpq loop producing the same bytes: one PQexec, the
 *     NUMBER text encoded into Oracle's bytes, the timestamp text rewritten
 *     into the session's format;
 *   - a libpq loop that only touches one byte of each value (the floor).
 * The layer and the same-bytes loop hash every value they produce, and the
 * hashes must agree. The query runs without ORDER BY (the layer's cost
 * shows) and with it (the server's sort dominates). In each pass the three
 * variants run back to back, in an order that rotates from pass to pass;
 * the median and range of the per-pass ratios (layer rate / baseline rate)
 * are reported. Goals without ORDER BY: 0.9 of the same-bytes loop, 0.8 of
 * the touch-only one.
 *
 * Then a BLOB of --blob-mb MiB (default 64) is read through a LOB locator
 * with OCILobRead2 in 1 MiB pieces, against one libpq SELECT of the same
 * value, each on its session of the rows' variants: only the reads are
 * timed (execute, fetch, reads and freeing what they took), never a connect
 * or a logon. The layer's cursor of a LOB locator reads its rows as text
 * (bytea in hex, decoded by the layer), so the like-for-like baseline reads
 * the same text and decodes it with PQunescapeBytea; a second baseline asks
 * for the binary result (PQexecParams, resultFormat 1), the floor of a
 * client that takes the raw bytes. The three run in an order that rotates
 * from pass to pass; all hash every byte and must agree. Reported in MB/s,
 * with the median and range of the per-pass ratios. Goal: 0.5 or more of
 * the text baseline.
 *
 * The cluster: ZRGW_BENCH_PG, a libpq connection string of host, port,
 * dbname, user and password (the database needs the compatibility schema of
 * src/oci/compat_schema.sql), or else a private cluster started with
 * tests/support/pg_cluster/pg_cluster and stopped at the end.
 * Options: --rows N (default 1000000), --passes N (default 5),
 * --fetch-rows N (default 1000), --blob-mb N (default 64).
 */
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_db.h"
#include "bench_passes.h"
#include "oci/oci.h"

namespace {

using namespace zr_bench;
using Clock = std::chrono::steady_clock;

struct Options {
    long rows = 1000000;
    int passes = 5;
    ub4 fetch_rows = 1000;
    long blob_mb = 64;
};

// The same rows unsorted (the layer's cost shows) and sorted by the server.
constexpr const char* kQueryPlain = "select id, name, ts from bench_fetch";
constexpr const char* kQuerySorted = "select id, name, ts from bench_fetch order by id";

// What one variant read: its rows and the hash (or checksum) of its output.
struct Run {
    long rows = 0;
    unsigned long long hash = 0;
};

// The layer: a query executed and array-fetched into the gateway's define
// types, every value hashed as it lies in the define buffers.
Run run_layer(LayerSession& s, const char* query, const Options& options) {
    Run result;
    fetch_layer_rows(s, query, options.fetch_rows,
                     [&result](const unsigned char* number, ub2 number_length, const char* name, ub2 name_length,
                               const char* stamp, ub2 stamp_length) {
                         result.hash = mix_value(result.hash, number, number_length);
                         result.hash = mix_value(result.hash, name, name_length);
                         result.hash = mix_value(result.hash, stamp, stamp_length);
                         ++result.rows;
                     });
    return result;
}

// Integer text ("123", "-45") as SQLT_VNU: a length byte, then Oracle's
// NUMBER bytes (exponent byte, base-100 digits; see src/oci/oci_number.h).
size_t vnu_of_integer_(const char* text, size_t length, unsigned char* out) {
    const bool negative = length > 0 && text[0] == '-';
    size_t i = negative ? 1 : 0;
    while (i < length && text[i] == '0') ++i;
    const char* digits = text + i;
    const size_t count = length - i;
    if (count == 0) {
        out[0] = 1;
        out[1] = 0x80;
        return 2;
    }
    // Pairs from the left; an odd count puts one digit in the first pair.
    int pairs[20];
    size_t npairs = 0, at = 0;
    if (count % 2 == 1) pairs[npairs++] = digits[at++] - '0';
    for (; at < count; at += 2) pairs[npairs++] = (digits[at] - '0') * 10 + (digits[at + 1] - '0');
    const int exponent = static_cast<int>(npairs) - 1;
    while (pairs[npairs - 1] == 0) --npairs;
    size_t n = 1;
    out[n++] = static_cast<unsigned char>(negative ? 62 - exponent : exponent + 193);
    for (size_t p = 0; p < npairs; ++p) out[n++] = static_cast<unsigned char>(negative ? 101 - pairs[p] : pairs[p] + 1);
    if (negative && npairs < 20) out[n++] = 102;
    out[0] = static_cast<unsigned char>(n - 1);
    return n;
}

// The server's "YYYY-MM-DD HH:MI:SS[.ffffff]" (a year after 1) in the
// session's format 'SYYYY/MM/DD HH24:MI:SSXFF' of a TIMESTAMP(6): the
// year's blank, six fraction digits always.
size_t stamp_in_session_format_(const char* text, size_t length, char* out) {
    if (length < 19) die("unexpected timestamp text from the server");
    out[0] = ' ';
    char* stamp = out + 1;
    std::memcpy(stamp, text, 19);
    stamp[4] = stamp[7] = '/';
    stamp[19] = '.';
    size_t given = length > 20 ? length - 20 : 0;
    std::memcpy(stamp + 20, text + 20, given);
    std::memset(stamp + 20 + given, '0', 6 - given);
    return 27;
}

// Plain libpq producing the layer's bytes: the whole result of one PQexec,
// each value converted as the gateway's defines ask and hashed.
Run run_libpq_same(PGconn* conn, const char* query) {
    PgResultPtr rows(PQexec(conn, query), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) die(PQresultErrorMessage(rows.get()));
    const PGresult* result = rows.get();
    Run run;
    const int count = PQntuples(result);
    for (int r = 0; r < count; ++r) {
        unsigned char number[22];
        char stamp[32];
        size_t n = vnu_of_integer_(PQgetvalue(result, r, 0), static_cast<size_t>(PQgetlength(result, r, 0)), number);
        run.hash = mix_value(run.hash, number, n);
        run.hash = mix_value(run.hash, PQgetvalue(result, r, 1), static_cast<size_t>(PQgetlength(result, r, 1)));
        n = stamp_in_session_format_(PQgetvalue(result, r, 2), static_cast<size_t>(PQgetlength(result, r, 2)), stamp);
        run.hash = mix_value(run.hash, stamp, n);
    }
    run.rows = count;
    return run;
}

// Plain libpq, the floor: the whole result of one PQexec, one byte and the
// length of every value touched.
Run run_libpq_touch(PGconn* conn, const char* query) {
    PgResultPtr rows(PQexec(conn, query), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) die(PQresultErrorMessage(rows.get()));
    Run run;
    const int count = PQntuples(rows.get());
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < 3; ++c) run.hash += static_cast<unsigned>(PQgetlength(rows.get(), r, c)) +
                                                static_cast<unsigned char>(PQgetvalue(rows.get(), r, c)[0]);
    run.rows = count;
    return run;
}

constexpr const char* kBlobQuery = "select b from bench_blob";
constexpr oraub8 kBlobPiece = oraub8{1} << 20;

// FNV-1a over bytes, continued from `hash`.
unsigned long long fnv1a(const unsigned char* bytes, size_t count, unsigned long long hash) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
constexpr unsigned long long kFnvBasis = 14695981039346656037ull;

struct BlobRun {
    size_t bytes = 0;
    unsigned long long hash = kFnvBasis;
};

// The layer: the BLOB's locator fetched, then read in 1 MiB pieces; the
// locator and the statement freed.
BlobRun run_layer_blob(LayerSession& s) {
    OCIStmt* stmt = s.run(kBlobQuery);
    OCILobLocator* locator = nullptr;
    OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB, 0, nullptr);
    OCIDefine* define = nullptr;
    s.check(OCIDefineByPos(stmt, &define, s.err, 1, &locator, sizeof locator, SQLT_BLOB, nullptr, nullptr, nullptr,
                           OCI_DEFAULT),
            "OCIDefineByPos");
    s.check(OCIStmtFetch2(stmt, s.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), "OCIStmtFetch2");
    oraub8 length = 0;
    s.check(OCILobGetLength2(s.svc, s.err, locator, &length), "OCILobGetLength2");
    std::vector<unsigned char> piece(kBlobPiece);
    BlobRun result;
    for (oraub8 offset = 1; offset <= length;) {
        oraub8 amount = kBlobPiece, chars = 0;
        s.check(OCILobRead2(s.svc, s.err, locator, &amount, &chars, offset, piece.data(), kBlobPiece, OCI_ONE_PIECE,
                            nullptr, nullptr, 0, SQLCS_IMPLICIT),
                "OCILobRead2");
        if (amount == 0) die("OCILobRead2 read nothing");
        result.hash = fnv1a(piece.data(), amount, result.hash);
        result.bytes += amount;
        offset += amount;
    }
    OCIDescriptorFree(locator, OCI_DTYPE_LOB);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return result;
}

// Plain libpq: one SELECT of the value in binary, its bytes hashed as they arrive.
BlobRun run_libpq_blob_binary(PGconn* conn) {
    PgResultPtr rows(PQexecParams(conn, kBlobQuery, 0, nullptr, nullptr, nullptr, nullptr, 1), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK || PQntuples(rows.get()) != 1)
        die(PQresultErrorMessage(rows.get()));
    BlobRun result;
    result.bytes = static_cast<size_t>(PQgetlength(rows.get(), 0, 0));
    result.hash = fnv1a(reinterpret_cast<const unsigned char*>(PQgetvalue(rows.get(), 0, 0)), result.bytes, result.hash);
    return result;
}

// Plain libpq: one SELECT of the value as text, decoded as a libpq client
// decodes bytea.
BlobRun run_libpq_blob_text(PGconn* conn) {
    PgResultPtr rows(PQexec(conn, kBlobQuery), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK || PQntuples(rows.get()) != 1)
        die(PQresultErrorMessage(rows.get()));
    size_t length = 0;
    std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(rows.get(), 0, 0)), &length), PQfreemem);
    if (!bytes) die("PQunescapeBytea");
    BlobRun result;
    result.hash = fnv1a(bytes.get(), length, result.hash);
    result.bytes = length;
    return result;
}

void print_ratios(const char* what, const std::vector<double>& ratios) {
    std::printf("%s: median %.2f, range %.2f .. %.2f\n", what, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
}

Options parse_options(int argc, char** argv) {
    Options options;
    for_each_option(argc, argv, [&options](const std::string& name, const std::string& text) {
        const long value = positive_option(name, text);
        if (name == "--rows") options.rows = value;
        else if (name == "--passes") options.passes = static_cast<int>(value);
        else if (name == "--fetch-rows") options.fetch_rows = static_cast<ub4>(value);
        else if (name == "--blob-mb") options.blob_mb = value;
        else die("unknown option " + name);
    });
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    std::unique_ptr<Cluster> cluster;
    const std::string conninfo = bench_conninfo(cluster);

    {
        PgConnPtr conn = pg_connect(conninfo);
        make_fetch_table(conn.get(), "bench_fetch", options.rows);
        // Bytes that do not compress (the server would otherwise keep them small).
        pg_exec(conn.get(), "DROP TABLE IF EXISTS bench_blob");
        pg_exec(conn.get(), "CREATE TABLE bench_blob (b oracompat.blob)");
        pg_exec(conn.get(), "ALTER TABLE bench_blob ALTER COLUMN b SET STORAGE EXTERNAL");
        pg_exec(conn.get(), "INSERT INTO bench_blob SELECT string_agg(decode(md5(g::text), 'hex'), ''::bytea) "
                            "FROM generate_series(1, " + std::to_string(options.blob_mb * 65536) + ") g");
    }

    std::printf("fetch_bench: %ld rows of (NUMBER(10), VARCHAR2(40), TIMESTAMP), %u rows per OCI fetch, %d passes\n",
                options.rows, options.fetch_rows, options.passes);
    LayerSession layer(conninfo);
    OCIHandleFree(layer.run("alter session set nls_timestamp_format = 'SYYYY/MM/DD HH24:MI:SSXFF'"), OCI_HTYPE_STMT);
    PgConnPtr plain = pg_connect(conninfo);

    constexpr int kVariants = 3;   // the layer, the same-bytes loop, the touch-only loop
    const char* const queries[] = {kQueryPlain, kQuerySorted};
    auto run_variant = [&](int variant, const char* query) {
        switch (variant) {
            case 0: return run_layer(layer, query, options);
            case 1: return run_libpq_same(plain.get(), query);
            default: return run_libpq_touch(plain.get(), query);
        }
    };
    // Per query: rates, client CPU seconds and ratios to each baseline, by pass.
    struct Measures {
        std::vector<double> rate[kVariants], cpu[kVariants], to_same, to_touch;
    } measures[2];
    for (int q = 0; q < 2; ++q)   // warm the server's cache and the code
        for (int v = 0; v < kVariants; ++v) run_variant(v, queries[q]);
    for (int pass = 0; pass < options.passes; ++pass) {
        for (int q = 0; q < 2; ++q) {
            Run runs[kVariants];
            double seconds[kVariants];
            for (int k = 0; k < kVariants; ++k) {
                const int v = (pass + k) % kVariants;   // each variant in each place in turn
                double c0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
                auto t0 = Clock::now();
                runs[v] = run_variant(v, queries[q]);
                seconds[v] = std::chrono::duration<double>(Clock::now() - t0).count();
                measures[q].cpu[v].push_back(cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
            }
            for (const Run& run : runs)
                if (run.rows != options.rows) die("row counts differ from the table");
            if (runs[0].hash != runs[1].hash) die("the layer's bytes differ from the libpq loop's");
            for (int v = 0; v < kVariants; ++v) measures[q].rate[v].push_back(options.rows / seconds[v]);
            measures[q].to_same.push_back(seconds[1] / seconds[0]);
            measures[q].to_touch.push_back(seconds[2] / seconds[0]);
        }
    }
    const char* const names[kVariants] = {"OCI layer array fetch", "libpq, same bytes", "libpq, touch only"};
    for (int q = 0; q < 2; ++q) {
        Measures& m = measures[q];
        std::printf("%s:\n", q == 0 ? "without ORDER BY" : "with ORDER BY");
        for (int v = 0; v < kVariants; ++v)
            std::printf("  %-22s %9.0f rows/s, client CPU %4.0f ns/row\n", names[v], median(m.rate[v]),
                        median(m.cpu[v]) * 1e9 / options.rows);
        print_ratios(q == 0 ? "  layer / same-bytes libpq (goal >= 0.90)" : "  layer / same-bytes libpq", m.to_same);
        print_ratios(q == 0 ? "  layer / touch-only libpq (goal >= 0.80)" : "  layer / touch-only libpq", m.to_touch);
    }

    std::printf("fetch_bench: a BLOB of %ld MiB, OCILobRead2 in 1 MiB pieces against one libpq SELECT, %d passes\n",
                options.blob_mb, options.passes);
    constexpr int kBlobVariants = 3;   // the layer, libpq text (as the layer reads), libpq binary
    auto run_blob = [&](int variant) {
        switch (variant) {
            case 0: return run_layer_blob(layer);
            case 1: return run_libpq_blob_text(plain.get());
            default: return run_libpq_blob_binary(plain.get());
        }
    };
    for (int v = 0; v < kBlobVariants; ++v) run_blob(v);   // warm
    std::vector<double> blob_rate[kBlobVariants], to_text, to_binary;
    for (int pass = 0; pass < options.passes; ++pass) {
        BlobRun runs[kBlobVariants];
        double rate[kBlobVariants];
        for (int k = 0; k < kBlobVariants; ++k) {
            const int v = (pass + k) % kBlobVariants;   // each variant in each place in turn
            const auto t0 = Clock::now();
            runs[v] = run_blob(v);
            rate[v] = runs[v].bytes / 1e6 / std::chrono::duration<double>(Clock::now() - t0).count();
            blob_rate[v].push_back(rate[v]);
        }
        for (const BlobRun& run : runs)
            if (run.bytes != static_cast<size_t>(options.blob_mb) << 20 || run.hash != runs[0].hash)
                die("the BLOB read through the layer differs from libpq's");
        to_text.push_back(rate[0] / rate[1]);
        to_binary.push_back(rate[0] / rate[2]);
        std::printf("  pass %d: OCI layer %.0f MB/s, libpq text %.0f MB/s, libpq binary %.0f MB/s, ratios %.2f %.2f\n",
                    pass + 1, rate[0], rate[1], rate[2], to_text.back(), to_binary.back());
    }
    std::printf("OCI layer OCILobRead2:        %.0f MB/s\n", median(blob_rate[0]));
    std::printf("plain libpq SELECT, text:     %.0f MB/s\n", median(blob_rate[1]));
    std::printf("plain libpq SELECT, binary:   %.0f MB/s\n", median(blob_rate[2]));
    print_ratios("BLOB ratio (layer / libpq text, goal >= 0.50)", to_text);
    print_ratios("BLOB ratio (layer / libpq binary)", to_binary);
    return 0;
}
