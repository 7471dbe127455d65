/*
 * What the benchmarks that run vandrel as a child share: the logon of the
 * cluster's role (bench_db.h) as a request's wire bytes, and a client of the
 * gateway logged on with it before any timing.
 */
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench_db.h"
#include "dblink/dblink_client.h"
#include "gateway_process/gateway_process.h"
#include "gw_oracle/oracle_binds.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg_test_util.h"

namespace zr_bench {

// The logon request (protocol 2.15) of the role of `conninfo` to its database.
inline std::vector<uint8_t> logon_wire(const std::string& conninfo) {
    const std::string user = conninfo_value(conninfo, "user"), database = conninfo_value(conninfo, "dbname"),
                      password = conninfo_value(conninfo, "password");
    zrmsg_test::Record logon;
    zrmsg_set_auth_req_with_ver(logon.get(), 2, 15, 0, user.c_str(), database.c_str(), password.c_str(), 0, nullptr,
                                0, nullptr, 0);
    return zrmsg_test::encode(logon.get());
}

// A client of `gateway`, greeted and logged on as the role of `conninfo`.
inline std::unique_ptr<zr_test::DblinkClient> logged_on_client(zr_test::GatewayProcess& gateway,
                                                               const std::string& conninfo, int32_t timeout_sec) {
    std::unique_ptr<zr_test::DblinkClient> client = gateway.connect(timeout_sec);
    const std::vector<uint8_t> logon = logon_wire(conninfo);
    client->send_raw(std::span<const uint8_t>(logon));
    client->receive().as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    return client;
}

// The database server's processes serving the gateway process `gateway`'s
// `sessions` sessions (their application name is "<pid>,<thread>").
inline std::vector<pid_t> gateway_backend_pids(PGconn* conn, pid_t gateway, int sessions) {
    const std::string sql = "select pid from pg_stat_activity where application_name like '" +
                            std::to_string(gateway) + ",%'";
    PgResultPtr rows(PQexec(conn, sql.c_str()), PQclear);
    if (PQresultStatus(rows.get()) != PGRES_TUPLES_OK || PQntuples(rows.get()) != sessions)
        die("the gateway's server sessions are not found");
    std::vector<pid_t> pids;
    for (int r = 0; r < sessions; ++r) pids.push_back(static_cast<pid_t>(std::atol(PQgetvalue(rows.get(), r, 0))));
    return pids;
}

// PREPARE_EXECUTE of `sql`, whose :1 gets the NUMBER 1 and whose :2 is a
// deferred value of the bind type `type`, sent in PUT_DATA pieces of
// `piece` bytes (0: one piece), then COMMIT; the elapsed seconds. Ends the
// benchmark when the gateway answers an error.
inline double insert_deferred(zr_test::DblinkClient& client, const std::string& sql, int32_t type,
                              std::string_view value, size_t piece) {
    const auto t0 = std::chrono::steady_clock::now();
    zr_test::BindValues values;
    values.in(zr_test::kNumber, zr_test::number_bytes("1")).add(zr_test::bind_word(type, zr_test::kDeferred), {});
    zrmsg_test::Record execute;
    zrmsg_set_prepare_execute(execute.get(), sql.c_str(), 0, 0, values.count(), values.data());
    client.send(*execute.get());
    const zr_test::Reply need = client.receive();
    const auto& asked = need.as<zrmsg_execute_need_data_reply_t>(ZRMSG_EXECUTE_NEED_DATA_REPLY);
    const auto put = [&](std::string_view data) {
        zrmsg_test::Record request;
        zrmsg_set_put_data(request.get(), asked.f0, asked.f1, static_cast<int32_t>(data.size()),
                           data.empty() ? nullptr : data.data());
        client.send(*request.get());
    };
    const size_t step = piece == 0 ? value.size() : piece;
    for (size_t at = 0; at < value.size(); at += step) put(value.substr(at, step));
    put({});
    const zr_test::Reply inserted = client.receive();
    if (inserted.is_error()) die("the gateway's insert failed: " + inserted.errors().at(0).message);
    zrmsg_test::Record commit;
    zrmsg_set_execdir(commit.get(), 0, 0, "commit");
    if (client.round_trip(*commit.get()).is_error()) die("COMMIT failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace zr_bench
