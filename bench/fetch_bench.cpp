/*
 * Fetch throughput through the OCI layer against plain libpq, in one run.
 *
 * 1,000,000 rows of (NUMBER(10), VARCHAR2(40), TIMESTAMP) are read twice per
 * pass: through the layer the way the gateway reads them (array fetch of
 * FETCH_ROWS rows into SQLT_VNU, SQLT_STR and SQLT_STR in the session's
 * timestamp format), and through libpq with one PQexec of the same query,
 * every value touched. Each pass measures both back to back; the ratio
 * reported (layer rate / libpq rate) is the median of the passes' ratios.
 * Goal: 0.8 or more.
 *
 * Then a BLOB of --blob-mb MiB (default 64) is read through a LOB locator
 * with OCILobRead2 in 1 MiB pieces, against one libpq SELECT of the same
 * value (text format, decoded with PQunescapeBytea, as a libpq client reads
 * a bytea); both hash every byte and must agree. Reported in MB/s, with the
 * median and range of the per-pass ratios. Goal: 0.5 or more.
 *
 * The cluster: ZRGW_BENCH_PG, a libpq connection string of host, port,
 * dbname, user and password (the database needs the compatibility schema of
 * src/oci/compat_schema.sql), or else a private cluster started with
 * tests/support/pg_cluster/pg_cluster and stopped at the end.
 * Options: --rows N (default 1000000), --passes N (default 3),
 * --fetch-rows N (default 1000), --blob-mb N (default 64).
 */
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "oci/oci.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    long rows = 1000000;
    int passes = 3;
    ub4 fetch_rows = 1000;
    long blob_mb = 64;
};

[[noreturn]] void die_(const std::string& what) {
    std::fprintf(stderr, "fetch_bench: %s\n", what.c_str());
    std::exit(1);
}

// A private cluster started with the test fixture's script, stopped on exit.
class Cluster {
public:
    Cluster() {
        std::filesystem::path script =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/support/pg_cluster/pg_cluster";
        std::string command = "bash '" + script.string() + "' start --watch-pid " + std::to_string(getpid());
        std::unique_ptr<FILE, decltype(&pclose)> out(popen(command.c_str(), "r"), pclose);
        if (!out) die_("cannot run " + script.string());
        char line[1024];
        while (std::fgets(line, sizeof line, out.get())) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            size_t eq = text.find('=');
            if (eq != std::string::npos) values_[text.substr(0, eq)] = text.substr(eq + 1);
        }
        if (values_["ZR_PG_PORT"].empty()) die_("the cluster did not start");
        script_ = script.string();
    }
    ~Cluster() {
        std::string command = "bash '" + script_ + "' stop --dir '" + values_["ZR_PG_DIR"] + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "fetch_bench: stopping the cluster failed\n");
    }
    std::string conninfo() {
        return "host=" + values_["ZR_PG_HOST"] + " port=" + values_["ZR_PG_PORT"] + " dbname=" +
               values_["ZR_PG_DATABASE"] + " user=" + values_["ZR_PG_USER"] + " password=" + values_["ZR_PG_PASSWORD"];
    }

private:
    std::map<std::string, std::string> values_;
    std::string script_;
};

using PgConnPtr = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using PgResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

void pg_exec(PGconn* conn, const std::string& sql) {
    PgResultPtr result(PQexec(conn, sql.c_str()), PQclear);
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) die_(sql + ": " + PQresultErrorMessage(result.get()));
}

constexpr const char* kQuery = "select id, name, ts from bench_fetch order by id";

// The value of `keyword` in a "keyword=value ..." connection string.
std::string conninfo_value(const std::string& conninfo, const std::string& keyword) {
    for (size_t pos = 0; pos < conninfo.size();) {
        size_t end = conninfo.find(' ', pos);
        if (end == std::string::npos) end = conninfo.size();
        if (conninfo.compare(pos, keyword.size() + 1, keyword + "=") == 0)
            return conninfo.substr(pos + keyword.size() + 1, end - pos - keyword.size() - 1);
        pos = end + 1;
    }
    return {};
}

double median(std::vector<double> values);

// The layer: one session, array fetch into the gateway's define types.
struct LayerRun {
    long rows = 0;
    unsigned long long checksum = 0;
};

