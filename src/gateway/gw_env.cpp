/*
 * The session environment: its construction for a worker or special-
 * connection session, and the end of a session.
 *
 * A session that cannot be set up is ended at once: its socket is closed and
 * its environment freed, so a failed greeting leaks neither to the slot's next
 * session. Every attached socket, descriptor 0 included, is closed when its
 * session ends, whether or not it was ever greeted.
 */
#include "gateway/gw_env.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/client_log.h"
#include "common/gw_raise.h"
#include "common/region_alloc.h"
#include "common/zr_env.h"
#include "common/zr_network.h"
#include "gateway/gw_backend.h"
#include "zrstr/zrstr_charset.h"

// ZRSTR_CHARSET_COUNT is one past the last charset id, so until a real id is configured
// gw_session_charset_id goes by the language name.
gw_session_conf_t gw_session_conf = {ZRSTR_CHARSET_COUNT, 0};

namespace {

// This id and the name below have to stand for the same charset: the name is the fallback for the
// environment lookup, the id the answer when a name is null or unknown.
constexpr int32_t kDefaultCharsetId = 2;  // MSWIN949
constexpr const char* kDefaultNlsLang = "MSWIN949";


}  // namespace

// A configured id from 0 to ZRSTR_CHARSET_COUNT - 1 wins over nls_lang. Otherwise the name is
// matched ignoring case, and an unknown name silently gives the default instead of an error.
extern "C" int32_t gw_session_charset_id(int32_t configured, const char* nls_lang) {
    if (configured >= 0 && configured < ZRSTR_CHARSET_COUNT) return configured;
    if (nls_lang == nullptr) return kDefaultCharsetId;
    for (int32_t id = 0; id < ZRSTR_CHARSET_COUNT; ++id) {
        const char* name = zrstr_charsets[id].name;
        if (strncasecmp(name, nls_lang, ZRSTR_NAME_SIZE) == 0) return id;
    }
    return kDefaultCharsetId;
}

// The environment itself comes from the slot's allocator, while its connection and link are made
// with a region allocator of its own. An environment already in the slot is overwritten without
// being freed, so gw_env_free has to run between sessions.
extern "C" void gw_env_init(gw_thr_t* slot, const char* progname) {
    auto* env = static_cast<gw_env_t*>(allocator_calloc(slot->allocator, sizeof(gw_env_t), __FILE__, __LINE__));
    slot->env = env;
    env->allocator = real_sys_region_allocator_new_clnt(slot->allocator, __FILE__, __LINE__);
    env->conn = gw_zrconn_new(env->allocator);
    env->dblink = gw_dblink_new(env->allocator);
    env->charset_id = gw_session_charset_id(
        gw_session_conf.character_set, zr_getenv_alt("ZR_NLS_LANG", "KQ_NLS_LANG", kDefaultNlsLang));
    // strncpy adds no zero when the name fills its limit; the last byte stays zero from the
    // calloc, so a longer name is cut but still terminated.
    std::strncpy(env->progname, progname, sizeof env->progname - 1);
    env->pid = static_cast<int32_t>(getpid());
    env->thread_id = static_cast<int32_t>(gw_thr_id());
}

extern "C" void gw_env_free(gw_thr_t* slot) {
    gw_env_t* env = slot->env;
    if (env == nullptr) return;
    // The slot stops naming the session first: nothing may raise into a
    // stack that is being freed.
    slot->env = nullptr;
    // The connection and link go before the region they were created with, and the region before
    // env, which holds the pointer to it.
    gw_zrconn_free(env->allocator, env->conn);
    gw_dblink_free(env->allocator, env->dblink);
    region_alloc_delete(env->allocator);
    allocator_free(slot->allocator, env, __FILE__, __LINE__);
}

// The socket is set first because gw_boot and gw_connect work on this connection. A nonzero result
// leaves everything in place; gw_wthr_init cleans up through gw_close.
extern "C" int32_t gw_env_attach(gw_env_t* env, int32_t fd, int32_t mode) {
    gw_zrconn_set_socket(env->conn, fd);
    if (mode == GW_ENV_MODE_BOOT) {
        const int32_t rc = gw_boot(env->conn);
        if (rc != 0) return rc;
    }
    return gw_connect(env);
}

// After false the slot has no environment any more, since gw_close has freed it. After true the
// session lasts until gw_close is called.
extern "C" bool gw_wthr_init(gw_thr_t* slot, int32_t fd, int32_t mode, const char* progname) {
    gw_env_init(slot, progname);
    if (zr_network_init() != 0) {
        // errno is saved before logging, which could change it, so the log line and the fatal
        // message report the same error.
        const int error = errno;
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSAStartup FAILED [%d,%d]", error, error);
        gw_fatal(__FILE__, __LINE__, "WSAStartup FAILED [%d,%d]", error, error);
    }
    if (gw_env_attach(slot->env, fd, mode) != 0) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "AUTHENTIFICATION FAILED");
        gw_close(slot);
        return false;
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "WTHR INIT SUCCEEDED [fd=%d, progname=%s]", fd,
                     slot->env->progname);
    return true;
}

// Unlike gw_wthr_init, this only stores the socket: it neither boots nor connects, ignores the
// mode and reports no result.
extern "C" void gw_worker_init(gw_thr_t* slot, int32_t fd, int32_t, const char* progname) {
    gw_env_init(slot, progname);
    if (zr_network_init() != 0) {
        const int error = errno;
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSAStartup failed. Error-%d", error);
        gw_fatal(__FILE__, __LINE__, "WSAStartup failed. Error-%d", error);
    }
    gw_zrconn_set_socket(slot->env->conn, fd);
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "connection socket descriptor = [%d], progname = [%s]",
                     fd, slot->env->progname);
    client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "gw_worker_init succeeded");
}

// A failed close or disconnect is logged and does not stop the steps after it, so the environment
// is freed either way. With no environment in the slot the call does nothing, which makes a second
// call harmless.
extern "C" void gw_close(gw_thr_t* slot) {
    gw_env_t* env = slot->env;
    if (env == nullptr) return;
    if (gw_zrconn_close(env->conn) == 0) {
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "ZORVAN CONNECTION CLOSED");
    } else {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "ZORVAN CONNECTION CLOSING FAILED");
    }
    if (gw_oraconn_disconnect(env->dblink) == 0) {
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "REMOTE CONNECTION CLOSED");
    } else {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "REMOTE CONNECTION CLOSING FAILED");
    }
    gw_env_free(slot);
}
