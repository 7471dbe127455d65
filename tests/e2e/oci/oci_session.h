// An OCI session on the fixture's cluster, made the way the gateway makes
// one (environment, server attach, session begin with user and password),
// and small statement helpers for the end-to-end tests of the OCI layer.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

#include "oci/oci.h"
#include "pg_cluster/pg_cluster_env.h"

namespace zr_test {

// What a logon names: the connect string and the credentials.
struct OciLogon {
    std::string connect, user, password;
};

// The fixture's test role over loopback TCP, in the easy-connect form.
inline OciLogon fixture_logon(const PgCluster& cluster, const std::string& password = "") {
    return {"//127.0.0.1:" + cluster.port + "/" + cluster.database, cluster.user,
            password.empty() ? cluster.password : password};
}

class OciSession {
public:
    // Logs on with the cluster's test role; `password` empty means the right one.
    explicit OciSession(const PgCluster& cluster, ub2 charset = 873, const std::string& password = "",
                        const std::string& client_identifier = "")
        : OciSession(fixture_logon(cluster, password), charset, client_identifier) {}

    // Attaches and logs on as given; logon_status is the first failure.
    explicit OciSession(const OciLogon& logon, ub2 charset = 873, const std::string& client_identifier = "") {
        EXPECT_EQ(OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, charset, charset),
                  OCI_SUCCESS);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&server), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&session), OCI_HTYPE_SESSION, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void**>(&trans), OCI_HTYPE_TRANS, 0, nullptr);
        attach_status = OCIServerAttach(server, err, reinterpret_cast<const OraText*>(logon.connect.c_str()),
                                        static_cast<sb4>(logon.connect.size()), OCI_DEFAULT);
        logon_status = attach_status;
        if (attach_status != OCI_SUCCESS) return;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(logon.user.c_str()),
                   static_cast<ub4>(logon.user.size()), OCI_ATTR_USERNAME, err);
        OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(logon.password.c_str()),
                   static_cast<ub4>(logon.password.size()), OCI_ATTR_PASSWORD, err);
        if (!client_identifier.empty())
            OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(client_identifier.c_str()),
                       static_cast<ub4>(client_identifier.size()), OCI_ATTR_CLIENT_IDENTIFIER, err);
        logon_status = OCISessionBegin(svc, err, session, OCI_CRED_RDBMS, OCI_DEFAULT);
        if (logon_status == OCI_SUCCESS) {
            OCIAttrSet(svc, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, err);
            OCIAttrSet(svc, OCI_HTYPE_SVCCTX, trans, 0, OCI_ATTR_TRANS, err);
        }
    }
    ~OciSession() {
        if (logon_status == OCI_SUCCESS) OCISessionEnd(svc, err, session, OCI_DEFAULT);
        if (attach_status == OCI_SUCCESS) OCIServerDetach(server, err, OCI_DEFAULT);
        OCIHandleFree(env, OCI_HTYPE_ENV);
    }
    OciSession(const OciSession&) = delete;
    OciSession& operator=(const OciSession&) = delete;

    // An error record (the first by default): its number and text.
    sb4 error_code(ub4 record = 1) const {
        sb4 code = 0;
        OraText text[512];
        OCIErrorGet(err, record, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return code;
    }
    std::string error_text(ub4 record = 1) const {
        sb4 code = 0;
        OraText text[512] = {};
        OCIErrorGet(err, record, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return reinterpret_cast<char*>(text);
    }

    // A prepared statement handle (freed with the environment).
    OCIStmt* prepare(const std::string& sql) {
        OCIStmt* stmt = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
        EXPECT_EQ(OCIStmtPrepare(stmt, err, reinterpret_cast<const OraText*>(sql.c_str()),
                                 static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS);
        return stmt;
    }
    // Prepares and executes a statement without binds; returns the status.
    sword run(const std::string& sql, ub4 iters = 1) {
        OCIStmt* stmt = prepare(sql);
        sword status = OCIStmtExecute(svc, stmt, err, iters, 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        return status;
    }
    void exec(const std::string& sql) { ASSERT_EQ(run(sql), OCI_SUCCESS) << sql << ": " << error_text(); }
    // The first column of a one-row query as a 32-bit integer.
    int32_t int_value(const std::string& sql) {
        OCIStmt* stmt = prepare(sql);
        int32_t value = 0;
        OCIDefine* define = nullptr;
        EXPECT_EQ(OCIStmtExecute(svc, stmt, err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << error_text();
        OCIDefineByPos(stmt, &define, err, 1, &value, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
        EXPECT_EQ(OCIStmtFetch2(stmt, err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << sql << ": " << error_text();
        OCIHandleFree(stmt, OCI_HTYPE_STMT);
        return value;
    }
    // The server process of this session, asked through the session itself.
    int32_t backend_pid() { return int_value("select pg_backend_pid() from dual"); }

    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* server = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* session = nullptr;
    OCITrans* trans = nullptr;
    sword attach_status = OCI_ERROR;
    sword logon_status = OCI_ERROR;
};

// A table name of the running test, the same for every call within one run
// of it. Tests of one binary run in parallel processes, and a test repeated
// against the same cluster (ctest --repeat, --gtest_repeat) must not meet the
// tables of its earlier runs: the name carries the process id and the run's
// start time.
inline std::string test_table(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("t_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    const std::string run = "_" + std::to_string(getpid()) + "_" + std::to_string(info->result()->start_timestamp() % 100000000);
    return name.substr(0, 56 - suffix.size() - run.size()) + run + suffix;
}

}  // namespace zr_test
