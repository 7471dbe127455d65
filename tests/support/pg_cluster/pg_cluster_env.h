// The private PostgreSQL cluster of the end-to-end fixture, as tests see it.
//
// The fixture's setup test writes the cluster's parameters (ZR_PG_HOST, the
// Unix socket directory; ZR_PG_PORT; ZR_PG_USER; ZR_PG_PASSWORD;
// ZR_PG_DATABASE; ZR_PG_SUPERUSER and ZR_PG_BIN, see pg_superuser.h) to the
// file named by the environment variable ZR_PG_ENV_FILE; pg_cluster_load
// reads them. PgCheck is an independent libpq connection for writing and
// reading values around the code under test.
#pragma once

#include <libpq-fe.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace zr_test {

struct PgCluster {
    std::string host, port, user, password, database;
    std::string superuser, bin;   // the superuser's name; the server's programs

    // A libpq connection string; with_password false leaves the password out.
    std::string conninfo(bool with_password = true) const {
        std::string text = "host=" + host + " port=" + port + " dbname=" + database;
        if (with_password) text += " user=" + user + " password=" + password;
        return text;
    }
};

// The cluster of the running fixture; throws when there is none.
inline PgCluster pg_cluster_load() {
    const char* path = getenv("ZR_PG_ENV_FILE");
    if (path == nullptr) throw std::runtime_error("ZR_PG_ENV_FILE is not set: run the test through ctest");
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path + ": is the pg_cluster fixture up?");
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    PgCluster cluster{values["ZR_PG_HOST"],     values["ZR_PG_PORT"],      values["ZR_PG_USER"],
                      values["ZR_PG_PASSWORD"], values["ZR_PG_DATABASE"],  values["ZR_PG_SUPERUSER"],
                      values["ZR_PG_BIN"]};
    if (cluster.host.empty() || cluster.port.empty()) throw std::runtime_error(std::string("incomplete ") + path);
    return cluster;
}

// An independent libpq session on the cluster.
class PgCheck {
public:
    explicit PgCheck(const PgCluster& cluster) : conn_(PQconnectdb(cluster.conninfo().c_str()), PQfinish) {
        if (PQstatus(conn_.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(conn_.get()));
        exec("SET DateStyle = ISO, YMD");
        exec("SET IntervalStyle = sql_standard");
        exec("SET search_path = \"$user\", public, oracompat, pg_catalog");
    }

    // Runs a command; throws with the server's message when it fails.
    void exec(const std::string& sql) {
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn_.get(), sql.c_str()), PQclear);
        ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    }
    // The first column of the first row as text; "<null>" for NULL, "<none>" without rows.
    std::string value(const std::string& sql) {
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn_.get(), sql.c_str()), PQclear);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
        if (PQntuples(result.get()) == 0) return "<none>";
        if (PQgetisnull(result.get(), 0, 0)) return "<null>";
        return PQgetvalue(result.get(), 0, 0);
    }
    PGconn* conn() const { return conn_.get(); }

private:
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
};

// Polls an independent session until `sql` answers `expected` or `timeout`
// passes; true when it did.
inline bool wait_for_value(PgCheck& check, const std::string& sql, const std::string& expected,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (check.value(sql) != expected) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace zr_test
