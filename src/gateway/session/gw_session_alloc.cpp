/*
 * Makes a session's region allocator under the given parent and marks it thread-owned before
 * returning it.
 */
#include "gateway/session/gw_session_alloc.h"

#include "common/region/region_alloc.h"

extern "C" allocator_t* gw_session_allocator_new(allocator_t* parent, const char* file, uint32_t line) {
    allocator_t* allocator = real_sys_region_allocator_new_clnt(parent, file, line);
    region_alloc_set_thread_owned(allocator);
    return allocator;
}
