// Cursors of the test backend: per-session pools of result-set cursors,
// lowest free ids, and the count of live cursors that tests check for leaks;
// with them the sessions logged on and not yet disconnected, which a
// scripted statement reports (Outcome::kLoggedOnSessions).
//
// A session's record names every cursor it made and has not destroyed, the
// one a request holds included: a thread that faults mid-request never
// releases that one, and the session's disconnect on its death path destroys
// it with the pooled ones, as a cursor table owns all its cursors.
#include <atomic>
#include <bit>
#include <map>
#include <mutex>
#include <set>

#include "backend_internal.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_reply.h"
#include "gateway/session/gw_session.h"

namespace zr_test::gw_backend {

namespace {

struct SessionCursors {
    uint64_t ids = 0;  // bit n: id n in use
    std::map<int32_t, gw_csr*> live;    // every cursor not destroyed, by id
    std::map<int32_t, gw_csr*> pooled;  // those kept between requests
};

std::mutex mutex_;
std::map<const gw_dblink_t*, SessionCursors> sessions_;
std::set<const gw_dblink_t*> logged_on_;
std::atomic<size_t> live_{0};

[[noreturn]] void raise_(int32_t code) {
    gw_throw_err(__FILE__, __LINE__, "gw_csr_get", nullptr, 0, code);
    __builtin_unreachable();
}

// The SQL text of a request that makes a new cursor.
std::string sql_of_(const zrmsg_t* msg) {
    const zrmsg_str_t* text = nullptr;
    switch (msg->type) {
        case ZRMSG_PREPARE: text = &reinterpret_cast<const zrmsg_prepare_t*>(msg)->f0; break;
        case ZRMSG_EXECDIR: text = &reinterpret_cast<const zrmsg_execdir_t*>(msg)->f2; break;
        case ZRMSG_PREPARE_EXECUTE: text = &reinterpret_cast<const zrmsg_prepare_execute_t*>(msg)->f0; break;
        case ZRMSG_PREPARE_BATCHUPDATE: text = &reinterpret_cast<const zrmsg_prepare_batchupdate_t*>(msg)->f0; break;
        default: raise_(ERROR_GW_CURSOR_OPEN_FAILED);
    }
    return std::string(text->ptr != nullptr ? text->ptr : "", static_cast<size_t>(text->len));
}

gw_csr* new_cursor_(SessionCursors& session, const std::string& sql) {
    if (session.ids == ~uint64_t{0}) raise_(ERROR_GW_CURSOR_OPEN_FAILED);
    auto* csr = new gw_csr;
    csr->id = std::countr_one(session.ids);
    session.ids |= uint64_t{1} << csr->id;
    csr->sql = sql;
    csr->step = internal::lookup(sql);
    session.live[csr->id] = csr;
    ++live_;
    return csr;
}

void destroy_(SessionCursors& session, gw_csr* csr) {
    session.ids &= ~(uint64_t{1} << csr->id);
    session.live.erase(csr->id);
    delete csr;
    --live_;
}

}  // namespace

size_t live_cursors() { return live_.load(); }

namespace internal {

void fault_holding_cursor_lock() {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_at_scripted_address();
}

void logged_on(const gw_dblink_t* dblink) {
    std::lock_guard<std::mutex> lock(mutex_);
    logged_on_.insert(dblink);
}

size_t logged_on_sessions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logged_on_.size();
}

}  // namespace internal

}  // namespace zr_test::gw_backend

using namespace zr_test::gw_backend;

extern "C" gw_csr_t* gw_csr_get(gw_dblink_t* dblink, gw_msgbuf_t* request) {
    if (request->record->type == ZRMSG_PREPARE_BATCHUPDATE2) raise_(ERROR_GW_CURSOR_OPEN_FAILED);
    const int32_t id = gw_msg_get_csr_id(request);
    std::unique_lock<std::mutex> lock(mutex_);
    SessionCursors& session = sessions_[dblink];
    if (id == GW_NO_CURSOR_ID) {
        const std::string sql = sql_of_(request->record);
        return new_cursor_(session, sql);
    }
    const auto found = session.pooled.find(id);
    if (found == session.pooled.end()) {
        if (request->record->type == ZRMSG_CLOSE_CSR) return nullptr;
        lock.unlock();
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CURSOR NOT FOUND");
        raise_(ERROR_GW_INVALID_PROTOCOL);
    }
    gw_csr* csr = found->second;
    session.pooled.erase(found);
    return csr;
}

extern "C" void gw_csr_release(gw_csr_t* csr, gw_dblink_t* dblink) {
    std::lock_guard<std::mutex> lock(mutex_);
    SessionCursors& session = sessions_[dblink];
    if (csr->keep) {
        session.pooled[csr->id] = csr;
    } else {
        destroy_(session, csr);
    }
}

extern "C" int32_t gw_csr_close(gw_csr_t* csr, gw_dblink_t*, gw_msgbuf_t* reply, zr_err_stack_t*) {
    if (csr != nullptr) csr->keep = false;
    gw_msg_ok_reply(reply, nullptr);
    return 0;
}

extern "C" int32_t gw_oraconn_disconnect(gw_dblink_t* dblink) {
    std::lock_guard<std::mutex> lock(mutex_);
    logged_on_.erase(dblink);
    const auto found = sessions_.find(dblink);
    if (found == sessions_.end()) return 0;
    SessionCursors& session = found->second;
    while (!session.live.empty()) destroy_(session, session.live.begin()->second);
    sessions_.erase(found);
    return 0;
}
