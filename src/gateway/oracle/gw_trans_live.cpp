// The prepared branches of this process's live sessions; see gw_trans_live.h.
#include "gw_trans_live.h"

#include <map>
#include <mutex>

namespace {

// Guards holders_(); nothing else is done under it.
std::mutex mutex_;

// Format, gtrid length, gtrid and qualifier of each branch -> the client
// identifier of the session that holds it. Never destroyed: a session may
// still end while the process exits.
std::map<std::string, std::string>& holders_() {
    static auto* holders = new std::map<std::string, std::string>;
    return *holders;
}

std::string key_(const XID& xid) {
    return std::to_string(xid.formatID) + ":" + std::to_string(xid.gtrid_length) + ":" +
           std::string(xid.data, static_cast<size_t>(xid.gtrid_length + xid.bqual_length));
}

}  // namespace

void gw_trans_live_enter(const XID& xid, const char* client_id) {
    std::string key = key_(xid);
    std::string holder = client_id;
    std::lock_guard<std::mutex> lock(mutex_);
    holders_()[std::move(key)] = std::move(holder);
}

void gw_trans_live_leave(const XID& xid) {
    const std::string key = key_(xid);
    std::lock_guard<std::mutex> lock(mutex_);
    holders_().erase(key);
}

std::string gw_trans_live_holder(const XID& xid) {
    const std::string key = key_(xid);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = holders_().find(key);
    return found == holders_().end() ? std::string() : found->second;
}