// One logged-on OCI session of the layer.
struct LayerSession {
    explicit LayerSession(const std::string& conninfo) {
        // The layer takes a database name on the server PGHOST and PGPORT name
        // (set from the same connection string in main), user and password apart.
        std::string connect = conninfo_value(conninfo, "dbname"), user = conninfo_value(conninfo, "user"),
                    password = conninfo_value(conninfo, "password");
        if (OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 873, 873) != OCI_SUCCESS)
            die_("OCIEnvNlsCreate");
        OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&server), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&session), OCI_HTYPE_SESSION, 0, nullptr);
        check(OCIServerAttach(server, err, reinterpret_cast<const OraText*>(connect.c_str()),
                              static_cast<sb4>(connect.size()), OCI_DEFAULT),
              "OCIServerAttach");
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(session, OCI_HTYPE_SESSION, user.data(), static_cast<ub4>(user.size()), OCI_ATTR_USERNAME, err);
        OCIAttrSet(session, OCI_HTYPE_SESSION, password.data(), static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD,
                   err);
        check(OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT), "OCISessionBegin");
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, err);
    }
    ~LayerSession() {
        OCISessionEnd(svc, err, session, OCI_DEFAULT);
        OCIServerDetach(server, err, OCI_DEFAULT);
        OCIHandleFree(env, OCI_HTYPE_ENV);
    }
    LayerSession(const LayerSession&) = delete;
    LayerSession& operator=(const LayerSession&) = delete;

    void check(sword status, const char* what) const {
        if (status == OCI_SUCCESS || status == OCI_NO_DATA) return;
        OraText text[512] = {};
        sb4 code = 0;
        OCIErrorGet(err, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        die_(std::string(what) + ": " + reinterpret_cast<char*>(text));
    }
    // A statement executed (a query described, no rows fetched yet).
    OCIStmt* run(const char* sql) {
        OCIStmt* stmt = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
        check(OCIStmtPrepare(stmt, err, reinterpret_cast<const OraText*>(sql), static_cast<ub4>(std::strlen(sql)),
                             OCI_NTV_SYNTAX, OCI_DEFAULT),
              "OCIStmtPrepare");
        check(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), sql);
        return stmt;
    }

    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* server = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* session = nullptr;
};

LayerRun run_layer(const std::string& conninfo, const Options& options) {
    LayerSession s(conninfo);
    OCIError* err = s.err;
    auto check = [&](sword status, const char* what) { s.check(status, what); };
    OCIHandleFree(s.run("alter session set nls_timestamp_format = 'YYYY/MM/DD HH24:MI:SSXFF'"), OCI_HTYPE_STMT);
    OCIStmt* stmt = s.run(kQuery);
    const ub4 n = options.fetch_rows;
    constexpr sb4 kNumberWidth = 22, kNameWidth = 164, kStampWidth = 64;
    std::vector<char> numbers(n * kNumberWidth), names(n * kNameWidth), stamps(n * kStampWidth);
    std::vector<sb2> indicators(3 * n);
    std::vector<ub2> lengths(3 * n);
    OCIDefine* defines[3] = {};
    check(OCIDefineByPos(stmt, &defines[0], err, 1, numbers.data(), kNumberWidth, SQLT_VNU, &indicators[0], &lengths[0],
                         nullptr, OCI_DEFAULT),
          "OCIDefineByPos");
    check(OCIDefineByPos(stmt, &defines[1], err, 2, names.data(), kNameWidth, SQLT_STR, &indicators[n], &lengths[n],
                         nullptr, OCI_DEFAULT),
          "OCIDefineByPos");
    check(OCIDefineByPos(stmt, &defines[2], err, 3, stamps.data(), kStampWidth, SQLT_STR, &indicators[2 * n],
                         &lengths[2 * n], nullptr, OCI_DEFAULT),
          "OCIDefineByPos");
    LayerRun result;
    sword status;
    do {
        status = OCIStmtFetch2(stmt, err, n, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        check(status, "OCIStmtFetch2");
        ub4 fetched = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, err);
        for (ub4 r = 0; r < fetched; ++r)
            result.checksum += lengths[r] + lengths[n + r] + lengths[2 * n + r] +
                               static_cast<unsigned char>(numbers[r * kNumberWidth + 1]);
        result.rows += fetched;
    } while (status == OCI_SUCCESS);
    return result;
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

// The layer: the BLOB's locator fetched, then read in 1 MiB pieces.
BlobRun run_layer_blob(const std::string& conninfo) {
    LayerSession s(conninfo);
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
        if (amount == 0) die_("OCILobRead2 read nothing");
        result.hash = fnv1a(piece.data(), amount, result.hash);
        result.bytes += amount;
        offset += amount;
    }
    return result;
}

