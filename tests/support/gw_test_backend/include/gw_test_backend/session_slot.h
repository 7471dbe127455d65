// A thread slot for a test thread: makes the gateway's thread table once per
// process, takes a free slot number for the calling thread (stored as its
// thread number) with a region allocator of its own, and gives everything
// back at the end, closing a session the slot still serves. Thread numbers
// are reused, so any number of tests can run sessions one after another.
#pragma once

#include <cstdint>

#include "gateway/session/gw_thread.h"

namespace zr_test::gw_backend {

class SessionSlot {
  public:
    SessionSlot();
    ~SessionSlot();
    SessionSlot(const SessionSlot&) = delete;
    SessionSlot& operator=(const SessionSlot&) = delete;

    gw_thr_t* get() const { return slot_; }
    uint32_t id() const { return slot_->id; }

  private:
    gw_thr_t* slot_;
};

}  // namespace zr_test::gw_backend
