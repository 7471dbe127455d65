/*
 * The Oracle handle set of a session: building it with the logon, the
 * session statements and SID lookup that follow, and its release.
 *
 * gw_handle_make stops at the first call that fails and returns the set as
 * far as it was built; the set records what it began (a server attach, a
 * session), so gw_handle_free ends exactly that, whether the logon
 * succeeded or not. The session's connect ends by the connection's logon
 * deadline (LOGON_TIMEOUT after its accept): a host that takes the TCP
 * connection and never answers holds the logon no longer than that.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/net/zr_sock.h"
#include "common/sys/zr_err_codes.h"
#include "gw_fetch_datetime.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_trans.h"
#include "zrstr/zrstr_charset.h"

namespace {

constexpr size_t kErrorTextSize = 512;
constexpr size_t kStatementSize = 256;
constexpr const char* kExternalName = "zr-orcl gateway";
constexpr const char* kInternalName = "gateway";

struct setting_ {
    const char* parameter;
    const char* value;
    const char* log_format;
};

constexpr setting_ kSessionSettings[] = {
    {"NLS_DATE_FORMAT", "YYYY/MM/DD HH24:MI:SS", "NLS_DATE_FORMAT=%s"},
    {"NLS_TIME_FORMAT", "HH24:MI:SSXFF", "NLS_TIME_FORMAT=%s"},
    // SYYYY: a year before 1 keeps its minus (a year after it has a blank
    // there), so the text reads back into the same year.
    {"NLS_TIMESTAMP_FORMAT", "SYYYY/MM/DD HH24:MI:SSXFF", "NLS_TIMESTAMP_FORMAT=%s"},
    // WITH TIME ZONE columns are fetched as TIMESTAMP: their text must read
    // through the same format.
    {"NLS_TIMESTAMP_TZ_FORMAT", "SYYYY/MM/DD HH24:MI:SSXFF", "NLS_TIMESTAMP_TZ_FORMAT=%s"},
};

// A logon step's result: OCI_SUCCESS goes on; with info, the first record is
// logged and it goes on; anything else stops the logon.
bool step_ok_(sword status, OCIError* err) {
    if (status == OCI_SUCCESS) return true;
    if (status == OCI_SUCCESS_WITH_INFO) {
        gw_ora_log_error(err);
        return true;
    }
    return false;
}

template <typename T>
bool alloc_(OCIEnv* env, T** out, ub4 type, OCIError* err) {
    void* handle = nullptr;
    const sword status = OCIHandleAlloc(env, &handle, type, 0, nullptr);
    *out = static_cast<T*>(handle);
    return step_ok_(status, err);
}

bool set_text_(void* target, ub4 type, const char* text, ub4 size, ub4 attribute, OCIError* err) {
    return step_ok_(OCIAttrSet(target, type, const_cast<char*>(text), size, attribute, err), err);
}

// What is left of the connection's logon deadline, for the connect: at
// least 1 ms; 0 (no bound of ours) when the connection has no deadline.
ub4 connect_budget_ms_(const gw_zrconn_t* conn) {
    if (conn->logon_deadline_ms == INT64_MAX) return 0;
    const int64_t left = conn->logon_deadline_ms - zr_sock_clock_ms();
    return static_cast<ub4>(std::clamp<int64_t>(left, 1, UINT32_MAX));
}

// Attaches, begins the session within `connect_ms` (0: the layer's own
// bound) and completes the service context; false at the first step that
// failed.
bool log_on_(gw_handle* h, gw_dblink_t* dblink, ub4 connect_ms) {
    if (!alloc_(h->env, &h->server, OCI_HTYPE_SERVER, nullptr)) return false;
    if (!alloc_(h->env, &h->err, OCI_HTYPE_ERROR, nullptr)) return false;
    const auto* connect = reinterpret_cast<const OraText*>(dblink->connect_str);
    if (!step_ok_(OCIServerAttach(h->server, h->err, connect, static_cast<sb4>(std::strlen(dblink->connect_str)),
                                  OCI_DEFAULT),
                  h->err))
        return false;
    h->attached = 1;
    if (!alloc_(h->env, &h->svc, OCI_HTYPE_SVCCTX, h->err)) return false;
    if (!step_ok_(OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, h->server, 0, OCI_ATTR_SERVER, h->err), h->err)) return false;
    if (connect_ms != 0 &&
        !step_ok_(OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, &connect_ms, 0, OCI_ATTR_CALL_TIMEOUT, h->err), h->err))
        return false;
    if (!set_text_(h->server, OCI_HTYPE_SERVER, kExternalName, 0, OCI_ATTR_EXTERNAL_NAME, h->err)) return false;
    if (!set_text_(h->server, OCI_HTYPE_SERVER, kInternalName, 0, OCI_ATTR_INTERNAL_NAME, h->err)) return false;
    if (!alloc_(h->env, &h->session, OCI_HTYPE_SESSION, h->err)) return false;
    if (!set_text_(h->session, OCI_HTYPE_SESSION, dblink->user, static_cast<ub4>(std::strlen(dblink->user)),
                   OCI_ATTR_USERNAME, h->err))
        return false;
    if (!set_text_(h->session, OCI_HTYPE_SESSION, dblink->password, static_cast<ub4>(std::strlen(dblink->password)),
                   OCI_ATTR_PASSWORD, h->err))
        return false;
    if (!set_text_(h->session, OCI_HTYPE_SESSION, dblink->client_id, static_cast<ub4>(std::strlen(dblink->client_id)),
                   OCI_ATTR_CLIENT_IDENTIFIER, h->err))
        return false;
    if (!step_ok_(OCISessionBegin(h->svc, h->err, h->session, OCI_CRED_RDBMS, OCI_DEFAULT), h->err)) return false;
    h->begun = 1;
    if (!step_ok_(OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, h->session, 0, OCI_ATTR_SESSION, h->err), h->err)) return false;
    if (!alloc_(h->env, &h->trans, OCI_HTYPE_TRANS, h->err)) return false;
    return step_ok_(OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, h->trans, 0, OCI_ATTR_TRANS, h->err), h->err);
}

void log_if_failed_(sword status, OCIError* err) {
    if (status == OCI_SUCCESS_WITH_INFO || status == OCI_ERROR) gw_ora_log_error(err);
}

// Runs one statement on a fresh statement handle; for a query, `define`
// binds position 1 before the fetch of one row. Failures are only logged.
void run_quietly_(gw_handle* h, const char* sql, int32_t* define) {
    void* stmt = nullptr;
    if (OCIHandleAlloc(h->env, &stmt, OCI_HTYPE_STMT, 0, nullptr) != OCI_SUCCESS) return;
    auto* statement = static_cast<OCIStmt*>(stmt);
    sword status = OCIStmtPrepare(statement, h->err, reinterpret_cast<const OraText*>(sql),
                                  static_cast<ub4>(std::strlen(sql)), OCI_NTV_SYNTAX, OCI_DEFAULT);
    sb2 indicator = 0;
    OCIDefine* defined = nullptr;
    if (status == OCI_SUCCESS && define != nullptr)
        status = OCIDefineByPos(statement, &defined, h->err, 1, define, sizeof *define, SQLT_INT, &indicator, nullptr,
                                nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS)
        status = OCIStmtExecute(h->svc, statement, h->err, define != nullptr ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT);
    if (status == OCI_SUCCESS && define != nullptr) {
        status = OCIStmtFetch2(statement, h->err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        if (status != OCI_SUCCESS || indicator == -1) *define = 0;
    }
    log_if_failed_(status, h->err);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

}  // namespace

extern "C" sword gw_ora_call_failed(const char* call, sword status) {
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "%s failed [%d]", call, status);
    return status;
}

extern "C" int32_t gw_ora_log_error(OCIError* err) {
    char text[kErrorTextSize] = {};
    sb4 code = 0;
    if (err != nullptr)
        OCIErrorGet(err, 1, nullptr, &code, reinterpret_cast<OraText*>(text), sizeof text, OCI_HTYPE_ERROR);
    text[sizeof text - 1] = '\0';
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "oracle error : %d - %s", code, text);
    return code;
}

extern "C" uint32_t gw_get_ora_charset_id(const gw_env_t* env) {
    if (gw_session_conf.character_set == ZRSTR_CHARSET_COUNT && gw_session_conf.skip_char_conv) {
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "SKIP_CHAR_CONV is activated");
        return 0;
    }
    return static_cast<uint32_t>(zrstr_charsets[env->charset_id].ora_id);
}

extern "C" gw_handle* gw_handle_make(gw_env_t* env, gw_dblink_t* dblink) {
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "Trying to logon (id:%s, sid:%s)", dblink->user,
                     dblink->connect_str);
    auto* h = static_cast<gw_handle*>(allocator_calloc(dblink->allocator, sizeof(gw_handle), __FILE__, __LINE__));
    const auto charset = static_cast<ub2>(gw_get_ora_charset_id(env));
    // Every session runs on its own pool thread.
    if (OCIEnvNlsCreate(&h->env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, charset, charset) !=
        OCI_SUCCESS) {
        gw_handle_free(dblink->allocator, h);
        allocator_free(dblink->allocator, h, __FILE__, __LINE__);
        gw_throw_err(__FILE__, __LINE__, "gw_handle_make", nullptr, 0, ERROR_GW_ALLOC_ENV_FAILED);
    }
    if (!log_on_(h, dblink, connect_budget_ms_(env->conn))) return h;
    dblink->logged_on = 1;
    gw_session_init(h);
    gw_session_get_info(h, env);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "HANDLE ALLOCATION SUCCEEDED");
    return h;
}

extern "C" void gw_session_init(gw_handle* h) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "SESSION INITIALIZATION");
    for (const setting_& setting : kSessionSettings) {
        char sql[kStatementSize];
        std::snprintf(sql, sizeof sql, "alter session set %s='%s'", setting.parameter, setting.value);
        run_quietly_(h, sql, nullptr);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, setting.log_format, setting.value);
    }
}

extern "C" void gw_session_get_info(gw_handle* h, gw_env_t* env) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "GATHERING PROCESS AND SESSION INFO");
    char sql[kStatementSize];
    std::snprintf(sql, sizeof sql, "select sid from v$session where client_identifier = '%s'", env->dblink->client_id);
    int32_t sid = 0;
    run_quietly_(h, sql, &sid);
    std::snprintf(env->sid, sizeof env->sid, "%d", sid);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "charset=%s, client_identifier=%s, sid=%d",
                     zrstr_charsets[env->charset_id].name, env->dblink->client_id, sid);
}

extern "C" void gw_handle_free(allocator_t*, gw_handle* h) {
    if (h == nullptr || h->env == nullptr) return;
    if (h->begun) {
        // Ending a session would commit what it left open.
        gw_trans_end_session(h);
        log_if_failed_(OCISessionEnd(h->svc, h->err, h->session, OCI_DEFAULT), h->err);
    }
    if (h->attached) log_if_failed_(OCIServerDetach(h->server, h->err, OCI_DEFAULT), h->err);
    h->begun = h->attached = 0;
    if (h->err != nullptr) OCIHandleFree(h->err, OCI_HTYPE_ERROR);
    if (h->server != nullptr) OCIHandleFree(h->server, OCI_HTYPE_SERVER);
    if (h->svc != nullptr) OCIHandleFree(h->svc, OCI_HTYPE_SVCCTX);
    if (h->session != nullptr) OCIHandleFree(h->session, OCI_HTYPE_SESSION);
    gw_fetch_datetime_spares_free(&h->datetime_spares);
    OCIHandleFree(h->env, OCI_HTYPE_ENV);
    *h = gw_handle{};
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "SESSION SUCCESSFULLY ENDED");
}
