// The gateway program over the Oracle backend as a child process, its
// database the fixture's cluster: the child's PGHOST and PGPORT name the
// cluster, so a plain database name in a connect string reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "gateway_process/gateway_process.h"
#include "pg_cluster/pg_cluster_env.h"
#include "zrmsg_test_util.h"

namespace zr_test {

class OracleGateway : public ::testing::Test {
protected:
    // `cfg`: lines added to zrgw.cfg; `env`: added to the gateway's environment.
    explicit OracleGateway(const std::string& cfg = "", const std::map<std::string, std::string>& env = {})
        : cluster_(pg_cluster_load()), gateway_(options_(cfg, env)) {}

    // The options of the fixture's gateway: another gateway started with
    // them serves the same cluster.
    GatewayOptions options_(const std::string& cfg = "", const std::map<std::string, std::string>& env = {}) const {
        GatewayOptions options =
            GatewayOptions{}.pool(3, 8).cfg(cfg).set_env("PGHOST", cluster_.host).set_env("PGPORT", cluster_.port);
        for (const auto& [name, value] : env) options.set_env(name, value);
        return options;
    }

    // A logon request of protocol major.minor with `connect` as connect string.
    Reply logon_(DblinkClient& client, int32_t major, int32_t minor, const std::string& connect,
                 const std::string& password) {
        zrmsg_test::Record request;
        zrmsg_set_auth_req_with_ver(request.get(), major, minor, 0, cluster_.user.c_str(), connect.c_str(),
                                    password.c_str(), 0, nullptr, 0, nullptr, 0);
        return client.round_trip(*request.get());
    }
    Reply logon_(DblinkClient& client, int32_t major = 2, int32_t minor = 15) {
        return logon_(client, major, minor, cluster_.database, cluster_.password);
    }
    // A client logged on with protocol 2.15, waiting up to `timeout_sec` for a reply.
    std::unique_ptr<DblinkClient> logged_on_(int32_t timeout_sec = DblinkClient::kDefaultTimeoutSec) {
        auto client = gateway_.connect(timeout_sec);
        logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
        return client;
    }
    Reply prepare_(DblinkClient& client, const std::string& sql) {
        zrmsg_test::Record request;
        zrmsg_set_prepare(request.get(), sql.c_str());
        return client.round_trip(*request.get());
    }
    // The cursor id an EXECUTE RSET reply names.
    static int32_t rset_cursor_(const Reply& reply) {
        int32_t id;
        std::memcpy(&id, reply.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).ppid, sizeof id);
        return id;
    }
    // One FETCH of the cursor `id`; its rows parse with the columns the
    // cursor's reply described.
    Reply fetch_(DblinkClient& client, int32_t id) {
        zrmsg_test::Record request;
        zrmsg_set_fetch(request.get(), id, 0);
        return client.round_trip(*request.get());
    }
    // The condition on pg_stat_activity that picks the server session of
    // the gateway's `thread` (its application name is "<pid>,<thread>").
    std::string session_of_(int32_t thread) const {
        return "application_name = '" + std::to_string(gateway_.pid()) + "," + std::to_string(thread) + "'";
    }
    // The gateway's server sessions.
    int server_sessions_(PgCheck& check) {
        return std::stoi(check.value("select count(*) from pg_stat_activity where application_name like '" +
                                     std::to_string(gateway_.pid()) + ",%'"));
    }
    // Waits until the gateway holds `count` server sessions; false when it
    // still holds another number after 10 s.
    bool wait_for_sessions_(PgCheck& check, int count) {
        for (int i = 0; i < 1000; ++i) {
            if (server_sessions_(check) == count) return true;
            usleep(10000);
        }
        return false;
    }

    PgCluster cluster_;
    GatewayProcess gateway_;
};

// The first error code of an ERROR reply.
inline int32_t error_code(const Reply& reply) { return reply.errors().at(0).code; }

}  // namespace zr_test
