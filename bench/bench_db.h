/*
 * What the benchmarks over the database share: the cluster they run on, a
 * libpq command, a logged-on session of the OCI layer and the hash that
 * checks two variants produced the same values.
 *
 * The cluster: ZRGW_BENCH_PG, a libpq connection string of host, port,
 * dbname, user and password (the database needs the compatibility schema,
 * which scripts/install-compat-schema installs as a superuser), or else a
 * private cluster started with tests/support/pg_cluster/pg_cluster and
 * stopped at the end (its watcher stops it too should the benchmark die).
 * Failures end the program with a line on standard error: a benchmark has
 * nothing to recover.
 */
#pragma once

#include <errno.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oci/oci.h"

namespace zr_bench {

[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

// A benchmark's body, ended by die() on an exception: the cluster and
// process helpers a benchmark shares with the tests throw when a child does
// not start.
template <class Run>
int run_or_die(Run run) {
    try {
        return run();
    } catch (const std::exception& e) {
        die(e.what());
    }
}

// Each "--name value" pair of the command line, in order, through
// take(name, value); a name without its value ends the program.
template <class Take>
void for_each_option(int argc, char** argv, Take take) {
    if (argc % 2 == 0) die("an option lacks its value");
    for (int i = 1; i + 1 < argc; i += 2) take(std::string(argv[i]), std::string(argv[i + 1]));
}

// An option's value that must be a positive number.
inline long positive_option(const std::string& name, const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value <= 0) die("bad value for " + name);
    return value;
}

// The value of `keyword` in a "keyword=value ..." connection string.
inline std::string conninfo_value(const std::string& conninfo, const std::string& keyword) {
    for (size_t pos = 0; pos < conninfo.size();) {
        size_t end = conninfo.find(' ', pos);
        if (end == std::string::npos) end = conninfo.size();
        if (conninfo.compare(pos, keyword.size() + 1, keyword + "=") == 0)
            return conninfo.substr(pos + keyword.size() + 1, end - pos - keyword.size() - 1);
        pos = end + 1;
    }
    return {};
}

// A private cluster started with the test fixture's script, stopped on exit.
class Cluster {
public:
    Cluster() {
        std::filesystem::path script =
            std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/support/pg_cluster/pg_cluster";
        std::string command = "bash '" + script.string() + "' start --watch-pid " + std::to_string(getpid());
        std::unique_ptr<FILE, decltype(&pclose)> out(popen(command.c_str(), "r"), pclose);
        if (!out) die("cannot run " + script.string());
        char line[1024];
        while (std::fgets(line, sizeof line, out.get())) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            size_t eq = text.find('=');
            if (eq != std::string::npos) values_[text.substr(0, eq)] = text.substr(eq + 1);
        }
        if (values_["ZR_PG_PORT"].empty()) die("the cluster did not start");
        script_ = script.string();
    }
    ~Cluster() {
        std::string command = "bash '" + script_ + "' stop --dir '" + values_["ZR_PG_DIR"] + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stopping the cluster failed\n");
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;
    std::string conninfo() {
        return "host=" + values_["ZR_PG_HOST"] + " port=" + values_["ZR_PG_PORT"] + " dbname=" +
               values_["ZR_PG_DATABASE"] + " user=" + values_["ZR_PG_USER"] + " password=" + values_["ZR_PG_PASSWORD"];
    }

private:
    std::map<std::string, std::string> values_;
    std::string script_;
};

// The cluster to run on: ZRGW_BENCH_PG's, else a private one kept in
// `cluster`. Also sets PGHOST and PGPORT from it, where the OCI layer (and
// a gateway child, which inherits them) looks for the server.
inline std::string bench_conninfo(std::unique_ptr<Cluster>& cluster) {
    std::string conninfo;
    if (const char* given = std::getenv("ZRGW_BENCH_PG")) {
        conninfo = given;
    } else {
        cluster = std::make_unique<Cluster>();
        conninfo = cluster->conninfo();
    }
    for (const char* keyword : {"host", "port"}) {
        std::string value = conninfo_value(conninfo, keyword);
        std::string variable = std::string("PG") + (keyword[0] == 'h' ? "HOST" : "PORT");
        if (!value.empty()) setenv(variable.c_str(), value.c_str(), 1);
    }
    return conninfo;
}

using PgConnPtr = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using PgResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

inline PgConnPtr pg_connect(const std::string& conninfo) {
    PgConnPtr conn(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) die(PQerrorMessage(conn.get()));
    return conn;
}

inline void pg_exec(PGconn* conn, const std::string& sql) {
    PgResultPtr result(PQexec(conn, sql.c_str()), PQclear);
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) die(sql + ": " + PQresultErrorMessage(result.get()));
}

