/*
 * The growable byte buffer under every message buffer.
 *
 * An array owns a region allocator of its own, made under its owner's; its
 * data block comes from there. Growth is computed in 64 bits, so no need can
 * wrap the capacity: a need beyond what a u32 capacity can hold is refused as
 * an out-of-memory error.
 */
#include <cstdint>

#include "common/err/gw_raise.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/session/gw_conn.h"
#include "gateway/session/gw_session_alloc.h"

extern "C" void gw_array_init(allocator_t* owner, gw_array_t* array) {
    array->allocator = gw_session_allocator_new(owner, __FILE__, __LINE__);
    array->data = static_cast<uint8_t*>(
        allocator_alloc(array->allocator, GW_ARRAY_INITIAL_CAPACITY, __FILE__, __LINE__));
    array->capacity = GW_ARRAY_INITIAL_CAPACITY;
    array->used = 0;
}

extern "C" gw_array_t* gw_array_new(allocator_t* owner) {
    auto* array = static_cast<gw_array_t*>(allocator_calloc(owner, sizeof(gw_array_t), __FILE__, __LINE__));
    // Gives back what a raise inside the set-up left: the array's allocator
    // (with its data, if any) and the record.
    struct undo_ {
        allocator_t* owner;
        gw_array_t* array;
        ~undo_() {
            if (array == nullptr) return;
            if (array->allocator != nullptr) region_alloc_delete(array->allocator);
            allocator_free(owner, array, __FILE__, __LINE__);
        }
    } undo{owner, array};
    gw_array_init(owner, array);
    undo.array = nullptr;
    return array;
}

extern "C" void gw_array_free(allocator_t* owner, gw_array_t* array) {
    region_alloc_delete(array->allocator);
    allocator_free(owner, array, __FILE__, __LINE__);
}

extern "C" uint32_t gw_array_reserve(gw_array_t* array, uint64_t needed) {
    if (needed <= array->capacity && array->data != nullptr) return array->used;
    if (needed > UINT32_MAX)
        gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_OUT_OF_PHYSICAL_MEM);
    uint64_t capacity = 2 * static_cast<uint64_t>(array->capacity);
    if (capacity < needed) capacity = needed;
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    if (capacity == 0) capacity = GW_ARRAY_INITIAL_CAPACITY;
    // The row packer may have freed the data block; the contents then need
    // no keeping.
    void* grown = array->data == nullptr
                      ? allocator_alloc(array->allocator, static_cast<int64_t>(capacity), __FILE__, __LINE__)
                      : allocator_realloc(array->allocator, array->data, static_cast<int64_t>(capacity),
                                          __FILE__, __LINE__);
    array->data = static_cast<uint8_t*>(grown);
    array->capacity = static_cast<uint32_t>(capacity);
    return array->used;
}

extern "C" void gw_array_clear(gw_array_t* array) { array->used = 0; }

extern "C" void gw_array_free_data(gw_array_t* array) {
    if (array->data != nullptr) allocator_free(array->allocator, array->data, __FILE__, __LINE__);
    array->data = nullptr;
    array->capacity = 0;
    array->used = 0;
}
