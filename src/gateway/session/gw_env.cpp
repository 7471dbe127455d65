/*
 * The session environment: its construction for a worker or special-
 * connection session, and the end of a session.
 *
 * An environment is built complete in a local and only then published to
 * its slot (gw_session_publish): the raise function and other threads find
 * a session through the slot, and must never meet half of one. The build
 * runs inside a try block; a failure (memory, say) gives back what was made
 * and refuses that connection only, closing its socket.
 *
 * A session that cannot be set up is ended at once: its socket is closed and
 * its environment freed, so a failed greeting leaks neither to the slot's next
 * session. Every attached socket, descriptor 0 included, is closed when its
 * session ends, whether or not it was ever greeted.
 *
 * A worker session counts among its peer host's connections waiting for
 * their logon (gateway/session/gw_peer_hosts.h) from its set-up until it
 * logs on or ends; one the host has no room for is closed before its
 * greeting.
 *
 * The end of the gateway's last session gives the memory malloc holds free
 * back to the system (see gw_close).
 *
 * The session's Oracle side ends under the slot's cancel lock
 * (gateway/session/gw_thread.h), so a cancel from another thread never uses a handle
 * set that is being freed.
 */
#include "gateway/session/gw_env.h"

#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/net/zr_network.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_env.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_log_tally.h"
#include "gateway/session/gw_peer_hosts.h"
#include "gateway/session/gw_session_alloc.h"
#include "gateway/session/gw_session_ref.h"
#include "platform/mutex.h"
#include "zrstr/zrstr_charset.h"

gw_session_conf_t gw_session_conf = {ZRSTR_CHARSET_COUNT, 0};

namespace {

constexpr int32_t kDefaultCharsetId = 2;  // MSWIN949
constexpr const char* kDefaultNlsLang = "MSWIN949";

// Gives back an environment whose build raised: its session allocator (with
// everything taken from it) and its record.
struct env_undo_ {
    allocator_t* slot_allocator;
    gw_env_t* env;  // nullptr once the build is complete
    ~env_undo_() {
        if (env == nullptr) return;
        if (env->allocator != nullptr) region_alloc_delete(env->allocator);
        allocator_free(slot_allocator, env, __FILE__, __LINE__);
    }
};

// While its session is being built a thread has no session error stack for
// a raise to record on (the raise function would end the process): the
// set-up lends it one of its own, found through this finder.
thread_local zr_err_stack_t* setup_stack_ = nullptr;
gw_err_stack_finder_t replaced_finder_ = nullptr;

// The session environments published and not yet freed, every thread's.
std::atomic<int32_t> live_sessions_{0};

zr_err_stack_t* find_setup_stack_() {
    return setup_stack_ != nullptr ? setup_stack_ : gw_find_err_stack_with(&replaced_finder_);
}

// Builds and publishes the slot's session environment inside a try block:
// false, with the socket closed, when it could not be built.
bool set_up_(gw_thr_t* slot, int32_t fd, const char* progname) {
    static std::once_flag installed;
    std::call_once(installed, [] { gw_install_err_stack_finder(find_setup_stack_, &replaced_finder_); });
    zr_err_stack_t stack;
    zr_err_stack_init(&stack, slot->allocator);
    setup_stack_ = &stack;
    int32_t failed = 0;
    client_try([&] { gw_env_init(slot, progname); }, [&](int32_t code) { failed = code; });
    setup_stack_ = nullptr;
    zr_err_stack_destroy(&stack);
    if (failed == 0) return true;
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "SESSION SET-UP FAILED [%d]", failed);
    (void)zr_network_close(fd);
    return false;
}

// Sets up the environment of a special-connection session on `fd`: false,
// with the socket closed, when it could not be built.
bool set_up_special_(gw_thr_t* slot, int32_t fd, const char* progname) {
    if (!set_up_(slot, fd, progname)) return false;
    if (zr_network_init() != 0) {
        const int error = errno;
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSAStartup failed. Error-%d", error);
        gw_fatal(__FILE__, __LINE__, "WSAStartup failed. Error-%d", error);
    }
    slot->env->conn->special_port = 1;
    gw_zrconn_set_socket(slot->env->conn, fd);
    return true;
}

// Connections closed at their set-up for their host's pending logons.
gw_log_tally_t refused_for_host_ = {"CONNECTIONS CLOSED, THEIR HOST HAS LOGON_PENDING_PER_HOST WAITING", 0, 0};

// Counts the worker session's connection among its host's logons pending:
// false, the session ended and its socket closed, when the host has no room.
bool admit_pending_logon_(gw_thr_t* slot) {
    gw_zrconn_t* conn = slot->env->conn;
    if (gw_peer_host_pending_begin(conn->peer_host)) {
        conn->logon_counted = 1;
        return true;
    }
    gw_log_tally_add(&refused_for_host_);
    gw_zrconn_drop(conn);
    gw_close(slot);
    return false;
}

}  // namespace

extern "C" int32_t gw_session_charset_id(int32_t configured, const char* nls_lang) {
    if (configured >= 0 && configured < ZRSTR_CHARSET_COUNT) return configured;
    if (nls_lang == nullptr) return kDefaultCharsetId;
    for (int32_t id = 0; id < ZRSTR_CHARSET_COUNT; ++id) {
        const char* name = zrstr_charsets[id].name;
        if (strncasecmp(name, nls_lang, ZRSTR_NAME_SIZE) == 0) return id;
    }
    return kDefaultCharsetId;
}