// Makes table `name` anew with `columns`, quietly when it did not exist.
inline void make_table(PGconn* conn, const std::string& name, const std::string& columns) {
    pg_exec(conn, "SET client_min_messages = warning");
    pg_exec(conn, "DROP TABLE IF EXISTS " + name);
    pg_exec(conn, "CREATE TABLE " + name + " (" + columns + ")");
}

// Makes table `name` anew with `rows` rows of (NUMBER(10), VARCHAR2(40),
// TIMESTAMP): ids 1 to rows, names of up to 30 characters, timestamps with
// microseconds.
inline void make_fetch_table(PGconn* conn, const std::string& name, long rows) {
    make_table(conn, name, "id numeric(10), name varchar(40), ts timestamp");
    pg_exec(conn, "INSERT INTO " + name + " SELECT g, 'customer ' || g || ' ' || substr(md5(g::text), 1, 12), "
                  "timestamp '2024-01-01 00:00:00' + g * interval '1 second' + (g % 1000) * interval '1 microsecond' "
                  "FROM generate_series(1, " + std::to_string(rows) + ") g");
    pg_exec(conn, "VACUUM ANALYZE " + name);
}

// Mixes one value's bytes into `hash`, eight at a time: cheap beside the
// conversions it checks, and the same cost on every side that uses it.
inline unsigned long long mix_value(unsigned long long hash, const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    hash = (hash ^ count) * 0x9E3779B97F4A7C15ull;
    for (; count >= 8; p += 8, count -= 8) {
        unsigned long long word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    unsigned long long tail = 0;
    std::memcpy(&tail, p, count);
    hash = (hash ^ tail) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

// One logged-on OCI session of the layer, on the server PGHOST and PGPORT
// name (see bench_conninfo).
struct LayerSession {
    explicit LayerSession(const std::string& conninfo) {
        std::string connect = conninfo_value(conninfo, "dbname"), user = conninfo_value(conninfo, "user"),
                    password = conninfo_value(conninfo, "password");
        if (OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 873, 873) != OCI_SUCCESS)
            die("OCIEnvNlsCreate");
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
        die(std::string(what) + ": " + reinterpret_cast<char*>(text));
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

// Reads every row of `query` over make_fetch_table's columns the way the
// gateway defines them: array fetches of `fetch_rows` rows into SQLT_VNU,
// SQLT_STR and the timestamp as SQLT_STR in the session's format. Calls
// row(number, number_length, name, name_length, stamp, stamp_length) on each
// row's define buffers; `number` starts with the SQLT_VNU length byte.
template <class Row>
void fetch_layer_rows(LayerSession& s, const char* query, ub4 fetch_rows, Row row) {
    OCIStmt* stmt = s.run(query);
    const ub4 n = fetch_rows;
    constexpr sb4 kNumberWidth = 22, kNameWidth = 164, kStampWidth = 64;
    std::vector<unsigned char> numbers(n * kNumberWidth);
    std::vector<char> names(n * kNameWidth), stamps(n * kStampWidth);
    std::vector<sb2> indicators(3 * n);
    std::vector<ub2> lengths(3 * n);
    OCIDefine* defines[3] = {};
    s.check(OCIDefineByPos(stmt, &defines[0], s.err, 1, numbers.data(), kNumberWidth, SQLT_VNU, &indicators[0],
                           &lengths[0], nullptr, OCI_DEFAULT),
            "OCIDefineByPos");
    s.check(OCIDefineByPos(stmt, &defines[1], s.err, 2, names.data(), kNameWidth, SQLT_STR, &indicators[n],
                           &lengths[n], nullptr, OCI_DEFAULT),
            "OCIDefineByPos");
    s.check(OCIDefineByPos(stmt, &defines[2], s.err, 3, stamps.data(), kStampWidth, SQLT_STR, &indicators[2 * n],
                           &lengths[2 * n], nullptr, OCI_DEFAULT),
            "OCIDefineByPos");
    sword status;
    do {
        status = OCIStmtFetch2(stmt, s.err, n, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        s.check(status, "OCIStmtFetch2");
        ub4 fetched = 0;
        OCIAttrGet(stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, s.err);
        for (ub4 r = 0; r < fetched; ++r)
            row(&numbers[r * kNumberWidth], lengths[r], &names[r * kNameWidth], lengths[n + r],
                &stamps[r * kStampWidth], lengths[2 * n + r]);
    } while (status == OCI_SUCCESS);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

}  // namespace zr_bench
