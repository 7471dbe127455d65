/*
 * The alloc/ folder: the allocator interface and the system allocator at the
 * root of every allocator tree. It uses sys/ only. The region allocator is in
 * region/; an exhausted allocator raises through the function that the error
 * layer installs (allocator_set_out_of_memory_handler), since errors are
 * themselves allocated.
 *
 * The allocator interface. Every allocator begins with the common header
 * allocator_t and behaves through an eight-slot operation table. Callers use
 * the front operations below, never the table, and pass their own source file
 * and line so that a region allocator's debug header names the code that asked
 * for the block.
 *
 * The throwing front operations never return NULL: when the allocator is
 * exhausted they call its throw slot, which raises ERROR_OUT_OF_PHYSICAL_MEM
 * through the installed out-of-memory handler. An allocator without a throw
 * slot (the system allocator) calls the handler directly. The _nothrow forms
 * return NULL and leave the decision to the caller.
 *
 * Ownership: a block belongs to the allocator it came from and is given back
 * with allocator_free on that allocator, or all at once when the allocator is
 * deleted (slot 5).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/sys/zr_assert.h"
#include "platform/mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ALLOCATOR_KIND_SYSTEM = 100,
    ALLOCATOR_KIND_REGION = 101,
    ALLOCATOR_KIND_FIXED_REGION = 102,
};

/* A node of a circular doubly linked list; a head has the same shape and
 * points to itself when the list is empty. */
typedef struct zr_list_node {
    struct zr_list_node* next;
    struct zr_list_node* prev;
} zr_list_node_t;

typedef struct allocator allocator_t;
typedef struct zr_dump zr_dump_t;

typedef struct allocator_ops {
    void* (*alloc)(allocator_t* a, int64_t size, const char* file, uint32_t line);
    void* (*alloc2)(allocator_t* a, int64_t size, const char* file, uint32_t line);
    void* (*calloc)(allocator_t* a, int64_t size, const char* file, uint32_t line);
    /* NULL leaves the old block untouched. */
    void* (*realloc)(allocator_t* a, void* block, int64_t size, const char* file, uint32_t line);
    void (*free)(allocator_t* a, void* block, const char* file, uint32_t line);
    /* Frees the allocator, its children and every block taken from it. */
    void (*destroy)(allocator_t* a);
    void (*dump)(zr_dump_t* dump, allocator_t* a, const char* prefix);
    /* Reports exhaustion; does not return. */
    void (*throw_)(allocator_t* a);
} allocator_ops_t;

struct allocator {
    uint32_t kind;
    const allocator_ops_t* ops;
    char name[40];
    const char* file; /* full path of the code that created the allocator */
    uint32_t line;
    uint8_t flag;
    zr_mutex_t* mutex;   /* NULL in the system allocator, which needs no lock */
    allocator_t* parent; /* NULL for the system allocator */
    zr_list_node_t sibling;  /* link in the parent's children */
    zr_list_node_t children; /* allocators created under this one */
};

/* The one system allocator over the process heap, root of every allocator tree. */
extern allocator_t _system_allocator;

/* List primitives. */
static inline void zr_list_init(zr_list_node_t* head) {
    head->next = head;
    head->prev = head;
}
static inline void zr_list_link(zr_list_node_t* node, zr_list_node_t* prev, zr_list_node_t* next) {
    node->next = next;
    node->prev = prev;
    prev->next = node;
    next->prev = node;
}
/* Given the head as `before`, appends at the tail. */
static inline void zr_list_add_before(zr_list_node_t* node, zr_list_node_t* before) {
    zr_list_link(node, before->prev, before);
}
static inline void zr_list_join(zr_list_node_t* prev, zr_list_node_t* next) {
    prev->next = next;
    next->prev = prev;
}
/* The node's own pointers are left as they were. */
static inline void zr_list_unlink(zr_list_node_t* node) {
    zr_list_join(node->prev, node->next);
}
static inline int zr_list_is_empty(const zr_list_node_t* head) {
    return head->next == head;
}

/* The allocator whose sibling node is `node`. */
static inline allocator_t* allocator_from_sibling(zr_list_node_t* node) {
    return (allocator_t*)((char*)node - offsetof(allocator_t, sibling));
}

/* Raises ERROR_OUT_OF_PHYSICAL_MEM for an exhausted allocator: through its
 * throw slot when it has one, directly otherwise. Never returns. */
ZR_NORETURN void allocator_raise_exhausted(allocator_t* allocator);

/* Raises ERROR_OUT_OF_PHYSICAL_MEM in the name of the given code location
 * through the installed out-of-memory handler; without one (no error layer in
 * the program) reports the location and ends the process. Never returns. */
ZR_NORETURN void allocator_raise_out_of_memory(const char* file, uint32_t line,
                                               const char* function);

/* Raises ERROR_OUT_OF_PHYSICAL_MEM for the given code location; must not
 * return. */
typedef void (*allocator_out_of_memory_handler_t)(const char* file, uint32_t line,
                                                  const char* function);

/* Installs the out-of-memory handler; the error layer installs its raise when
 * the program is loaded. Safe while other threads allocate. */
void allocator_set_out_of_memory_handler(allocator_out_of_memory_handler_t handler);

static inline void* allocator_alloc_nothrow(allocator_t* allocator, int64_t size,
                                            const char* file, uint32_t line) {
    ZR_ASSERT(allocator != NULL);
    return allocator->ops->alloc(allocator, size, file, line);
}

static inline void* allocator_realloc_nothrow(allocator_t* allocator, void* block, int64_t size,
                                              const char* file, uint32_t line) {
    ZR_ASSERT(allocator != NULL);
    return allocator->ops->realloc(allocator, block, size, file, line);
}

static inline void allocator_free(allocator_t* allocator, void* block, const char* file,
                                  uint32_t line) {
    ZR_ASSERT(allocator != NULL);
    allocator->ops->free(allocator, block, file, line);
}

static inline void* allocator_alloc(allocator_t* allocator, int64_t size, const char* file,
                                    uint32_t line) {
    ZR_ASSERT(allocator != NULL);
    void* block = allocator->ops->alloc(allocator, size, file, line);
    if (block == NULL) allocator_raise_exhausted(allocator);
    return block;
}

static inline void* allocator_calloc(allocator_t* allocator, int64_t size, const char* file,
                                     uint32_t line) {
    ZR_ASSERT(allocator != NULL);
    void* block = allocator->ops->calloc(allocator, size, file, line);
    if (block == NULL) allocator_raise_exhausted(allocator);
    return block;
}

static inline void* allocator_realloc(allocator_t* allocator, void* block, int64_t size,
                                      const char* file, uint32_t line) {
    ZR_ASSERT(allocator != NULL);
    void* moved = allocator->ops->realloc(allocator, block, size, file, line);
    if (moved == NULL) allocator_raise_exhausted(allocator);
    return moved;
}

/* Copies a NUL-terminated string into a new block of `allocator` (raises when
 * it is exhausted). The copy belongs to the allocator. */
char* gw_alloc_strdup(allocator_t* allocator, const char* str, const char* file, uint32_t line);

#ifdef __cplusplus
}
#endif
