// The prepared branches of this process's live sessions; see gw_trans_live.h.
#include "gw_trans_live.h"

#include <mutex>
#include <set>
#include <string>

namespace {

// Guards branches_; nothing else is done under it.
std::mutex mutex_;
// Format, gtrid length, gtrid and qualifier of each branch.
std::set<std::string> branches_;

std::string key_(const XID& xid) {
    return std::to_string(xid.formatID) + ":" + std::to_string(xid.gtrid_length) + ":" +
           std::string(xid.data, static_cast<size_t>(xid.gtrid_length + xid.bqual_length));
}

}  // namespace

void gw_trans_live_enter(const XID& xid) {
    std::string key = key_(xid);
    std::lock_guard<std::mutex> lock(mutex_);
    branches_.insert(std::move(key));
}

void gw_trans_live_leave(const XID& xid) {
    const std::string key = key_(xid);
    std::lock_guard<std::mutex> lock(mutex_);
    branches_.erase(key);
}

bool gw_trans_live_holds(const XID& xid) {
    const std::string key = key_(xid);
    std::lock_guard<std::mutex> lock(mutex_);
    return branches_.count(key) != 0;
}
