// Thread slots for test threads; see gw_test_backend/session_slot.h.
#include "gw_test_backend/session_slot.h"

#include <mutex>
#include <vector>

#include "common/region/region_alloc.h"
#include "common/sys/zr_assert.h"
#include "gateway/session/gw_env.h"

namespace zr_test::gw_backend {

namespace {

// Slot 0 is the listener's; test sessions take 2 and above, as workers do.
constexpr uint32_t kSlots = 256;
constexpr uint32_t kFirstWorker = 2;

std::mutex mutex_;
std::vector<bool> taken_(kSlots, false);

// Gives the lowest free number from 2 to 255, so at most 254 slots are out at once. With 2 and 3
// taken and 2 given back, the next call returns 2.
uint32_t take_id_() {
    static std::once_flag once;
    std::call_once(once, [] { gw_thr_table_init(&_system_allocator, kSlots); });
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t id = kFirstWorker; id < kSlots; ++id) {
        if (!taken_[id]) {
            taken_[id] = true;
            return id;
        }
    }
    ZR_ASSERT(!"no free test thread slot");
    return 0;
}

}  // namespace

SessionSlot::SessionSlot() : slot_(gw_thr_slot(take_id_())) {
    slot_->allocator = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    slot_->role = GW_THR_ROLE_WORKER;
    slot_->state = GW_THR_STATE_BUSY;
    gw_thr_set_id(slot_->id);
}

SessionSlot::~SessionSlot() {
    // The session is closed first, while the slot still has its allocator and the thread its
    // number.
    gw_close(slot_);
    region_alloc_delete(slot_->allocator);
    slot_->allocator = nullptr;
    slot_->state = GW_THR_STATE_NEW;
    gw_thr_set_id(0);
    // The number is freed last: from then on another thread may take this slot, and the resets
    // above would overwrite its allocator and state.
    std::lock_guard<std::mutex> lock(mutex_);
    taken_[slot_->id] = false;
}

}  // namespace zr_test::gw_backend