extern "C" void gw_env_init(gw_thr_t* slot, const char* progname) {
    auto* env = static_cast<gw_env_t*>(allocator_calloc(slot->allocator, sizeof(gw_env_t), __FILE__, __LINE__));
    env_undo_ undo{slot->allocator, env};
    env->allocator = gw_session_allocator_new(slot->allocator, __FILE__, __LINE__);
    env->conn = gw_zrconn_new(env->allocator);
    env->dblink = gw_dblink_new(env->allocator);
    env->conn->dblink = env->dblink;
    env->charset_id = gw_session_charset_id(
        gw_session_conf.character_set, zr_getenv_alt("ZR_NLS_LANG", "KQ_NLS_LANG", kDefaultNlsLang));
    std::strncpy(env->progname, progname, sizeof env->progname - 1);
    env->pid = static_cast<int32_t>(getpid());
    env->thread_id = static_cast<int32_t>(gw_thr_id());
    undo.env = nullptr;
    live_sessions_.fetch_add(1, std::memory_order_relaxed);
    gw_session_publish(slot, env);
}

extern "C" void gw_env_free(gw_thr_t* slot) {
    // The slot stops naming the session first, and no other thread holds it
    // once this returns: nothing may reach a session that is being freed.
    gw_env_t* env = gw_session_unpublish(slot);
    if (env == nullptr) return;
    gw_zrconn_free(env->allocator, env->conn);
    gw_dblink_free(env->allocator, env->dblink);
    region_alloc_delete(env->allocator);
    allocator_free(slot->allocator, env, __FILE__, __LINE__);
    live_sessions_.fetch_sub(1, std::memory_order_acq_rel);
}

extern "C" int32_t gw_env_attach(gw_env_t* env, int32_t mode) {
    if (mode == GW_ENV_MODE_BOOT) {
        const int32_t rc = gw_boot(env->conn);
        if (rc != 0) return rc;
    }
    return gw_connect(env);
}

extern "C" bool gw_wthr_init(gw_thr_t* slot, int32_t fd, int32_t mode, const char* progname) {
    if (!set_up_(slot, fd, progname)) return false;
    if (zr_network_init() != 0) {
        const int error = errno;
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "WSAStartup FAILED [%d,%d]", error, error);
        gw_fatal(__FILE__, __LINE__, "WSAStartup FAILED [%d,%d]", error, error);
    }
    gw_zrconn_set_socket(slot->env->conn, fd);
    if (!admit_pending_logon_(slot)) return false;
    if (gw_env_attach(slot->env, mode) != 0) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "AUTHENTIFICATION FAILED");
        gw_close(slot);
        return false;
    }
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "WTHR INIT SUCCEEDED [fd=%d, progname=%s]", fd,
                     slot->env->progname);
    return true;
}

extern "C" bool gw_worker_init(gw_thr_t* slot, int32_t fd, int32_t, const char* progname) {
    if (!set_up_special_(slot, fd, progname)) return false;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "connection socket descriptor = [%d], progname = [%s]",
                     fd, slot->env->progname);
    return true;
}

extern "C" bool gw_special_takeover(gw_thr_t* slot, int32_t fd, const uint8_t* arrived, uint32_t length,
                                    const char* progname) {
    if (!set_up_special_(slot, fd, progname)) return false;
    if (!admit_pending_logon_(slot)) return false;
    gw_zrconn_t* conn = slot->env->conn;
    length = std::min<uint32_t>(length, GW_READ_AHEAD);
    std::memcpy(conn->ahead, arrived, length);
    conn->ahead_start = 0;
    conn->ahead_end = length;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "SECOND PORT CONNECTION TAKEN OVER [fd=%d]", fd);
    return true;
}

extern "C" void gw_env_log_refusals(void) { gw_log_tally_flush(&refused_for_host_); }

extern "C" void gw_env_logon_settled(gw_env_t* env) {
    gw_zrconn_t* conn = env->conn;
    if (!conn->logon_counted) return;
    conn->logon_counted = 0;
    gw_peer_host_pending_end(conn->peer_host);
}

extern "C" void gw_close(gw_thr_t* slot) {
    gw_env_t* env = slot->env;
    if (env == nullptr) return;
    if (gw_zrconn_close(env->conn) == 0) {
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "ZORVAN CONNECTION CLOSED");
    } else {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "ZORVAN CONNECTION CLOSING FAILED");
    }
    if (env->conn->protocol_errors != 0)
        client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "PROTOCOL ERRORS IN SESSION: %u",
                         env->conn->protocol_errors);
    gw_env_logon_settled(env);
    // A cancel reads the handle set under the slot's cancel lock, and only
    // of a logged-on session: a cancel in progress finishes first, a later
    // one finds the session logged off. The Oracle side then ends without
    // the lock, so a server that hangs in the teardown holds no cancel of
    // the special port's thread.
    {
        zr::MutexLock hold(slot->cancel_lock);
        env->dblink->logged_on = 0;
    }
    const int32_t disconnected = gw_oraconn_disconnect(env->dblink);
    if (disconnected == 0) {
        client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "REMOTE CONNECTION CLOSED");
    } else {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "REMOTE CONNECTION CLOSING FAILED");
    }
    gw_env_free(slot);
    // Once no session is left, what the sessions freed goes back to the
    // system. malloc keeps freed pieces in its arenas for reuse, and across
    // many sessions on many threads those pieces held most of an idle
    // gateway's memory, a little more after every wave of sessions. The trim
    // walks every arena under its lock and gives back pages that the next
    // requests fault in again (their zeroing, and the TLB flush of every CPU
    // for each range given back): at every session's end it cost busy
    // sessions more CPU than their requests did, so it waits until the
    // gateway is idle. Under the address sanitizer the blocks come from its
    // allocator, not from malloc's arenas, which it leaves unset: there is
    // nothing to trim, and the walk reads them.
#ifndef __SANITIZE_ADDRESS__
    if (live_sessions_.load(std::memory_order_acquire) == 0) (void)malloc_trim(0);
#endif
}
