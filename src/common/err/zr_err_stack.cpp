/*
 * The error stack of a session: a singly linked list of records, newest on
 * top, with its counters.
 *
 * Invariants:
 *   - count is the length of the list from top, usrcount the number of its
 *     records with is_usrerr set;
 *   - next_seq is the sequence the next pushed record receives; it only grows
 *     (clearing keeps it), so a sequence taken as a mark stays meaningful for
 *     zr_err_stack_truncate;
 *   - every record on the list and the reserve belong to the stack's
 *     allocator and are freed to it.
 *
 * The reserve is one record taken in advance without raising. When a raise
 * cannot get memory for its record, it takes the reserve instead and pushes
 * it like any other record, so clearing frees it through the normal path.
 * A missing reserve is taken again at the next push or clear that finds
 * memory, so a stack that has recovered from exhaustion has one again.
 */
#include "common/err/zr_err_stack.h"

#include "common/alloc/allocator.h"
#include "common/sys/zr_assert.h"
#include "common/text/zr_dump.h"

namespace {

void take_reserve_(zr_err_stack_t* errstack) {
    errstack->reserve = static_cast<zr_err_inst_t*>(
        allocator_alloc_nothrow(errstack->allocator, sizeof(zr_err_inst_t), __FILE__, __LINE__));
}

void free_records_(zr_err_stack_t* errstack) {
    zr_err_inst_t* errinst = errstack->top;
    while (errinst != nullptr) {
        zr_err_inst_t* below = errinst->next;
        zr_err_inst_free(errinst, errstack->allocator);
        errinst = below;
    }
    errstack->top = nullptr;
    errstack->count = 0;
    errstack->usrcount = 0;
}

}  // namespace

extern "C" {

void zr_err_stack_init(zr_err_stack_t* errstack, allocator_t* allocator) {
    ZR_ASSERT(errstack != NULL);
    errstack->allocator = allocator;
    errstack->count = 0;
    errstack->usrcount = 0;
    errstack->next_seq = 0;
    errstack->top = nullptr;
    take_reserve_(errstack);
}

void zr_err_stack_push(zr_err_stack_t* errstack, zr_err_inst_t* errinst) {
    ZR_ASSERT(errstack != NULL);
    ZR_ASSERT(errinst != NULL);
    errinst->seq = static_cast<int32_t>(errstack->next_seq++);
    errinst->next = errstack->top;
    errstack->top = errinst;
    errstack->count++;
    if (errinst->is_usrerr)
        errstack->usrcount++;
    if (errstack->reserve == nullptr)
        take_reserve_(errstack);
}

// The record is unlinked, not freed: it now belongs to the caller, still as a
// block of the stack's allocator.
zr_err_inst_t* zr_err_stack_pop(zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    zr_err_inst_t* errinst = errstack->top;
    if (errinst == nullptr)
        return nullptr;
    errstack->top = errinst->next;
    errinst->next = nullptr;
    errstack->count--;
    if (errinst->is_usrerr)
        errstack->usrcount--;
    return errinst;
}

zr_err_inst_t* zr_err_stack_top(zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    return errstack->top;
}

uint32_t zr_err_stack_count(const zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    return errstack->count;
}

zr_err_inst_t* zr_err_stack_nth(zr_err_stack_t* errstack, int32_t n) {
    ZR_ASSERT(errstack != NULL);
    if (n < 0 || static_cast<uint32_t>(n) >= errstack->count)
        return nullptr;
    zr_err_inst_t* errinst = errstack->top;
    for (int32_t i = 0; errinst != nullptr && i < n; ++i)
        errinst = errinst->next;
    // A list shorter than count: the stack is corrupt.
    if (errinst == nullptr)
        ZR_ASSERT(false);
    return errinst;
}

int32_t zr_err_stack_top_code(const zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    return errstack->top != nullptr ? errstack->top->code : 0;
}

bool zr_err_stack_top_match(const zr_err_stack_t* errstack, int32_t code, int32_t exc_no1,
                            int32_t exc_no2) {
    ZR_ASSERT(errstack != NULL);
    if (errstack->top == nullptr)
        return code == 0;
    return zr_err_inst_match(errstack->top, code, exc_no1, exc_no2);
}

void zr_err_stack_clear(zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    free_records_(errstack);
    if (errstack->reserve == nullptr)
        take_reserve_(errstack);
}

zr_err_inst_t* zr_err_stack_truncate(zr_err_stack_t* errstack, int32_t mark) {
    ZR_ASSERT(errstack != NULL);
    while (errstack->top != nullptr && errstack->top->seq >= mark)
        zr_err_inst_free(zr_err_stack_pop(errstack), errstack->allocator);
    return errstack->top;
}

void zr_err_stack_move_top(zr_err_stack_t* dst, zr_err_stack_t* src) {
    ZR_ASSERT(dst != NULL && src != NULL);
    zr_err_inst_t* errinst = src->top;
    ZR_ASSERT(errinst != NULL);
    // Copy before popping: when the copy raises for lack of memory, the
    // source still owns its record and nothing leaks.
    zr_err_inst_t* moved = zr_err_inst_copy(dst->allocator, errinst);
    moved->pos = zr_err_default_pos;
    zr_err_inst_free(zr_err_stack_pop(src), src->allocator);
    zr_err_stack_push(dst, moved);
}

zr_err_inst_t* zr_err_stack_take_reserve(zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    zr_err_inst_t* reserve = errstack->reserve;
    errstack->reserve = nullptr;
    return reserve;
}

void zr_err_stack_destroy(zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    free_records_(errstack);
    if (errstack->reserve != nullptr) {
        allocator_free(errstack->allocator, errstack->reserve, __FILE__, __LINE__);
        errstack->reserve = nullptr;
    }
}

void zr_err_stack_dump(zr_dump_t* dump, const zr_err_stack_t* errstack) {
    ZR_ASSERT(errstack != NULL);
    zr_dump_printf(dump, "error stack dump ===================\n");
    zr_dump_printf(dump, "count = %d\n", static_cast<int>(errstack->count));
    zr_dump_printf(dump, "usrcount = %d\n", static_cast<int>(errstack->usrcount));
    for (const zr_err_inst_t* errinst = errstack->top; errinst != nullptr; errinst = errinst->next)
        zr_err_inst_dump(dump, errinst);
    zr_dump_printf(dump, "====================================\n");
}

}  // extern "C"
