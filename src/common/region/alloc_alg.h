/*
 * Chunk algorithms of the region allocator, after Doug Lea's malloc: chunk
 * and region layout, the small bins, the bitwise tries of the tree bins, the
 * designated victim, finding a chunk for a request and releasing a chunk.
 * Nothing here locks or touches the process heap: the caller holds the
 * allocator's mutex, grows the allocator when find_chunk comes back empty and
 * gives back the region that release_chunk reports empty.
 *
 * Region, in bytes from its start: previous and next region, 8 reserved bytes,
 * the region size; chunks from 32 on; at size - 16 a footer pseudo-chunk whose
 * head is the region size with the flags 1 (bit 0 may be cleared), 2 and 4.
 *
 * Chunk: previous foot (the previous chunk's size while that chunk is free),
 * head (size | flags; bits 56-63 carry the allocator's tag while in use), then
 * either the debug header and the block (alloc_dbginfo.h) or the free-chunk
 * links: bin link at 16, and in a tree chunk two children at 32 and 40, the
 * parent at 48 (the bin slot itself for a root) and the bin index at 56.
 *
 * The front: a freed chunk of up to kFrontMaxChunk bytes is not merged and
 * binned but held, still marked in use (flag kHeld), on the exact-size list of
 * its size, and the next request of that chunk size (or up to 48 bytes less)
 * takes it back whole at once: most of a busy allocator's requests never reach
 * the bins or the tries. A held chunk's link lies at 16 (over the debug
 * header's file; its size and line stay), and its zones frame an empty block
 * (alloc_dbginfo.h), checked when it is taken back or flushed. To its
 * neighbours a held chunk is in use, so nothing merges with it. When neither
 * the front's fits, the bins nor the victim can serve a request, a larger held
 * chunk is split for it; failing that the front is flushed into the bins
 * (each chunk released and merged as if freed then) and they are searched
 * again before the allocator grows, so held chunks never make it take a region
 * it would not otherwise take. A region whose chunks are all free or held goes
 * back at that flush, or with the allocator's last block, when all go.
 *
 * Invariants: no two free chunks are adjacent; every free chunk but the
 * designated victim is in exactly one bin, every held chunk in exactly one
 * front list; a free chunk's size is repeated in
 * the next chunk's previous foot; the chunk after a free chunk has bit 0
 * clear, every other chunk (the first of a region included) has it set.
 * Under ASan a free chunk's body behind its links is poisoned (alloc_poison.h):
 * a new chunk boundary inside a free chunk is unpoisoned before it is written.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "alloc_dbginfo.h"
#include "alloc_poison.h"
#include "common/region/region_alloc.h"

struct alloc_chunk {
    uint64_t prev_foot;
    uint64_t head;
    zr_list_node_t link; /* free chunks: small bin list, or ring of equal tree chunks */
};

struct alloc_tchunk : alloc_chunk {
    alloc_tchunk* child[2];
    alloc_tchunk* parent; /* nullptr for ring members that are not the tree node */
    uint32_t index;
};

// The front's lists, one per chunk size from 56 to 1072 bytes (kMinChunk to
// kFrontMaxChunk), each the most recently held chunk, which links to the one
// held before it (alloc_held_link); bit i of map: list i is not empty. A list
// whose bit is clear is not read (nor kept). Singly linked, so holding and
// taking a chunk write no other chunk. The lists follow a growing allocator's
// object in its block.
struct alloc_front {
    uint64_t map[2];
    alloc_chunk* lists[128];
};

// Where a held chunk keeps the next chunk of its list (nullptr at the end):
// over the debug header's file.
struct alloc_held_link {
    uint64_t prev_foot;
    uint64_t head;
    alloc_chunk* next;
};

static_assert(sizeof(alloc_chunk) == 32 && offsetof(alloc_chunk, link) == 16);
static_assert(offsetof(alloc_held_link, next) == 16);
static_assert(sizeof(alloc_tchunk) == 64);

