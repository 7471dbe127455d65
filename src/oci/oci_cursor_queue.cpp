/*
 * The per-cursor queue of a link (see oci_cursor_queue.h).
 */
#include "oci_cursor_queue.h"

#include <iterator>

namespace oci {

// Hands out each cursor's batches in the order they were queued, and can lift a whole queue out
// and put it back ahead of later arrivals.
bool CursorQueue::has_batch(const std::string& cursor) const {
    auto found = batches_.find(cursor);
    return found != batches_.end() && !found->second.empty();
}

bool CursorQueue::pop(const std::string& cursor, Batch& out) {
    auto found = batches_.find(cursor);
    if (found == batches_.end() || found->second.empty()) return false;
    out = std::move(found->second.front());
    found->second.pop_front();
    // An emptied queue leaves the map, so drained cursors do not pile up.
    if (found->second.empty()) batches_.erase(found);
    return true;
}

std::deque<Batch> CursorQueue::take(const std::string& cursor) {
    auto found = batches_.find(cursor);
    if (found == batches_.end()) return {};
    std::deque<Batch> taken = std::move(found->second);
    batches_.erase(found);
    return taken;
}

void CursorQueue::restore(const std::string& cursor, std::deque<Batch> batches) {
    if (batches.empty()) return;
    std::deque<Batch>& queued = batches_[cursor];
    // With A and B taken and C queued since, C is appended to the argument, giving A, B, C.
    std::move(queued.begin(), queued.end(), std::back_inserter(batches));
    queued = std::move(batches);
}

void CursorQueue::clear(const std::set<std::string>& keep) {
    for (auto it = batches_.begin(); it != batches_.end();)
        it = keep.count(it->first) ? std::next(it) : batches_.erase(it);
    // Pending closes of cursors outside `keep` are dropped too, so none is sent for a cursor that
    // is gone.
    std::erase_if(closes_, [&](const std::string& name) { return keep.count(name) == 0; });
}

}  // namespace oci
