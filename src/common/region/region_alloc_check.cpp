/*
 * The region allocator's consistency check and dump.
 *
 * The check walks every region chunk by chunk, collecting the chunks in use,
 * the chunks held by the front and the free chunks, then walks every bin, the
 * designated victim and the front's lists, collecting the chunks they hold;
 * the free chunks of the regions must be exactly the chunks of the bins, the
 * held chunks exactly those of the front's lists (each with its zones whole),
 * and, when the caller lists its blocks, the blocks must be exactly the chunks
 * in use. A held chunk counts as free, not in `total_used`; a region kept by a
 * reset is in no list and counts in no total. Any violation ends the process
 * through the assertion of zr_assert.h (with the condition as written here);
 * the check runs under the allocator's block lock and changes nothing. It reads
 * only chunk heads, previous feet, free chunks' links and held chunks' links
 * and zones, which stay addressable under ASan (alloc_poison.h).
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "alloc_alg.h"
#include "alloc_block_lock.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_assert.h"
#include "common/text/zr_dump.h"

namespace {

using namespace zr_alloc;

// Chunk addresses on the process heap: 1024 entries at first, 1024 more each
// time the list fills.
class ChunkList {
  public:
    ChunkList() = default;
    ~ChunkList() { std::free(ptr); }
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;

    void add(const void* chunk) {
        if (num == cap_) {
            cap_ += 1024;
            ptr = static_cast<const void**>(std::realloc(ptr, cap_ * sizeof *ptr));
            ZR_ASSERT(ptr != NULL);
        }
        ptr[num++] = chunk;
    }
    // Heap sort by address.
    void sort() {
        std::make_heap(ptr, ptr + num, std::less<>{});
        std::sort_heap(ptr, ptr + num, std::less<>{});
    }

    const void** ptr = nullptr;
    size_t num = 0;

  private:
    size_t cap_ = 0;
};

bool aligned8_(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 7) == 0;
}

// Step 1: the chunks of every region; returns the sum of the chunks in use.
uint64_t check_regions_(CLI_alloc_t* alloc, ChunkList& chunks_inuse, ChunkList& heldchunks,
                        ChunkList& freechunks) {
    uint64_t used_chunks = 0;
    uint64_t total_region_size = 0;
    alloc_region_link_t* head = &alloc->regions;
    alloc_region_link_t* region_prev = head;
    for (alloc_region_link_t* link = head->next; link != head; link = link->next) {
        auto* region = static_cast<alloc_region*>(link);
        ZR_ASSERT(region->prev == region_prev);
        alloc_chunk* footer = region_footer(region);
        ZR_ASSERT((footer->head & ~(1ULL)) == (region->size | (2ULL) | (4ULL)));
        alloc_chunk* first = region_first_chunk(region);
        ZR_ASSERT(first->head & (1ULL));
        alloc_chunk* next;
        for (alloc_chunk* chunk = first; chunk != footer; chunk = next) {
            ZR_ASSERT((chunk->head & (4ULL)) == 0);
            uint64_t chunksize = chunk_size(chunk);
            ZR_ASSERT(chunksize >= kMinChunk);
            next = chunk_at(chunk, chunksize);
            ZR_ASSERT(next <= footer);
            if (cinuse(chunk)) {
                ZR_ASSERT(((next)->head & (1ULL)));
                if (held(chunk)) {
                    heldchunks.add(chunk);
                } else {
                    used_chunks += chunksize;
                    chunks_inuse.add(chunk);
                }
            } else {
                ZR_ASSERT(!held(chunk));
                ZR_ASSERT(next->prev_foot == chunksize);
                ZR_ASSERT(((next)->head & (2ULL)));
                ZR_ASSERT(((next)->head & (1ULL)) == 0);
                freechunks.add(chunk);
            }
        }
        total_region_size += region->size;
        region_prev = link;
    }
    ZR_ASSERT(alloc->regions.prev == region_prev);
    ZR_ASSERT(alloc->total_size == total_region_size);
    return used_chunks;
}

// Step 3: every small bin holds chunks of exactly its size.
void check_small_bins_(CLI_alloc_t* alloc, ChunkList& chunks_from_bins) {
    for (unsigned i = 0; i < REGION_NSMALLBINS; ++i) {
        zr_list_node_t* bin = &alloc->smallbins[i];
        bool mapped = (alloc->smallmap & (1u << i)) != 0;
        ZR_ASSERT(zr_list_is_empty(bin) == !mapped);
        zr_list_node_t* pred = bin;
        for (zr_list_node_t* node = bin->next; node != bin; node = node->next) {
            alloc_chunk* p = chunk_of_link(node);
            ZR_ASSERT(aligned8_(p));
            ZR_ASSERT(node->prev == pred);
            ZR_ASSERT(chunk_size(p) == static_cast<uint64_t>(i) * 8);
            ZR_ASSERT(!cinuse(p));
            chunks_from_bins.add(p);
            pred = node;
        }
        ZR_ASSERT(bin->prev == pred);
    }
}

// Step 4, one trie node and its subtree. `path` holds the child indexes taken
// from the root, last one lowest; `ancestors` the sizes above this node.
void check_tree_node_(unsigned i, alloc_tchunk* tnode, unsigned depth, uint64_t path,
                      uint64_t* ancestors, ChunkList& chunks_from_bins) {
    ZR_ASSERT(depth < 64);
    uint64_t tsize = chunk_size(tnode);
    ZR_ASSERT(tree_index(tsize) == i);
    ZR_ASSERT(tsize >= tree_bin_min(i));
    if (depth > 0)
        ZR_ASSERT(((tsize << tree_shift(i)) >> (64 - depth)) == path);
    for (unsigned d = 0; d < depth; ++d)
        ZR_ASSERT(ancestors[d] != tsize);

    alloc_tchunk* u = tnode;
    do {
        ZR_ASSERT(aligned8_(u));
        ZR_ASSERT(chunk_size(u) == tsize);
        ZR_ASSERT(u->index == i);
        ZR_ASSERT(!cinuse(u));
        if (u != tnode) {
            ZR_ASSERT(u->parent == nullptr && u->child[0] == nullptr && u->child[1] == nullptr);
        }
        ZR_ASSERT(u->link.next->prev == &u->link);
        chunks_from_bins.add(u);
        u = tchunk_of_link(u->link.next);
    } while (u != tnode);

    ancestors[depth] = tsize;
    for (unsigned k = 0; k < 2; ++k) {
        alloc_tchunk* child = tnode->child[k];
        if (child == nullptr)
            continue;
        ZR_ASSERT(child->parent == tnode);
        check_tree_node_(i, child, depth + 1, (path << 1) | k, ancestors, chunks_from_bins);
    }
}

void check_tree_bins_(CLI_alloc_t* alloc, ChunkList& chunks_from_bins) {
    for (unsigned i = 0; i < REGION_NTREEBINS; ++i) {
        alloc_tchunk* root = alloc->treebins[i];
        bool mapped = (alloc->treemap & (1u << i)) != 0;
        ZR_ASSERT((root == nullptr) == !mapped);
        if (root == nullptr)
            continue;
        ZR_ASSERT(root->parent == bin_slot_as_parent(&alloc->treebins[i]));
        uint64_t ancestors[64];
        check_tree_node_(i, root, 0, 0, ancestors, chunks_from_bins);
    }
}

// Step 5b: every front list holds held chunks of exactly its size, zones whole.
void check_front_(CLI_alloc_t* alloc, size_t max_held, ChunkList& chunks_from_front) {
    alloc_front* front = alloc->front;
    if (front == nullptr) {
        ZR_ASSERT(alloc->region_kind == REGION_KIND_FIXED);
        return;
    }
    for (unsigned i = 0; i < kFrontLists; ++i) {
        if ((front->map[i >> 6] & (UINT64_C(1) << (i & 63))) == 0)
            continue;  // not kept while empty
        ZR_ASSERT(front->lists[i] != nullptr);
        for (alloc_chunk* p = front->lists[i]; p != nullptr; p = held_link(p)->next) {
            ZR_ASSERT(aligned8_(p));
            // A list longer than the held chunks of the regions runs in a circle.
            ZR_ASSERT(chunks_from_front.num < max_held);
            ZR_ASSERT(chunk_size(p) == kMinChunk + static_cast<uint64_t>(i) * 8);
            ZR_ASSERT(cinuse(p) && held(p));
            dbg_check_held(reinterpret_cast<const char*>(p));
            chunks_from_front.add(p);
        }
    }
}

void print_chunk_lists_(const ChunkList& freechunks, const ChunkList& chunks_from_bins) {
    static const char kStars[] = "***********************************************\n";
    std::fputs(kStars, stdout);
    std::fputs("freechunks:\n", stdout);
    for (size_t i = 0; i < freechunks.num; ++i)
        std::printf("%p\n", freechunks.ptr[i]);
    std::fputs(kStars, stdout);
    std::fputs("chunks_from_bins:\n", stdout);
    for (size_t i = 0; i < chunks_from_bins.num; ++i)
        std::printf("%p\n", chunks_from_bins.ptr[i]);
    std::fputs(kStars, stdout);
    std::fflush(stdout);
}

}  // namespace

extern "C" {

int region_alloc_check(allocator_t* allocator, int64_t nptrs, void* const* ptrs) {
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    BlockLock lock(alloc);

    ChunkList chunks_inuse, heldchunks, freechunks, chunks_from_bins, chunks_from_front;
    uint64_t used_chunks = check_regions_(alloc, chunks_inuse, heldchunks, freechunks);
    if (alloc->region_kind == REGION_KIND_FIXED) {
        ZR_ASSERT(alloc->total_used == used_chunks - chunk_size(fixed_own_chunk(alloc)));
    } else {
        ZR_ASSERT(alloc->total_used == used_chunks);
    }

    check_small_bins_(alloc, chunks_from_bins);
    check_tree_bins_(alloc, chunks_from_bins);
    if (alloc->dvsize != 0) {
        ZR_ASSERT(alloc->dv != NULL);
        ZR_ASSERT(aligned8_(alloc->dv));
        ZR_ASSERT(chunk_size(alloc->dv) == alloc->dvsize);
        ZR_ASSERT(alloc->dvsize >= kMinChunk);
        chunks_from_bins.add(alloc->dv);
    }

    if (freechunks.num != chunks_from_bins.num)
        print_chunk_lists_(freechunks, chunks_from_bins);
    ZR_ASSERT(freechunks.num == chunks_from_bins.num);
    freechunks.sort();
    chunks_from_bins.sort();
    for (size_t i = 0; i < freechunks.num; ++i) {
        ZR_ASSERT(freechunks.ptr[i] == chunks_from_bins.ptr[i]);
    }

    check_front_(alloc, heldchunks.num, chunks_from_front);
    ZR_ASSERT(heldchunks.num == chunks_from_front.num);
    heldchunks.sort();
    chunks_from_front.sort();
    for (size_t i = 0; i < heldchunks.num; ++i) {
        ZR_ASSERT(heldchunks.ptr[i] == chunks_from_front.ptr[i]);
    }
    if (alloc->kept_region != nullptr) {
        ZR_ASSERT(alloc->region_kind == REGION_KIND_GROWING);
        ZR_ASSERT(static_cast<alloc_region*>(alloc->kept_region)->size <= 64 * 1024);
    }

    if (ptrs != nullptr) {
        ChunkList chunks_from_ptrs;
        for (int64_t k = 0; k < nptrs; ++k) {
            if (ptrs[k] != nullptr)
                chunks_from_ptrs.add(mem_chunk(ptrs[k]));
        }
        chunks_inuse.sort();
        chunks_from_ptrs.sort();
        // A fixed allocator's own chunk is the lowest chunk in use.
        size_t own = 0;
        if (alloc->region_kind == REGION_KIND_FIXED) {
            ZR_ASSERT(chunks_inuse.num == chunks_from_ptrs.num + 1);
            own = 1;
        } else {
            ZR_ASSERT(chunks_inuse.num == chunks_from_ptrs.num);
        }
        for (size_t i = 0; i < chunks_from_ptrs.num; ++i) {
            ZR_ASSERT(chunks_inuse.ptr[i + own] == chunks_from_ptrs.ptr[i]);
        }
    }
    return 0;
}

void region_alloc_dump(zr_dump_t* dump, allocator_t* allocator, const char* prefix) {
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    int64_t total_size, total_used;
    {
        BlockLock lock(alloc);
        total_size = static_cast<int64_t>(alloc->total_size);
        total_used = static_cast<int64_t>(alloc->total_used);
    }
    zr_dump_printf(dump,
                   "%s  %" PRId64
                   " bytes are allocated in total (used + reserved).\n"
                   "%s  %" PRId64 " bytes are actually being used.\n",
                   prefix, total_size, prefix, total_used);
    zr_dump_printf(dump, "%s  beginning sanity check...\n", prefix);
    region_alloc_check(allocator, 0, nullptr);
    zr_dump_printf(dump, "%s  ...sanity check OK!\n", prefix);
}

}  // extern "C"