// Plain libpq: one SELECT of the value, decoded as a libpq client decodes bytea.
BlobRun run_libpq_blob(const std::string& conninfo) {
    PgConnPtr conn(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) die_(PQerrorMessage(conn.get()));
    PgResultPtr rows(PQexec(conn.get(), kBlobQuery), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK || PQntuples(rows.get()) != 1)
        die_(PQresultErrorMessage(rows.get()));
    size_t length = 0;
    std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(rows.get(), 0, 0)), &length), PQfreemem);
    if (!bytes) die_("PQunescapeBytea");
    BlobRun result;
    result.hash = fnv1a(bytes.get(), length, result.hash);
    result.bytes = length;
    return result;
}

void print_ratios(const char* what, const std::vector<double>& ratios) {
    std::printf("%s: median %.2f, range %.2f .. %.2f\n", what, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
}

// Plain libpq: the whole result of one PQexec, every value touched.
LayerRun run_libpq(const std::string& conninfo) {
    PgConnPtr conn(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) die_(PQerrorMessage(conn.get()));
    PgResultPtr rows(PQexec(conn.get(), kQuery), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK) die_(PQresultErrorMessage(rows.get()));
    LayerRun result;
    const int count = PQntuples(rows.get());
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < 3; ++c) result.checksum += static_cast<unsigned>(PQgetlength(rows.get(), r, c)) +
                                                       static_cast<unsigned char>(PQgetvalue(rows.get(), r, c)[0]);
    result.rows = count;
    return result;
}

