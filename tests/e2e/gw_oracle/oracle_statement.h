// The statement requests that execute (EXECDIR, PREPARE_EXECUTE, EXECUTE,
// PREPARE_BATCHUPDATE) as the server sends them, over a gateway logged on
// to the fixture's cluster, and a table name of the test's own.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "oracle_binds.h"
#include "oracle_gateway.h"

namespace zr_test {

// Flags bit of a call whose last parameter is an output REF CURSOR.
constexpr int32_t kRefCursorCall = 0x100000;

class OracleStatement : public OracleGateway {
protected:
    explicit OracleStatement(const std::string& cfg = "", const std::map<std::string, std::string>& env = {})
        : OracleGateway(cfg, env) {}

    // A table name of this test and process: "<prefix>_<test name>_<pid>".
    static std::string table_(const std::string& prefix = "ex") {
        std::string name = prefix + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(getpid());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    // `form` with every "%s" replaced by `table`.
    static std::string with_table_(const char* form, const std::string& table) {
        std::string out(form);
        for (size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, table);
        return out;
    }

    static Reply execdir_(DblinkClient& client, const std::string& sql) {
        zrmsg_test::Record request;
        zrmsg_set_execdir(request.get(), 0, 0, sql.c_str());
        return client.round_trip(*request.get());
    }
    static Reply prepare_execute_(DblinkClient& client, const std::string& sql, BindValues& values,
                                  int32_t flags = 0) {
        zrmsg_test::Record request;
        zrmsg_set_prepare_execute(request.get(), sql.c_str(), flags, 0, values.count(), values.data());
        return client.round_trip(*request.get());
    }
    static Reply execute_(DblinkClient& client, uint32_t cursor, BindValues& values) {
        uint8_t handle[8] = {};
        std::memcpy(handle, &cursor, sizeof cursor);
        zrmsg_test::Record request;
        zrmsg_set_execute(request.get(), handle, 0, 0, values.count(), values.data());
        return client.round_trip(*request.get());
    }
    // PREPARE_EXECUTE of a query: the cursor id of its EXECUTE RSET reply.
    static int32_t open_query_(DblinkClient& client, const std::string& sql) {
        BindValues none;
        return rset_cursor_(prepare_execute_(client, sql, none));
    }
    // Sends one message of a batch; the one reply follows the last.
    static void send_batch_(DblinkClient& client, const std::string& sql, int32_t total, int32_t rows,
                            BindValues& values, int32_t flags = 0) {
        zrmsg_test::Record request;
        zrmsg_set_prepare_batchupdate(request.get(), sql.c_str(), total, rows, 0, flags, values.count(),
                                      values.data());
        client.send(*request.get());
    }

    // The cursor id and count of an EXECUTE COUNT reply.
    static uint32_t cursor_of_(const Reply& reply) {
        const auto& count = reply.as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY);
        uint32_t id;
        std::memcpy(&id, count.ppid, sizeof id);
        return id;
    }
    static int64_t count_of_(const Reply& reply) {
        const auto& count = reply.as<zrmsg_execute_count_reply_t>(ZRMSG_EXECUTE_COUNT_REPLY);
        return (int64_t{count.f1} << 32) | static_cast<uint32_t>(count.f2);
    }
};

}  // namespace zr_test
