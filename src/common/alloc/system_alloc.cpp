/*
 * The system allocator: the one static allocator over the process heap, root
 * of every allocator tree. It takes no lock (the heap serialises itself),
 * cannot be deleted and has neither a dump nor a throw slot; the throwing front
 * operations raise directly for it (allocator_raise_exhausted).
 *
 * Here too is the out-of-memory raise of every allocator. It goes through a
 * handler because raising means recording an error, which the error layer
 * above does with allocators of its own.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "common/alloc/allocator.h"

namespace {

void* system_alloc_(allocator_t*, int64_t size, const char*, uint32_t) {
    if (size < 0) return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

void* system_calloc_(allocator_t*, int64_t size, const char*, uint32_t) {
    if (size < 0) return nullptr;
    return std::calloc(1, static_cast<size_t>(size));
}

void* system_realloc_(allocator_t*, void* block, int64_t size, const char*, uint32_t) {
    if (size < 0) return nullptr;
    // realloc(p, 0) would free the block and answer NULL, which callers read
    // as "out of memory, old block intact".
    return std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
}

void system_free_(allocator_t*, void* block, const char*, uint32_t) { std::free(block); }

void system_destroy_(allocator_t*) { ZR_ASSERT(0); }

std::atomic<allocator_out_of_memory_handler_t> out_of_memory_handler_{nullptr};

const allocator_ops_t system_ops_ = {
    system_alloc_, system_alloc_, system_calloc_, system_realloc_,
    system_free_,  system_destroy_, nullptr,      nullptr,
};

}  // namespace

extern "C" {

// Exported as a plain data symbol.
allocator_t _system_allocator = {
    ALLOCATOR_KIND_SYSTEM,
    &system_ops_,
    "SYSTEM_ALLOC",
    __FILE__,
    __LINE__,
    0,
    nullptr,
    nullptr,
    {&_system_allocator.sibling, &_system_allocator.sibling},
    {&_system_allocator.children, &_system_allocator.children},
};

void allocator_raise_exhausted(allocator_t* allocator) {
    if (allocator->ops->throw_ != nullptr) allocator->ops->throw_(allocator);
    allocator_raise_out_of_memory(__FILE__, __LINE__, __func__);
}

void allocator_raise_out_of_memory(const char* file, uint32_t line, const char* function) {
    const allocator_out_of_memory_handler_t handler =
        out_of_memory_handler_.load(std::memory_order_acquire);
    if (handler != nullptr) handler(file, line, function);
    // No handler, or one that returned: nothing can take the failure.
    assert_report_args("out of memory", 0, zr_path_basename(file), static_cast<int>(line),
                       function);
    assert_abort();
}

void allocator_set_out_of_memory_handler(allocator_out_of_memory_handler_t handler) {
    out_of_memory_handler_.store(handler, std::memory_order_release);
}

char* gw_alloc_strdup(allocator_t* allocator, const char* str, const char* file, uint32_t line) {
    int64_t size = static_cast<int64_t>(std::strlen(str)) + 1;
    auto* copy = static_cast<char*>(allocator_alloc(allocator, size, file, line));
    std::memcpy(copy, str, static_cast<size_t>(size));
    return copy;
}

}  // extern "C"
