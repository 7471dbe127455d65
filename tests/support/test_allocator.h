// An allocator for tests over the C heap. It hands out blocks full of garbage
// (so a field or byte that code forgets to write shows), counts its live
// blocks and the bytes it handed out, can be told to fail at once or after a
// number of allocations, and raises out-of-memory through its throw slot as a
// region allocator does (gw_throw_err: the thread needs a session stack).
#pragma once

#include <cstdlib>
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/sys/zr_err_codes.h"

namespace zr_test {

// Standard layout with the allocator header first, so the slots can get back
// from the header to the object.
struct TestAllocator {
    static constexpr unsigned char kGarbage = 0xA5;

    TestAllocator() {
        std::memset(&base, 0, sizeof base);
        base.kind = ALLOCATOR_KIND_REGION;
        base.ops = &kOps;
        zr_list_init(&base.sibling);
        zr_list_init(&base.children);
    }
    TestAllocator(const TestAllocator&) = delete;
    TestAllocator& operator=(const TestAllocator&) = delete;

    allocator_t* get() { return &base; }

    allocator_t base;
    int live = 0;              // blocks handed out and not yet freed
    int64_t handed_out = 0;    // bytes of every block handed out, freed or not
    bool failing = false;      // every allocation answers NULL
    int fail_after = -1;       // >= 0: allocations that still succeed before all fail

    static TestAllocator* self(allocator_t* a) { return reinterpret_cast<TestAllocator*>(a); }
    // Whether this allocation must fail; counts fail_after down.
    static bool refuse(allocator_t* a) {
        TestAllocator* t = self(a);
        if (t->failing || t->fail_after == 0) return true;
        if (t->fail_after > 0) t->fail_after--;
        return false;
    }
    static void* alloc(allocator_t* a, int64_t size, const char*, uint32_t) {
        if (refuse(a)) return nullptr;
        void* block = std::malloc(static_cast<size_t>(size));
        if (block == nullptr) return nullptr;
        std::memset(block, kGarbage, static_cast<size_t>(size));
        self(a)->live++;
        self(a)->handed_out += size;
        return block;
    }
    static void* calloc_(allocator_t* a, int64_t size, const char* file, uint32_t line) {
        void* block = alloc(a, size, file, line);
        if (block != nullptr) std::memset(block, 0, static_cast<size_t>(size));
        return block;
    }
    static void* realloc_(allocator_t* a, void* block, int64_t size, const char*, uint32_t) {
        if (refuse(a)) return nullptr;
        void* moved = std::realloc(block, static_cast<size_t>(size));
        if (moved == nullptr) return nullptr;
        if (block == nullptr) self(a)->live++;
        self(a)->handed_out += size;
        return moved;
    }
    static void free_(allocator_t* a, void* block, const char*, uint32_t) {
        if (block == nullptr) return;
        self(a)->live--;
        std::free(block);
    }
    static void destroy(allocator_t*) {}
    static void throw_(allocator_t*) {
        gw_throw_err(__FILE__, __LINE__, "throw_", nullptr, 0, ERROR_OUT_OF_PHYSICAL_MEM);
    }
    static constexpr allocator_ops_t kOps = {alloc, alloc, calloc_, realloc_, free_, destroy, nullptr, throw_};
};

}  // namespace zr_test