namespace zr_alloc {

struct alloc_region : alloc_region_link_t {
    uint64_t reserved;
    uint64_t size;
};
static_assert(sizeof(alloc_region) == 32);

constexpr uint64_t kPinuse = 1;  // the previous chunk is in use
constexpr uint64_t kCinuse = 2;  // this chunk is in use
constexpr uint64_t kFooter = 4;  // this is a region footer
constexpr uint64_t kHeld = UINT64_C(1) << 55;  // in use, held by the front
// Chunk sizes stay far below bit 55, so one mask reads free, held and tagged heads.
constexpr uint64_t kSizeMask = 0x007FFFFFFFFFFFF8ULL;
constexpr uint64_t kMinChunk = 56;
constexpr uint64_t kMinLarge = 256;
constexpr uint64_t kRegionHeader = 32;
constexpr uint64_t kRegionFooter = 16;
constexpr uint64_t kRegionOverhead = kRegionHeader + kRegionFooter;
constexpr uint64_t kRegionMin = 4096;
constexpr uint64_t kRegionMax = 0x100000;
constexpr uint64_t kSizeLimit = 0x80000000ULL;  // chunk + 48 must stay below
constexpr uint64_t kFixedOwnChunk = 1024;
constexpr unsigned kLastTreeBin = REGION_NTREEBINS - 1;
constexpr uint64_t kFrontMaxChunk = 1072;  // the chunk of a 1 KiB block
constexpr unsigned kFrontLists = (kFrontMaxChunk - kMinChunk) / 8 + 1;
static_assert(kFrontLists == std::size(alloc_front{}.lists));

inline CLI_alloc_t* as_region_alloc(allocator_t* a) {
    return reinterpret_cast<CLI_alloc_t*>(a);
}

inline uint64_t chunk_size(const alloc_chunk* p) {
    return p->head & kSizeMask;
}
inline bool cinuse(const alloc_chunk* p) {
    return (p->head & kCinuse) != 0;
}
inline bool pinuse(const alloc_chunk* p) {
    return (p->head & kPinuse) != 0;
}
inline bool held(const alloc_chunk* p) {
    return (p->head & kHeld) != 0;
}
// In use by a caller: neither free nor held by the front.
inline bool caller_owned(const alloc_chunk* p) {
    return (p->head & (kCinuse | kHeld)) == kCinuse;
}

inline alloc_chunk* chunk_at(void* base, uint64_t offset) {
    return reinterpret_cast<alloc_chunk*>(static_cast<char*>(base) + offset);
}
inline alloc_chunk* chunk_before(alloc_chunk* p, uint64_t size) {
    return reinterpret_cast<alloc_chunk*>(reinterpret_cast<char*>(p) - size);
}
inline char* chunk_mem(alloc_chunk* p) {
    return reinterpret_cast<char*>(p) + kBlockOffset;
}
inline alloc_chunk* mem_chunk(void* mem) {
    return reinterpret_cast<alloc_chunk*>(static_cast<char*>(mem) - kBlockOffset);
}
inline alloc_chunk* chunk_of_link(zr_list_node_t* node) {
    return reinterpret_cast<alloc_chunk*>(reinterpret_cast<char*>(node) -
                                          offsetof(alloc_chunk, link));
}
inline alloc_tchunk* tchunk_of_link(zr_list_node_t* node) {
    return static_cast<alloc_tchunk*>(chunk_of_link(node));
}

// A fixed allocator's object lies 16 bytes into its own chunk.
inline alloc_chunk* fixed_own_chunk(CLI_alloc_t* a) {
    return reinterpret_cast<alloc_chunk*>(reinterpret_cast<char*>(a) - kDbgInfoOffset);
}

inline alloc_chunk* region_first_chunk(alloc_region* r) {
    return chunk_at(r, kRegionHeader);
}
inline alloc_chunk* region_footer(alloc_region* r) {
    return chunk_at(r, r->size - kRegionFooter);
}
inline alloc_region* region_of_footer(alloc_chunk* footer) {
    return reinterpret_cast<alloc_region*>(reinterpret_cast<char*>(footer) + kRegionFooter -
                                           chunk_size(footer));
}

// The chunk size for a request of n bytes: the block plus 48 bytes of head,
// debug header and front zone, rounded up to 8 (the rear zone uses the next
// chunk's previous foot), at least 56. 0 for a negative request and for one
// whose chunk and region overhead would reach 2 GiB; computed without wrap.
inline uint64_t request_chunk_size(int64_t n) {
    if (n < 0)
        return 0;
    uint64_t m = (static_cast<uint64_t>(n) + kBlockOffset + 7) & ~UINT64_C(7);
    if (m < kMinChunk)
        m = kMinChunk;
    return m + kRegionOverhead < kSizeLimit ? m : 0;
}

inline uint64_t tag_bits(const CLI_alloc_t* a) {
    return static_cast<uint64_t>(static_cast<uint8_t>(a->tag)) << 56;
}

// Marks p (of size s) in use; its previous chunk is in use by the invariants.
inline void set_inuse(const CLI_alloc_t* a, alloc_chunk* p, uint64_t s) {
    p->head = s | kPinuse | kCinuse | tag_bits(a);
    chunk_at(p, s)->head |= kPinuse;
}

// Marks the first m bytes of the free chunk p in use and the rest a free
// chunk of rsize bytes, returned; the rest's body stays as poisoned as p's was.
inline alloc_chunk* split_inuse(const CLI_alloc_t* a, alloc_chunk* p, uint64_t m, uint64_t rsize) {
    p->head = m | kPinuse | kCinuse | tag_bits(a);
    alloc_chunk* r = chunk_at(p, m);
    unpoison_free_header(r, rsize);
    r->head = rsize | kPinuse;
    chunk_at(r, rsize)->prev_foot = rsize;
    return r;
}

/* ---- small bins ---- */

inline unsigned small_index(uint64_t s) {
    return static_cast<unsigned>(s >> 3);
}

inline void insert_small(CLI_alloc_t* a, alloc_chunk* p, uint64_t s) {
    unsigned i = small_index(s);
    zr_list_node_t* bin = &a->smallbins[i];
    a->smallmap |= 1u << i;
    zr_list_link(&p->link, bin, bin->next);
}

inline void unlink_small(CLI_alloc_t* a, alloc_chunk* p, uint64_t s) {
    unsigned i = small_index(s);
    zr_list_unlink(&p->link);
    if (zr_list_is_empty(&a->smallbins[i]))
        a->smallmap &= ~(1u << i);
}

inline alloc_chunk* take_first_small(CLI_alloc_t* a, unsigned i) {
    alloc_chunk* p = chunk_of_link(a->smallbins[i].next);
    unlink_small(a, p, static_cast<uint64_t>(i) << 3);
    return p;
}

/* ---- tree bins ---- */

inline unsigned tree_index(uint64_t s) {
    uint64_t x = s >> 8;
    if (x >= 0x10000)
        return kLastTreeBin;
    unsigned k = static_cast<unsigned>(std::bit_width(x)) - 1;
    return (k << 1) + static_cast<unsigned>((s >> (k + 7)) & 1);
}

inline uint64_t tree_bin_min(unsigned i) {
    return (UINT64_C(1) << ((i >> 1) + 8)) | (static_cast<uint64_t>(i & 1) << ((i >> 1) + 7));
}

// Shift that brings the first size bit below the bin's leading bits to bit 63.
inline unsigned tree_shift(unsigned i) {
    return i == kLastTreeBin ? 0 : 63 - ((i >> 1) + 6);
}

// The root's parent field names the bin slot, so unlinking can tell roots.
inline alloc_tchunk* bin_slot_as_parent(alloc_tchunk** slot) {
    return reinterpret_cast<alloc_tchunk*>(slot);
}

inline alloc_tchunk* leftmost_child(const alloc_tchunk* t) {
    return t->child[0] != nullptr ? t->child[0] : t->child[1];
}

inline void insert_tree(CLI_alloc_t* a, alloc_tchunk* x, uint64_t s) {
    unsigned i = tree_index(s);
    alloc_tchunk** slot = &a->treebins[i];
    x->index = i;
    x->child[0] = x->child[1] = nullptr;
    zr_list_init(&x->link);
    if ((a->treemap & (1u << i)) == 0) {
        a->treemap |= 1u << i;
        *slot = x;
        x->parent = bin_slot_as_parent(slot);
        return;
    }
    alloc_tchunk* t = *slot;
    uint64_t bits = s << tree_shift(i);
    for (;;) {
        if (chunk_size(t) == s) {  // equal size: join the node's ring
            zr_list_link(&x->link, &t->link, t->link.next);
            x->parent = nullptr;
            return;
        }
        alloc_tchunk** c = &t->child[bits >> 63];
        bits <<= 1;
        if (*c == nullptr) {
            *c = x;
            x->parent = t;
            return;
        }
        t = *c;
    }
}

inline void unlink_tree(CLI_alloc_t* a, alloc_tchunk* x) {
    alloc_tchunk* xp = x->parent;
    alloc_tchunk* r = nullptr;  // what takes x's place in the trie
    if (x->link.prev != &x->link) {
        r = tchunk_of_link(x->link.prev);
        zr_list_unlink(&x->link);
    } else {
        alloc_tchunk** rp = &x->child[1];
        if (*rp == nullptr)
            rp = &x->child[0];
        if (*rp != nullptr) {  // replace x by a leaf of its subtree
            r = *rp;
            for (;;) {
                alloc_tchunk** cp = &r->child[1];
                if (*cp == nullptr)
                    cp = &r->child[0];
                if (*cp == nullptr)
                    break;
                rp = cp;
                r = *cp;
            }
            *rp = nullptr;
        }
    }
    if (xp == nullptr)
        return;  // a ring member that was not the node
    alloc_tchunk** slot = &a->treebins[x->index];
    if (x == *slot) {
        *slot = r;
        if (r == nullptr)
            a->treemap &= ~(1u << x->index);
    } else {
        xp->child[xp->child[0] == x ? 0 : 1] = r;
    }
    if (r == nullptr)
        return;
    r->parent = xp;
    for (int k = 0; k < 2; ++k) {
        if (x->child[k] != nullptr) {
            r->child[k] = x->child[k];
            x->child[k]->parent = r;
        }
    }
}

inline void insert_chunk(CLI_alloc_t* a, alloc_chunk* p, uint64_t s) {
    if (s < kMinLarge) {
        insert_small(a, p, s);
    } else {
        insert_tree(a, static_cast<alloc_tchunk*>(p), s);
    }
}

inline void unlink_chunk(CLI_alloc_t* a, alloc_chunk* p, uint64_t s) {
    if (s < kMinLarge) {
        unlink_small(a, p, s);
    } else {
        unlink_tree(a, static_cast<alloc_tchunk*>(p));
    }
}

// The remainder of a small split becomes the designated victim; the previous
// one goes back into a bin.
inline void replace_dv(CLI_alloc_t* a, alloc_chunk* r, uint64_t rsize) {
    if (a->dvsize != 0)
        insert_chunk(a, a->dv, a->dvsize);
    a->dv = r;
    a->dvsize = rsize;
}

/* ---- the front ---- */

inline unsigned front_index(uint64_t s) {
    return static_cast<unsigned>((s - kMinChunk) >> 3);
}

inline bool front_takes(const CLI_alloc_t* a, uint64_t s) {
    return s <= kFrontMaxChunk && a->front != nullptr;
}

inline bool front_is_empty(const alloc_front* f) {
    return (f->map[0] | f->map[1]) == 0;
}

inline alloc_held_link* held_link(alloc_chunk* p) {
    return reinterpret_cast<alloc_held_link*>(p);
}

// Holds the freed chunk p of s bytes (its body addressable, its block already
// clobbered) on its list; everything behind the empty block's zones is poisoned.
inline void hold_in_front(CLI_alloc_t* a, alloc_chunk* p, uint64_t s) {
    unsigned i = front_index(s);
    alloc_front* f = a->front;
    uint64_t bit = UINT64_C(1) << (i & 63);
    alloc_chunk* top = (f->map[i >> 6] & bit) != 0 ? f->lists[i] : nullptr;
    f->map[i >> 6] |= bit;
    p->head |= kHeld;
    held_link(p)->next = top;
    dbg_write_held(reinterpret_cast<char*>(p));
    f->lists[i] = p;
    poison_bytes(a, reinterpret_cast<char*>(p) + kHeldChunkEnd, s - kHeldChunkEnd);
}

// Takes the chunk that list i holds most recently off the list: in use again,
// its zones checked; its body behind the empty block is still poisoned.
inline alloc_chunk* unhold_top(CLI_alloc_t* a, unsigned i) {
    alloc_front* f = a->front;
    alloc_chunk* p = f->lists[i];
    dbg_check_held(reinterpret_cast<char*>(p));
    alloc_chunk* next = held_link(p)->next;
    f->lists[i] = next;
    if (next == nullptr)
        f->map[i >> 6] &= ~(UINT64_C(1) << (i & 63));
    p->head &= ~kHeld;
    return p;
}

// Whether the held chunk p of s bytes is its list's most recent one.
inline bool held_on_top(const CLI_alloc_t* a, const alloc_chunk* p, uint64_t s) {
    return a->front->lists[front_index(s)] == p;
}

// The map's bits from list i on, list i lowest; without a branch on i, which
// request sizes make unpredictable.
inline uint64_t front_map_from(const alloc_front* f, unsigned i) {
    unsigned __int128 map = (static_cast<unsigned __int128>(f->map[1]) << 64) | f->map[0];
    return static_cast<uint64_t>(map >> i);
}

// The most recently held chunk of the smallest size from m to m + 48 (a
// surplus too small to split off, handed out whole), in use; or nullptr.
inline alloc_chunk* take_from_front(CLI_alloc_t* a, uint64_t m) {
    constexpr uint64_t kWholeFits = (UINT64_C(1) << (kMinChunk / 8)) - 1;  // m to m + 48
    unsigned i = front_index(m);
    uint64_t fits = front_map_from(a->front, i) & kWholeFits;
    if (fits == 0)
        return nullptr;
    return unhold_top(a, i + static_cast<unsigned>(std::countr_zero(fits)));
}

/* ---- finding a chunk ---- */

// Hands out v (free, of size m + rsize, already unlinked) whole or split; a
// split remainder becomes the designated victim or goes into a bin.
inline alloc_chunk* carve(CLI_alloc_t* a, alloc_chunk* v, uint64_t m, uint64_t rsize,
                          bool remainder_to_dv) {
    if (rsize < kMinChunk) {
        set_inuse(a, v, m + rsize);
    } else {
        alloc_chunk* r = split_inuse(a, v, m, rsize);
        if (remainder_to_dv) {
            replace_dv(a, r, rsize);
        } else {
            insert_chunk(a, r, rsize);
        }
    }
    return v;
}

// A small request from the trees: the smallest chunk of the lowest bin.
inline alloc_chunk* take_small_from_tree(CLI_alloc_t* a, uint64_t m) {
    alloc_tchunk* t = a->treebins[std::countr_zero(a->treemap)];
    alloc_tchunk* v = t;
    uint64_t rsize = chunk_size(t) - m;
    while ((t = leftmost_child(t)) != nullptr) {
        uint64_t trem = chunk_size(t) - m;
        if (trem < rsize) {
            rsize = trem;
            v = t;
        }
    }
    unlink_tree(a, v);
    return carve(a, v, m, rsize, true);
}

// Best fit for a request of 256 bytes or more; nullptr when the designated
// victim fits at least as well or no tree chunk is large enough.
inline alloc_chunk* take_large_from_tree(CLI_alloc_t* a, uint64_t m) {
    alloc_tchunk* v = nullptr;
    uint64_t rsize = 0 - m;  // surplus of the best fit so far, unsigned
    unsigned idx = tree_index(m);
    alloc_tchunk* t = a->treebins[idx];
    if (t != nullptr) {
        uint64_t bits = m << tree_shift(idx);
        alloc_tchunk* deepest_right = nullptr;  // deepest right subtree not taken
        for (;;) {
            uint64_t trem = chunk_size(t) - m;
            if (trem < rsize) {
                v = t;
                rsize = trem;
                if (rsize == 0)
                    break;
            }
            alloc_tchunk* right = t->child[1];
            t = t->child[bits >> 63];
            if (right != nullptr && right != t)
                deepest_right = right;
            if (t == nullptr) {
                t = deepest_right;
                break;
            }
            bits <<= 1;
        }
    }
    if (t == nullptr && v == nullptr) {
        binmap_t above = a->treemap & ~((2u << idx) - 1);
        if (above != 0)
            t = a->treebins[std::countr_zero(above)];
    }
    while (t != nullptr) {
        uint64_t trem = chunk_size(t) - m;
        if (trem < rsize) {
            rsize = trem;
            v = t;
        }
        t = leftmost_child(t);
    }
    if (v == nullptr || rsize >= a->dvsize - m)
        return nullptr;
    unlink_tree(a, v);
    return carve(a, v, m, rsize, false);
}

inline alloc_chunk* take_from_dv(CLI_alloc_t* a, uint64_t m) {
    alloc_chunk* p = a->dv;
    uint64_t rsize = a->dvsize - m;
    if (rsize >= kMinChunk) {
        a->dv = split_inuse(a, p, m, rsize);
        a->dvsize = rsize;
    } else {
        set_inuse(a, p, a->dvsize);
        a->dv = nullptr;
        a->dvsize = 0;
    }
    return p;
}

// A free chunk of at least m bytes set in use, or nullptr when the allocator
// must grow. m is a chunk size from request_chunk_size.
inline alloc_chunk* find_chunk(CLI_alloc_t* a, uint64_t m) {
    if (m < kMinLarge) {
        unsigned i = small_index(m);
        binmap_t bits = a->smallmap >> i;
        if ((bits & 3) != 0) {  // exact fit or 8 bytes more: handed out whole
            i += ~bits & 1;
            alloc_chunk* p = take_first_small(a, i);
            set_inuse(a, p, static_cast<uint64_t>(i) << 3);
            return p;
        }
        if (m > a->dvsize) {
            if (bits != 0) {
                unsigned j = static_cast<unsigned>(std::countr_zero(bits)) + i;
                alloc_chunk* p = take_first_small(a, j);
                return carve(a, p, m, (static_cast<uint64_t>(j) << 3) - m, true);
            }
            if (a->treemap != 0)
                return take_small_from_tree(a, m);
        }
    } else if (a->treemap != 0) {
        if (alloc_chunk* p = take_large_from_tree(a, m))
            return p;
    }
    if (m <= a->dvsize)
        return take_from_dv(a, m);
    return nullptr;
}

/* ---- releasing a chunk ---- */

// Frees chunk p of psize bytes, merging it with free neighbours; p's body must
// be addressable. Returns the region when it has become wholly free (it is
// still linked and counted; the caller gives it back), else nullptr.
inline alloc_region* release_chunk(CLI_alloc_t* a, alloc_chunk* p, uint64_t psize) {
    if (!pinuse(p)) {
        uint64_t prevsize = p->prev_foot;
        p = chunk_before(p, prevsize);
        psize += prevsize;
        if (p != a->dv) {
            unlink_chunk(a, p, prevsize);
        } else {
            a->dvsize = psize;
        }
    }
    alloc_chunk* next = chunk_at(p, psize);
    if (cinuse(next)) {
        next->head &= ~kPinuse;
    } else {
        uint64_t nsize = chunk_size(next);
        if (next == a->dv) {
            a->dv = p;
        } else {
            unlink_chunk(a, next, nsize);
        }
        psize += nsize;
        if (p == a->dv)
            a->dvsize = psize;
        next = chunk_at(p, psize);
    }
    p->head = psize | kPinuse;
    next->prev_foot = psize;

    if ((next->head & kFooter) != 0) {
        alloc_region* region = region_of_footer(next);
        if (psize == region->size - kRegionOverhead) {
            if (p == a->dv) {
                a->dv = nullptr;
                a->dvsize = 0;
            }
            return region;
        }
    }
    // A merged chunk's links may lie in what was a neighbour's poisoned body.
    unpoison_free_header(p, psize);
    if (p != a->dv)
        insert_chunk(a, p, psize);
    poison_free_body(a, p, psize);
    return nullptr;
}

/* ---- growing a chunk in place ---- */

// Grows the chunk in use p (psize bytes) to at least m bytes by taking the
// free chunk behind it, when there is one and it is large enough; a surplus of
// a whole chunk is cut off and stays free (the designated victim stays the
// designated victim). A chunk held by the front behind p is released first
// when it makes p large enough and is the most recent chunk of its list (one
// deeper in a list would have to be searched for). Returns false, changing
// nothing, when p cannot grow. The grown part of p's body is left as poisoned
// as it was.
inline bool grow_in_place(CLI_alloc_t* a, alloc_chunk* p, uint64_t psize, uint64_t m) {
    alloc_chunk* next = chunk_at(p, psize);
    if (held(next)) {
        uint64_t hsize = chunk_size(next);
        if (psize + hsize < m || !held_on_top(a, next, hsize))
            return false;
        unhold_top(a, front_index(hsize));
        unpoison_chunk_body(next, hsize);
        release_chunk(a, next, hsize);  // p is in use: no region empties
    }
    if (cinuse(next))
        return false;
    uint64_t nsize = chunk_size(next);
    if (psize + nsize < m)
        return false;
    bool was_dv = next == a->dv;
    if (!was_dv)
        unlink_chunk(a, next, nsize);
    uint64_t rsize = psize + nsize - m;
    uint64_t tag = tag_bits(a);
    if (rsize < kMinChunk) {
        p->head = (psize + nsize) | (p->head & kPinuse) | kCinuse | tag;
        chunk_at(p, psize + nsize)->head |= kPinuse;
        if (was_dv) {
            a->dv = nullptr;
            a->dvsize = 0;
        }
        return true;
    }
    p->head = m | (p->head & kPinuse) | kCinuse | tag;
    alloc_chunk* r = chunk_at(p, m);
    unpoison_free_header(r, rsize);
    r->head = rsize | kPinuse;
    chunk_at(r, rsize)->prev_foot = rsize;
    if (was_dv) {
        a->dv = r;
        a->dvsize = rsize;
    } else {
        insert_chunk(a, r, rsize);
    }
    poison_free_body(a, r, rsize);
    return true;
}

}  // namespace zr_alloc
