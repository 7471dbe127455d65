/*
 * The region/ folder: the region allocator, with its consistency checks and
 * dumps. It uses sys/, alloc/ (whose interface it implements) and text/ (its
 * dumps and guard-zone reports).
 *
 * The region allocator: the allocator that owns everything the system keeps.
 * Each thread, session, connection, message buffer, cursor, result set and log
 * handle has one, created as a child of another; deleting an allocator frees
 * every block taken from it and deletes its children first.
 *
 * Memory comes from the process heap in regions (4 KiB at first, then half of
 * what the allocator already holds, at most 1 MiB unless one block needs
 * more). Inside the regions, chunks are managed with exact-size small bins,
 * bitwise tries for sizes of 256 bytes and more, and a designated victim that
 * keeps runs of small requests together; in front of them, a freed chunk of a
 * block up to 1 KiB waits unmerged on an exact-size list for the next request
 * of its size. Every block carries a debug header (allocating file, requested
 * size, line) and two 8-byte guard zones, checked on free and realloc, and on
 * reuse of a chunk from the exact-size lists. A region whose chunks are all
 * free goes back to the heap at once; chunks waiting on the exact-size lists
 * are merged back whenever the allocator would otherwise grow (a region they
 * alone kept goes back then), and every region goes with the last block.
 *
 * A fixed region allocator lives inside a buffer the caller provides, holds
 * its own object in the first chunk of that buffer and never grows; it can be
 * neither deleted nor reset.
 *
 * Locking: each allocator has its own mutex and its own block lock (a short
 * spin-then-sleep lock, `block_lock`), taken for every allocation,
 * reallocation, free and consistency check, unless its owner has declared it
 * thread-owned (region_alloc_set_thread_owned): such an allocator has no mutex
 * and its block operations take no lock. A parent's children list changes
 * only under the parent's mutex; the lists of parents without one (the system
 * allocator and thread-owned allocators) share one process-wide lock.
 * Delete and reset take neither lock of the allocator itself: the caller guarantees
 * that no other thread uses the allocator meanwhile.
 *
 * Ownership: an allocator from real_sys_region_allocator_new_clnt is freed with
 * region_alloc_delete (slot 5 of its table); a block is freed with
 * region_alloc_free on the allocator it came from, or with the allocator.
 */
#pragma once

#include <stdint.h>

#include "common/alloc/allocator.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    REGION_KIND_GROWING = 1, /* takes new regions from the process heap */
    REGION_KIND_FIXED = 3,   /* lives in a caller's buffer and never grows */
    REGION_NSMALLBINS = 32,
    REGION_NTREEBINS = 32,
};

typedef uint32_t binmap_t;
typedef uint64_t csize_t;

/* Chunks are laid out by the allocator itself (alloc/alloc_alg.h). */
typedef struct alloc_chunk alloc_chunk_t;
typedef struct alloc_tchunk alloc_tchunk_t;

/* The two pointers that open every region, previous first; the allocator's
 * list head has the same shape. */
typedef struct alloc_region_link {
    struct alloc_region_link* prev;
    struct alloc_region_link* next;
} alloc_region_link_t;

typedef struct CLI_alloc {
    allocator_t header; /* kind 101 (102 fixed), the region operation table */
    uint32_t region_kind;
    int32_t tag;                 /* low byte goes into bits 56-63 of every chunk in use */
    uint64_t total_size;         /* bytes of all regions, headers included */
    uint64_t total_used;         /* bytes of all chunks in use (not a fixed allocator's own) */
    alloc_region_link_t regions; /* newest first */
    binmap_t smallmap;           /* bit i: small bin i not empty */
    binmap_t treemap;            /* bit i: tree bin i not empty */
    csize_t dvsize;              /* 0 when there is no designated victim */
    alloc_chunk_t* dv;
    zr_list_node_t smallbins[REGION_NSMALLBINS]; /* bin i: free chunks of 8 * i bytes */
    alloc_tchunk_t* treebins[REGION_NTREEBINS];  /* tries of free chunks >= 256 bytes */
    struct alloc_front* front; /* exact-size lists of freed chunks; NULL when fixed */
    alloc_region_link_t* kept_region; /* kept by reset for the next growth, or NULL;
                                         in neither `regions` nor `total_size` */
    uint32_t block_lock; /* taken by block operations unless thread-owned (alloc_block_lock.h) */
} CLI_alloc_t;

/* A new, empty region allocator under `parent` (which may be
 * &_system_allocator), linked at the tail of the parent's children. The object
 * comes from the process heap, not from the parent; when the heap has none,
 * raises ERROR_OUT_OF_PHYSICAL_MEM. `file` must outlive the allocator. */
allocator_t* real_sys_region_allocator_new_clnt(allocator_t* parent, const char* file,
                                                uint32_t line);

/* A fixed region allocator over `buffer` (8-byte aligned; `size` a multiple of
 * 8 and at least 1072 bytes). The buffer must outlive every use. */
allocator_t* fixed_region_allocator_new(void* buffer, int64_t size);

/* Declares a new growing allocator used by one thread only: its mutex is
 * destroyed and block operations, checks and dumps take no lock from then on.
 * The owner calls this before any other thread can reach the allocator, and
 * afterwards only that thread allocates, frees or checks in it. Its children
 * may still be created and deleted on any thread: a list of children without
 * the parent's mutex is guarded by one lock shared by all such parents.
 * When a thread-owned allocator is deleted, one of its regions is kept as a
 * reset keeps one (below) and waits, one per thread, on the deleting thread
 * for the next allocator that thread declares thread-owned, which takes it as
 * its kept region: a request's allocator deleted and made again grows into the
 * same memory. That region counts in no total and goes back to the heap when
 * the thread ends. */
void region_alloc_set_thread_owned(allocator_t* allocator);

/* The eight slots of the region operation table. A negative size, or one whose
 * chunk would reach 2 GiB, gets NULL. */
void* region_alloc_malloc(allocator_t* allocator, int64_t size, const char* file, uint32_t line);
void* region_alloc_calloc(allocator_t* allocator, int64_t size, const char* file, uint32_t line);
/* NULL leaves `block` untouched and valid. */
void* region_alloc_realloc(allocator_t* allocator, void* block, int64_t size, const char* file,
                           uint32_t line);
void region_alloc_free(allocator_t* allocator, void* block, const char* file, uint32_t line);
void region_alloc_delete(allocator_t* allocator);
void region_alloc_dump(zr_dump_t* dump, allocator_t* allocator, const char* prefix);
/* Raises ERROR_OUT_OF_PHYSICAL_MEM; never returns. */
[[noreturn]] void region_throw(allocator_t* allocator);

/* Deletes the children and frees every block, keeping the allocator itself:
 * afterwards it is as a new one (no region, totals 0, empty bins, at the tail
 * of its parent's children). Every region goes back to the heap but one of at
 * most 64 KiB, kept aside for the allocator's next growth so that an allocator
 * reset after each request does not take its regions anew each time: the
 * largest region it held when that is as large as all its regions together
 * (capped at 64 KiB), else one of that size taken now. The kept region counts
 * in no total; it is poisoned for AddressSanitizer like any freed memory, and
 * goes back to the heap when the allocator is deleted. */
void region_alloc_reset(allocator_t* allocator);

/* Checks every invariant of the allocator; a violation ends the process
 * through the standard assertion. With `ptrs`, its non-null entries must be
 * exactly the blocks in use. Returns 0. */
int region_alloc_check(allocator_t* allocator, int64_t nptrs, void* const* ptrs);

#ifdef __cplusplus
}
#endif
