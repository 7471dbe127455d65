// Small helpers for tests of the region allocator.
#pragma once

#include <memory>
#include <source_location>

#include "common/alloc/allocator.h"
#include "common/region/region_alloc.h"

namespace zr_test {

struct RegionDeleter {
    void operator()(allocator_t* a) const { region_alloc_delete(a); }
};
// Deletes the allocator (and everything under it) at the end of the scope.
using RegionPtr = std::unique_ptr<allocator_t, RegionDeleter>;

// The new allocator names the test's own line as its creator.
inline allocator_t* new_region_child(allocator_t* parent,
                                     std::source_location where = std::source_location::current()) {
    return real_sys_region_allocator_new_clnt(parent, where.file_name(), where.line());
}

inline RegionPtr new_region_allocator(allocator_t* parent = &_system_allocator,
                                      std::source_location where = std::source_location::current()) {
    return RegionPtr(new_region_child(parent, where));
}

inline CLI_alloc_t* cli(allocator_t* a) { return reinterpret_cast<CLI_alloc_t*>(a); }

}  // namespace zr_test