// CPU seconds this process has used so far.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        long value = std::strtol(argv[i + 1], nullptr, 10);
        if (value <= 0) die_("bad value for " + name);
        if (name == "--rows") options.rows = value;
        else if (name == "--passes") options.passes = static_cast<int>(value);
        else if (name == "--fetch-rows") options.fetch_rows = static_cast<ub4>(value);
        else if (name == "--blob-mb") options.blob_mb = value;
        else die_("unknown option " + name);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    std::unique_ptr<Cluster> cluster;
    std::string conninfo;
    if (const char* given = std::getenv("ZRGW_BENCH_PG")) {
        conninfo = given;
    } else {
        cluster = std::make_unique<Cluster>();
        conninfo = cluster->conninfo();
    }

    {
        PgConnPtr conn(PQconnectdb(conninfo.c_str()), PQfinish);
        if (PQstatus(conn.get()) != CONNECTION_OK) die_(PQerrorMessage(conn.get()));
        pg_exec(conn.get(), "DROP TABLE IF EXISTS bench_fetch");
        pg_exec(conn.get(), "CREATE TABLE bench_fetch (id numeric(10), name varchar(40), ts timestamp)");
        pg_exec(conn.get(),
                "INSERT INTO bench_fetch SELECT g, 'customer ' || g || ' ' || substr(md5(g::text), 1, 12), "
                "timestamp '2024-01-01 00:00:00' + g * interval '1 second' + (g % 1000) * interval '1 microsecond' "
                "FROM generate_series(1, " + std::to_string(options.rows) + ") g");
        pg_exec(conn.get(), "VACUUM ANALYZE bench_fetch");
        // Bytes that do not compress (the server would otherwise keep them small).
        pg_exec(conn.get(), "DROP TABLE IF EXISTS bench_blob");
        pg_exec(conn.get(), "CREATE TABLE bench_blob (b oracompat.blob)");
        pg_exec(conn.get(), "ALTER TABLE bench_blob ALTER COLUMN b SET STORAGE EXTERNAL");
        pg_exec(conn.get(), "INSERT INTO bench_blob SELECT string_agg(decode(md5(g::text), 'hex'), ''::bytea) "
                            "FROM generate_series(1, " + std::to_string(options.blob_mb * 65536) + ") g");
    }

    for (const char* keyword : {"host", "port"}) {
        std::string value = conninfo_value(conninfo, keyword);
        std::string variable = std::string("PG") + (keyword[0] == 'h' ? "HOST" : "PORT");
        if (!value.empty()) setenv(variable.c_str(), value.c_str(), 1);
    }

    std::printf("fetch_bench: %ld rows of (NUMBER(10), VARCHAR2(40), TIMESTAMP), %u rows per OCI fetch, %d passes\n",
                options.rows, options.fetch_rows, options.passes);
    run_layer(conninfo, options);   // warm the server's cache and the code
    std::vector<double> layer_rates, libpq_rates, ratios;
    for (int pass = 0; pass < options.passes; ++pass) {
        double c0 = cpu_seconds();
        auto t0 = Clock::now();
        LayerRun ours = run_layer(conninfo, options);
        auto t1 = Clock::now();
        double c1 = cpu_seconds();
        LayerRun plain = run_libpq(conninfo);
        auto t2 = Clock::now();
        double c2 = cpu_seconds();
        if (ours.rows != options.rows || plain.rows != options.rows) die_("row counts differ from the table");
        double layer_rate = ours.rows / std::chrono::duration<double>(t1 - t0).count();
        double libpq_rate = plain.rows / std::chrono::duration<double>(t2 - t1).count();
        layer_rates.push_back(layer_rate);
        libpq_rates.push_back(libpq_rate);
        ratios.push_back(layer_rate / libpq_rate);
        std::printf("  pass %d: OCI layer %.0f rows/s (client CPU %.2f s), libpq %.0f rows/s (client CPU %.2f s), "
                    "ratio %.2f\n",
                    pass + 1, layer_rate, c1 - c0, libpq_rate, c2 - c1, layer_rate / libpq_rate);
        if (ours.checksum == 0 || plain.checksum == 0) die_("nothing was read");
    }
    std::printf("OCI layer array fetch: %.0f rows/s\n", median(layer_rates));
    std::printf("plain libpq PQexec:    %.0f rows/s\n", median(libpq_rates));
    std::printf("ratio (layer / libpq): %.2f (goal >= 0.80)\n", median(ratios));
    print_ratios("per-pass ratios", ratios);

    std::printf("fetch_bench: a BLOB of %ld MiB, OCILobRead2 in 1 MiB pieces against one libpq SELECT, %d passes\n",
                options.blob_mb, options.passes);
    run_layer_blob(conninfo);   // warm
    std::vector<double> blob_layer, blob_libpq, blob_ratios;
    for (int pass = 0; pass < options.passes; ++pass) {
        auto t0 = Clock::now();
        BlobRun ours = run_layer_blob(conninfo);
        auto t1 = Clock::now();
        BlobRun plain = run_libpq_blob(conninfo);
        auto t2 = Clock::now();
        if (ours.bytes != static_cast<size_t>(options.blob_mb) << 20 || ours.bytes != plain.bytes ||
            ours.hash != plain.hash)
            die_("the BLOB read through the layer differs from libpq's");
        double layer_rate = ours.bytes / 1e6 / std::chrono::duration<double>(t1 - t0).count();
        double libpq_rate = plain.bytes / 1e6 / std::chrono::duration<double>(t2 - t1).count();
        blob_layer.push_back(layer_rate);
        blob_libpq.push_back(libpq_rate);
        blob_ratios.push_back(layer_rate / libpq_rate);
        std::printf("  pass %d: OCI layer %.0f MB/s, libpq %.0f MB/s, ratio %.2f\n", pass + 1, layer_rate, libpq_rate,
                    layer_rate / libpq_rate);
    }
    std::printf("OCI layer OCILobRead2: %.0f MB/s\n", median(blob_layer));
    std::printf("plain libpq SELECT:    %.0f MB/s\n", median(blob_libpq));
    print_ratios("BLOB ratio (layer / libpq, goal >= 0.50)", blob_ratios);
    return 0;
}
