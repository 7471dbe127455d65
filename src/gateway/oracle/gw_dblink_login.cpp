/*
 * The logon-time requests: the session key (always empty) and the logon
 * itself, which builds the handle set and answers by protocol version (2.1
 * the session formats, 2.2 and later the process and session identity).
 *
 * A failed logon leaves its handle set in the record so its error can be
 * read; a further logon frees that set, and the server connection it may
 * hold, before it builds a new one.
 */
#include <algorithm>
#include <cstring>

#include "common/err/client_try.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_backend.h"
#include "gw_oracle/gw_handle.h"
#include "platform/mutex.h"

namespace {

constexpr int32_t kProtocolMajor = 2;
constexpr int32_t kProtocolMinor = 15;
constexpr int32_t kSessInfoEntries = 14;

struct sess_info_ {
    int32_t id;
    const char* text;
};

// The session formats a 2.1 server is told; the other entries are empty.
constexpr sess_info_ kSessInfo[] = {
    {0, "YYYY/MM/DD HH24:MI:SS"},
    {1, "HH24:MI:SSXFF"},
    {2, "YYYY/MM/DD HH24:MI:SSXFF"},
    {3, "YYYY/MM/DD HH24:MI:SSXFF"},
    {4, nullptr},
    {5, nullptr},
    {6, "YYYY/MM/DD HH24:MI:SSXFF TZH:TZM"},
    {7, "Asia/Seoul"},
    {8, nullptr},
};

[[noreturn]] void refuse_protocol_(int32_t major, int32_t minor) {
    client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "Invalid Protocol [GW:v%d.%d, SERVER:v%d.%d]",
                     kProtocolMajor, kProtocolMinor, major, minor);
    gw_throw_err(__FILE__, __LINE__, "gw_dblink_login", nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    __builtin_unreachable();
}

void copy_text_(char (&field)[GW_LOGON_TEXT_SIZE], const zrmsg_str_t& text) {
    const size_t len = text.len > 0 ? std::min<size_t>(static_cast<size_t>(text.len), sizeof field - 1) : 0;
    std::memset(field, 0, sizeof field);
    if (len != 0) std::memcpy(field, text.ptr, len);
}

void sess_info_reply_(gw_msgbuf_t* reply) {
    // Entries of a reply being built: taken from the send array's allocator,
    // which the reset frees them to.
    auto* entries = static_cast<zrmsg_struct0_t*>(allocator_calloc(
        reply->msg.allocator, sizeof(zrmsg_struct0_t) * kSessInfoEntries, __FILE__, __LINE__));
    for (int32_t i = 0; i < kSessInfoEntries; ++i) entries[i].f0 = i;
    for (const sess_info_& info : kSessInfo) zrmsg_set_struct0(&entries[info.id], info.id, info.text);
    reply->record->tsn = 0;
    zrmsg_set_sess_info_reply(reply->record, 0, 0, kSessInfoEntries, entries);
}

zr_mutex_t* cancel_lock_of_(const gw_env_t* env) {
    const gw_thr_t* slot = gw_thr_slot(static_cast<uint32_t>(env->thread_id));
    return slot != nullptr ? slot->cancel_lock : nullptr;
}

// Makes `handle` the record's handle set and returns the former one.
gw_handle* swap_handle_(zr_mutex_t* cancel_lock, gw_dblink_t* dblink, gw_handle* handle) {
    zr::MutexLock hold(cancel_lock);
    gw_handle* former = dblink->handle;
    dblink->handle = handle;
    return former;
}

}  // namespace

extern "C" void gw_dblink_sesskey_reply(gw_env_t* env) {
    gw_msgbuf_t* reply = &env->conn->send;
    reply->record->tsn = 0;
    zrmsg_set_sesskey_reply(reply->record, nullptr);
    reply->ready = 1;
}

extern "C" void gw_dblink_login(gw_env_t* env) {
    gw_dblink_t* dblink = env->dblink;
    ZR_ASSERT(dblink != NULL);
    zr_err_stack_clear(&dblink->err_stack);
    const auto* request = reinterpret_cast<const zrmsg_auth_req_with_ver_t*>(env->conn->recv.record);
    const int32_t major = request->f0, minor = request->f1;
    if (major < kProtocolMajor) refuse_protocol_(major, minor);
    if (dblink->logged_on)
        gw_throw_err(__FILE__, __LINE__, "gw_dblink_login", nullptr, 0, ERROR_GW_DUPLICATED_CONNECT_REQUEST);
    dblink->local_trans = (request->f8 >> 1) & 1;
    copy_text_(dblink->connect_str, request->f4);
    copy_text_(dblink->user, request->f3);
    copy_text_(dblink->password, request->f5);
    if ((request->f8 & 1) != 0) env->conn->big_endian_offsets = 1;
    // A cancel reads the handle set under the slot's cancel lock: the set
    // changes hands under it, and is built and freed while no cancel sees it.
    zr_mutex_t* cancel_lock = cancel_lock_of_(env);
    if (gw_handle* failed = swap_handle_(cancel_lock, dblink, nullptr)) {
        gw_handle_free(dblink->allocator, failed);
        allocator_free(dblink->allocator, failed, __FILE__, __LINE__);
    }
    swap_handle_(cancel_lock, dblink, gw_handle_make(env, dblink));
    // The session logs the refusal (a warning, within the log limits).
    if (!dblink->logged_on) client_throw(gw_make_zr_err_stack(dblink->handle, &dblink->err_stack));
    gw_msgbuf_t* reply = &env->conn->send;
    if (major == kProtocolMajor && minor == 1) {
        sess_info_reply_(reply);
    } else if (major == kProtocolMajor && minor >= 2) {
        reply->record->tsn = 0;
        zrmsg_set_dblink_logon_reply(reply->record, env->pid, env->progname, env->thread_id, env->sid);
    } else {
        refuse_protocol_(major, minor);
    }
    reply->ready = 1;
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "LOGON SUCCEEDED");
}
