/*
 * The region allocator: creation, the operation table's allocation slots,
 * growth by new regions, delete, reset and the out-of-memory raise. The chunk
 * algorithms live in alloc_alg.h, the debug header in alloc_dbginfo.h, the
 * consistency check and the dump in region_alloc_check.cpp.
 *
 * Hot path: a request is turned into a chunk size. A thread-owned allocator
 * whose front and bins are empty (after a reset, while the kept region fills)
 * cuts the block from the designated victim on a path of its own. Otherwise
 * the allocator's block lock is taken and a chunk held by the front (alloc_alg.h)
 * or the designated victim serves it inline; else find_chunk searches the bins
 * and the tries, then the smallest larger held chunk is cut, then the front is
 * flushed into the bins and searched again, and only when that fails does
 * grow_ take a new region (the one a reset kept, else one from the heap).
 * Free checks the guard zones and hands the chunk to the front (up to 1072
 * bytes) or releases it; a region that becomes wholly free goes back to the
 * heap at once, and with the last block every region goes. A thread-owned
 * allocator's delete keeps one region for the thread's next thread-owned
 * allocator (SpareRegion), as a reset keeps one. A growing realloc
 * first tries to take the free or held chunk behind the block (grow_in_place)
 * and moves the block only when that chunk is missing or too small.
 *
 * Debug aids (alloc_poison.h): a freed block is filled with a pattern; under
 * ASan the bytes behind each block and the bodies of free chunks are poisoned,
 * and a chunk is unpoisoned whole before the allocator checks, copies or
 * releases it.
 *
 * Sizes are 64-bit throughout. A request that is negative, or whose chunk plus
 * a region's overhead would reach 2 GiB, is refused with NULL before anything
 * changes; realloc then leaves the old block as it was.
 *
 * Locks: an operation holds at most one lock at a time. Block operations
 * hold their allocator's block lock (alloc_block_lock.h; a thread-owned
 * allocator has none: its one thread needs no lock); creation, delete and
 * reset hold only the parent's mutex, to change its children list (a child
 * being deleted takes this allocator's mutex for the same reason).
 */
#include "common/region/region_alloc.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "alloc_alg.h"
#include "alloc_block_lock.h"
#include "alloc_dbginfo.h"
#include "common/sys/zr_assert.h"
#include "region_heap.h"

namespace zr_alloc {
namespace {

void* process_heap_take_(size_t size) {
    return std::malloc(size);
}
void process_heap_give_back_(void* block) {
    std::free(block);
}

constexpr region_heap_ops kProcessHeap = {process_heap_take_, process_heap_give_back_};
std::atomic<const region_heap_ops*> heap_{&kProcessHeap};

}  // namespace

const region_heap_ops& region_heap() {
    return *heap_.load(std::memory_order_acquire);
}

const region_heap_ops* region_heap_set_for_testing(const region_heap_ops* ops) {
    return heap_.exchange(ops != nullptr ? ops : &kProcessHeap, std::memory_order_acq_rel);
}

}  // namespace zr_alloc

namespace {

using namespace zr_alloc;

static_assert(sizeof(CLI_alloc_t) + kDbgInfoOffset <= kFixedOwnChunk,
              "a fixed allocator's object must fit its own chunk");

constexpr char kRegionName[] = "(SYSTEM region allocator)";
constexpr char kFixedName[] = "(Fixed region allocator)";
static_assert(sizeof kRegionName <= sizeof(allocator_t::name));
static_assert(sizeof kFixedName <= sizeof(allocator_t::name));

constexpr allocator_ops_t kRegionOps = {
    region_alloc_malloc, region_alloc_malloc, region_alloc_calloc, region_alloc_realloc,
    region_alloc_free,   region_alloc_delete, region_alloc_dump,   region_throw,
};

// At most this much is kept by a reset for the next growth.
constexpr uint64_t kKeptRegionMax = 64 * 1024;

// The totals of an allocator without regions and without a designated victim.
void clear_totals_(CLI_alloc_t* alloc) {
    alloc->total_size = 0;
    alloc->total_used = 0;
    alloc->regions.prev = alloc->regions.next = &alloc->regions;
    alloc->dvsize = 0;
    alloc->dv = nullptr;
}

// The state of a new allocator: no regions, empty bins and front lists, no
// designated victim, nothing kept. `front` may be nullptr (a fixed allocator).
void init_state_(CLI_alloc_t* alloc, alloc_front* front) {
    clear_totals_(alloc);
    alloc->smallmap = 0;
    alloc->treemap = 0;
    for (zr_list_node_t& bin : alloc->smallbins)
        zr_list_init(&bin);
    std::fill(std::begin(alloc->treebins), std::end(alloc->treebins), nullptr);
    alloc->front = front;
    alloc->kept_region = nullptr;
    alloc->block_lock = 0;
    if (front != nullptr)
        front->map[0] = front->map[1] = 0;
}

// Back to the state of a new allocator once its regions are gone: only the
// bins that the maps mark hold anything, so only those are emptied (a front
// list is only read while its map bit is set).
void empty_state_(CLI_alloc_t* alloc) {
    clear_totals_(alloc);
    for (binmap_t map = alloc->smallmap; map != 0; map &= map - 1)
        zr_list_init(&alloc->smallbins[std::countr_zero(map)]);
    for (binmap_t map = alloc->treemap; map != 0; map &= map - 1)
        alloc->treebins[std::countr_zero(map)] = nullptr;
    alloc->smallmap = 0;
    alloc->treemap = 0;
    alloc->front->map[0] = alloc->front->map[1] = 0;
}

template <size_t N>
void init_header_(CLI_alloc_t* alloc, uint32_t kind, const char (&name)[N], const char* file,
                  uint32_t line, uint8_t flag, zr_mutex_t* mutex, allocator_t* parent) {
    allocator_t& h = alloc->header;
    h.kind = kind;
    h.ops = &kRegionOps;
    std::memcpy(h.name, name, N);
    h.file = file;
    h.line = line;
    h.flag = flag;
    h.mutex = mutex;
    h.parent = parent;
    zr_list_init(&h.sibling);
    zr_list_init(&h.children);
}

// Guards the children list of `parent`. The system allocator and thread-owned
// allocators have no mutex of their own, but other threads may add and remove
// children in their lists, so those lists share one lock of their own here.
class ChildrenLock {
public:
    explicit ChildrenLock(allocator_t* parent) : parent_(parent) {
        if (parent_->mutex != nullptr) {
            zr_mutex_lock(parent_->mutex);
        } else {
            unowned_children_lock_.lock();
        }
    }
    ~ChildrenLock() {
        if (parent_->mutex != nullptr) {
            zr_mutex_unlock(parent_->mutex);
        } else {
            unowned_children_lock_.unlock();
        }
    }
    ChildrenLock(const ChildrenLock&) = delete;
    ChildrenLock& operator=(const ChildrenLock&) = delete;

private:
    static inline std::mutex unowned_children_lock_;
    allocator_t* parent_;
};

void link_to_parent_(allocator_t* child) {
    allocator_t* parent = child->parent;
    if (parent == nullptr)
        return;
    ChildrenLock lock(parent);
    zr_list_add_before(&child->sibling, &parent->children);
}

// Moves the allocator to the tail of its parent's children.
void move_to_parent_tail_(allocator_t* child) {
    allocator_t* parent = child->parent;
    if (parent == nullptr)
        return;
    ChildrenLock lock(parent);
    if (parent->children.prev == &child->sibling)
        return;
    zr_list_unlink(&child->sibling);
    zr_list_add_before(&child->sibling, &parent->children);
}

void unlink_from_parent_(allocator_t* child) {
    allocator_t* parent = child->parent;
    if (parent == nullptr)
        return;
    ChildrenLock lock(parent);
    zr_list_unlink(&child->sibling);
}

// Each child unlinks itself from this allocator's list as it goes.
void delete_children_(allocator_t* allocator) {
    while (!zr_list_is_empty(&allocator->children)) {
        allocator_t* child = allocator_from_sibling(allocator->children.next);
        child->ops->destroy(child);
    }
}

// Only a growing allocator owns its regions and its object.
void expect_growing_(const CLI_alloc_t* alloc) {
    switch (alloc->region_kind) {
        case REGION_KIND_GROWING:
            return;
        case REGION_KIND_FIXED:
            ZR_ASSERT(!"Cannot delete FIXED region allocator!");
            break;
        default:
            ZR_ASSERT(0);
    }
}

// The heap gets its block back as it gave it out, without our poison.
void give_back_to_heap_(alloc_region* region) {
    unpoison_bytes(region, region->size);
    region_heap().give_back(region);
}

// Gives back the regions in the list, leaving the list as it was.
void give_back_regions_(CLI_alloc_t* alloc) {
    alloc_region_link_t* head = &alloc->regions;
    for (alloc_region_link_t* link = head->next; link != head;) {
        alloc_region_link_t* next = link->next;
        give_back_to_heap_(static_cast<alloc_region*>(link));
        link = next;
    }
}

void give_back_all_regions_(CLI_alloc_t* alloc) {
    give_back_regions_(alloc);
    if (alloc->kept_region != nullptr)
        give_back_to_heap_(static_cast<alloc_region*>(alloc->kept_region));
    alloc->kept_region = nullptr;
}

// For a reset: gives back every region but the one to keep, the largest of
// at most kKeptRegionMax bytes (the one kept before included) when it is as
// large as all the regions together (capped), else takes one of that size.
// The kept region is poisoned behind its header, which holds its size.
void keep_one_region_(CLI_alloc_t* alloc) {
    const uint64_t want = std::min(alloc->total_size, kKeptRegionMax);
    auto* keep = static_cast<alloc_region*>(alloc->kept_region);
    alloc_region_link_t* head = &alloc->regions;
    for (alloc_region_link_t* link = head->next; link != head;) {
        alloc_region_link_t* next = link->next;
        auto* region = static_cast<alloc_region*>(link);
        if (region->size <= kKeptRegionMax && (keep == nullptr || region->size > keep->size))
            std::swap(region, keep);
        if (region != nullptr)
            give_back_to_heap_(region);
        link = next;
    }
    if (keep != nullptr && keep->size < want) {
        give_back_to_heap_(keep);
        keep = nullptr;
    }
    if (keep == nullptr && want != 0) {
        keep = static_cast<alloc_region*>(region_heap().take(want));
        if (keep != nullptr)
            keep->size = want;
    }
    if (keep != nullptr)
        poison_bytes(alloc, reinterpret_cast<char*>(keep) + kRegionHeader, keep->size - kRegionHeader);
    alloc->kept_region = keep;
}

// The region that the last thread-owned allocator deleted on this thread kept
// (as a reset keeps one), waiting for the next allocator this thread declares
// thread-owned: a request's allocator deleted and made again then carves its
// blocks from the same memory instead of growing region by region. At most one
// per thread, of at most kKeptRegionMax bytes, poisoned like any kept region;
// it goes back to the heap when the thread ends.
class SpareRegion {
public:
    SpareRegion() = default;
    SpareRegion(const SpareRegion&) = delete;
    SpareRegion& operator=(const SpareRegion&) = delete;
    ~SpareRegion() {
        if (region_ != nullptr)
            give_back_to_heap_(std::exchange(region_, nullptr));
    }

    // Keeps the larger of `region` and the one it holds; the other goes back.
    void offer(alloc_region* region) {
        if (region_ != nullptr && region_->size < region->size)
            std::swap(region_, region);
        if (region_ == nullptr) {
            region_ = region;
        } else {
            give_back_to_heap_(region);
        }
    }
    alloc_region* take() { return std::exchange(region_, nullptr); }

private:
    alloc_region* region_ = nullptr;
};

thread_local SpareRegion spare_region_;

// The region kept by a reset when it holds at least `size` bytes (then its own
// size goes to `size`), addressable again; else nullptr.
alloc_region* take_kept_region_(CLI_alloc_t* alloc, uint64_t& size) {
    auto* kept = static_cast<alloc_region*>(alloc->kept_region);
    if (kept == nullptr || kept->size < size)
        return nullptr;
    alloc->kept_region = nullptr;
    size = kept->size;
    unpoison_bytes(kept, size);
    return kept;
}

void give_back_region_(CLI_alloc_t* alloc, alloc_region* region) {
    region->prev->next = region->next;
    region->next->prev = region->prev;
    uint64_t region_size = region->size;
    ZR_ASSERT(alloc->total_size >= region_size);
    alloc->total_size -= region_size;
    give_back_to_heap_(region);
}

// Puts a new region of `size` bytes (or the fixed allocator's buffer) at the
// front of the region list and closes it with its footer.
void add_region_(CLI_alloc_t* alloc, alloc_region* region, uint64_t size) {
    region->size = size;
    region->reserved = 0;
    region->prev = &alloc->regions;
    region->next = alloc->regions.next;
    alloc->regions.next->prev = region;
    alloc->regions.next = region;
    alloc->total_size += size;
    region_footer(region)->head = size | kPinuse | kCinuse | kFooter;
}

// Takes a new region that starts with a chunk of m bytes in use; the rest of
// the region goes into a bin. The region a reset kept is used first when it is
// large enough: the rest of that one becomes the designated victim, so the
// requests that follow a reset are carved from it one after another as they
// were before. nullptr for a fixed allocator or an empty heap.
// Slow path, kept out of the allocation paths.
[[gnu::noinline]] alloc_chunk* grow_(CLI_alloc_t* alloc, uint64_t m) {
    if (alloc->region_kind == REGION_KIND_FIXED)
        return nullptr;
    ZR_ASSERT(alloc->region_kind == REGION_KIND_GROWING);
    uint64_t size = std::clamp((alloc->total_size / 2 + 7) & ~UINT64_C(7), kRegionMin, kRegionMax);
    size = std::max(size, m + kRegionOverhead);
    alloc_region* region = take_kept_region_(alloc, size);
    const bool kept = region != nullptr;
    if (!kept)
        region = static_cast<alloc_region*>(region_heap().take(size));
    if (region == nullptr)
        return nullptr;
    add_region_(alloc, region, size);

    alloc_chunk* p = region_first_chunk(region);
    uint64_t rest = size - kRegionOverhead - m;
    if (rest < kMinChunk) {
        set_inuse(alloc, p, m + rest);
    } else {
        alloc_chunk* r = split_inuse(alloc, p, m, rest);
        if (kept) {
            region_footer(region)->head &= ~kPinuse;
            replace_dv(alloc, r, rest);
            poison_free_body(alloc, r, rest);
        } else {
            release_chunk(alloc, r, rest);  // cannot empty the region: p is in use
        }
    }
    return p;
}

void release_(CLI_alloc_t* alloc, alloc_chunk* p, uint64_t size) {
    if (alloc_region* empty = release_chunk(alloc, p, size))
        give_back_region_(alloc, empty);
}

// Releases every chunk the front holds, merging it with its free neighbours
// as a free would have; regions that become empty go back to the heap.
[[gnu::noinline]] void flush_front_(CLI_alloc_t* alloc) {
    alloc_front* front = alloc->front;
    for (unsigned w = 0; w < 2; ++w) {
        while (front->map[w] != 0) {
            unsigned i = w * 64 + static_cast<unsigned>(std::countr_zero(front->map[w]));
            alloc_chunk* p = unhold_top(alloc, i);
            uint64_t size = chunk_size(p);
            unpoison_chunk_body(p, size);
            release_(alloc, p, size);
        }
    }
}

// The smallest held chunk with room for a chunk of m bytes and a free chunk
// behind it, cut to m bytes; the rest is released and merged as a free would
// have. nullptr when the front holds none that large.
alloc_chunk* split_from_front_(CLI_alloc_t* alloc, uint64_t m) {
    if (m + kMinChunk > kFrontMaxChunk)
        return nullptr;
    unsigned i = front_index(m + kMinChunk);
    const alloc_front* front = alloc->front;
    uint64_t low = i < 64 ? front->map[0] & (~UINT64_C(0) << i) : 0;
    uint64_t high = front->map[1] & (i < 64 ? ~UINT64_C(0) : ~UINT64_C(0) << (i - 64));
    if ((low | high) == 0)
        return nullptr;
    unsigned j = low != 0 ? static_cast<unsigned>(std::countr_zero(low))
                          : 64 + static_cast<unsigned>(std::countr_zero(high));
    alloc_chunk* p = unhold_top(alloc, j);
    uint64_t size = chunk_size(p);
    unpoison_chunk_body(p, size);
    uint64_t tag = tag_bits(alloc);
    p->head = m | (p->head & kPinuse) | kCinuse | tag;
    alloc_chunk* rest = chunk_at(p, m);
    rest->head = (size - m) | kPinuse | kCinuse | tag;
    release_chunk(alloc, rest, size - m);  // p is in use: no region empties
    return p;
}

// The two commonest answers, kept inline: a fit from the front, or the
// designated victim when find_chunk would take it (no small bin of m or 8
// bytes more for a small request, no tree chunk for a large one). Else nullptr.
// While the front and the bins are empty, as after a reset while the kept
// region is being filled, blocks are carved from the victim one after another
// without a look at the front's lists.
[[gnu::always_inline]] inline alloc_chunk* take_quickly_(CLI_alloc_t* alloc, uint64_t m) {
    const alloc_front* front = alloc->front;
    uint64_t held = front != nullptr ? front->map[0] | front->map[1] : 0;
    if ((held | alloc->smallmap | alloc->treemap) == 0)
        return m <= alloc->dvsize ? take_from_dv(alloc, m) : nullptr;
    if (front_takes(alloc, m)) {
        if (alloc_chunk* p = take_from_front(alloc, m))
            return p;
    }
    // Computed without a branch on m < kMinLarge, which request sizes make
    // unpredictable: a large m shifts the 32 small bits out.
    uint64_t small_fits = (uint64_t{alloc->smallmap} >> std::min<uint64_t>(m >> 3, 63)) & 3;
    uint64_t tree_fits = m >= kMinLarge ? alloc->treemap : 0;
    bool bins_pass = (small_fits | tree_fits) == 0;
    return bins_pass && m <= alloc->dvsize ? take_from_dv(alloc, m) : nullptr;
}

// The rest of the search: the bins, the tries or the designated victim, then
// a larger held chunk split; before the allocator grows, the front goes back
// into the bins and they are searched again.
[[gnu::noinline]] alloc_chunk* find_slowly_or_grow_(CLI_alloc_t* alloc, uint64_t m) {
    alloc_chunk* p = find_chunk(alloc, m);
    if (p == nullptr && alloc->front != nullptr && !front_is_empty(alloc->front)) {
        p = split_from_front_(alloc, m);
        if (p == nullptr) {
            flush_front_(alloc);
            p = find_chunk(alloc, m);
        }
    }
    return p != nullptr ? p : grow_(alloc, m);
}

// A chunk of at least m bytes in use, its body addressable: a fit from the
// front, else from the bins, the tries or the designated victim, else from a
// new region.
inline alloc_chunk* find_or_grow_(CLI_alloc_t* alloc, uint64_t m) {
    alloc_chunk* p = take_quickly_(alloc, m);
    if (p == nullptr)
        p = find_slowly_or_grow_(alloc, m);
    if (p != nullptr)
        unpoison_chunk_body(p, chunk_size(p));
    return p;
}

// Gives a chunk its caller no longer needs (body addressable, block clobbered)
// to the front when it takes that size, else back to the bins.
inline void discard_(CLI_alloc_t* alloc, alloc_chunk* p, uint64_t size) {
    if (front_takes(alloc, size)) {
        hold_in_front(alloc, p, size);
    } else {
        release_(alloc, p, size);
    }
}

// Writes the debug header and zones of a block of `bytes` in chunk p and
// poisons what lies behind the block.
void frame_block_(CLI_alloc_t* alloc, alloc_chunk* p, const char* file, int64_t bytes,
                  uint32_t line) {
    dbg_write(reinterpret_cast<char*>(p), file, bytes, line);
    poison_block_tail(alloc, p, chunk_size(p), bytes);
}

// The block of `bytes` in the newly taken chunk p (body addressable), framed
// and counted.
inline void* hand_out_(CLI_alloc_t* alloc, alloc_chunk* p, const char* file, int64_t bytes,
                       uint32_t line) {
    alloc->total_used += chunk_size(p);
    frame_block_(alloc, p, file, bytes, line);
    return chunk_mem(p);
}

// An allocation of a chunk of m bytes under the allocator's block lock, or
// without one for a thread-owned allocator; nullptr when the heap has nothing
// left.
[[gnu::noinline]] void* malloc_searching_(CLI_alloc_t* alloc, uint64_t m, const char* file,
                                          int64_t bytes, uint32_t line) {
    BlockLock lock(alloc);
    alloc_chunk* p = find_or_grow_(alloc, m);
    return p != nullptr ? hand_out_(alloc, p, file, bytes, line) : nullptr;
}

// Whether a thread-owned allocator carves a chunk of m bytes from the
// designated victim without a search: the front holds nothing and the bins
// are empty (as after a reset, while the kept region fills), and the victim
// stays a chunk behind it. Its front exists: the allocator is a growing one.
inline bool victim_carves_(const CLI_alloc_t* alloc, uint64_t m) {
    const alloc_front* front = alloc->front;
    uint64_t elsewhere = front->map[0] | front->map[1] | alloc->smallmap | alloc->treemap;
    return elsewhere == 0 && m + kMinChunk <= alloc->dvsize;
}

// The block of `bytes` in a chunk of m bytes cut from the start of the
// designated victim, framed and counted; the victim keeps the rest.
inline void* carve_from_victim_(CLI_alloc_t* alloc, uint64_t m, const char* file, int64_t bytes,
                                uint32_t line) {
    alloc_chunk* p = alloc->dv;
    uint64_t rest = alloc->dvsize - m;
    alloc->dv = split_inuse(alloc, p, m, rest);
    alloc->dvsize = rest;
    unpoison_chunk_body(p, m);
    alloc->total_used += m;
    dbg_write(reinterpret_cast<char*>(p), file, bytes, line);
    poison_block_tail(alloc, p, m, bytes);
    return chunk_mem(p);
}

}  // namespace

extern "C" {

allocator_t* real_sys_region_allocator_new_clnt(allocator_t* parent, const char* file,
                                                uint32_t line) {
    // The object and its front lists in one block.
    void* object = region_heap().take(sizeof(CLI_alloc_t) + sizeof(alloc_front));
    zr_mutex_t* mutex = object != nullptr ? zr_mutex_create() : nullptr;
    if (mutex == nullptr) {
        if (object != nullptr)
            region_heap().give_back(object);
        allocator_raise_out_of_memory(__FILE__, __LINE__, __func__);
    }
    auto* alloc = new (object) CLI_alloc_t;
    init_header_(alloc, ALLOCATOR_KIND_REGION, kRegionName, file, line, 1, mutex, parent);
    alloc->region_kind = REGION_KIND_GROWING;
    alloc->tag = 0;
    init_state_(alloc, new (static_cast<char*>(object) + sizeof(CLI_alloc_t)) alloc_front);
    link_to_parent_(&alloc->header);
    return &alloc->header;
}

allocator_t* fixed_region_allocator_new(void* buffer, int64_t size) {
    dbg_expect(size == ((size + 7) & ~INT64_C(7)), "size == ZR_ALIGN64(size)");
    dbg_expect((reinterpret_cast<uintptr_t>(buffer) & 7) == 0, "ZR_IS_ALIGNED64(buffer)");
    dbg_expect(static_cast<uint64_t>(size) >= kRegionOverhead + kFixedOwnChunk,
               "size >= REGION_OVERHEAD + FIXED_OWN_CHUNK");
    zr_mutex_t* mutex = zr_mutex_create();
    dbg_expect(mutex != nullptr, "mutex != NULL");

    auto* region = static_cast<alloc_region*>(buffer);
    alloc_chunk* own = region_first_chunk(region);
    auto* alloc = new (reinterpret_cast<char*>(own) + kDbgInfoOffset) CLI_alloc_t;
    init_header_(alloc, ALLOCATOR_KIND_FIXED_REGION, kFixedName, __FILE__, __LINE__, 0, mutex,
                 nullptr);
    alloc->region_kind = REGION_KIND_FIXED;
    alloc->tag = 0;
    init_state_(alloc, nullptr);
    add_region_(alloc, region, static_cast<uint64_t>(size));

    // The object's own chunk; a rest too small to be a chunk stays in it.
    uint64_t rest = static_cast<uint64_t>(size) - kRegionOverhead - kFixedOwnChunk;
    if (rest < kMinChunk) {
        set_inuse(alloc, own, kFixedOwnChunk + rest);
    } else {
        alloc_chunk* r = split_inuse(alloc, own, kFixedOwnChunk, rest);
        release_chunk(alloc, r, rest);  // cannot empty the region: own is in use
    }
    return &alloc->header;
}

void region_alloc_set_thread_owned(allocator_t* allocator) {
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    expect_growing_(alloc);
    zr_mutex_destroy(allocator->mutex);
    allocator->mutex = nullptr;
    if (alloc->kept_region == nullptr)
        alloc->kept_region = spare_region_.take();
}

void* region_alloc_malloc(allocator_t* allocator, int64_t bytes, const char* file, uint32_t line) {
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    uint64_t m = request_chunk_size(bytes);
    if (m == 0)
        return nullptr;
    // A thread-owned allocator has no lock to take: after a reset its
    // requests are carved from the kept region on the shortest path.
    if (allocator->mutex == nullptr && victim_carves_(alloc, m))
        return carve_from_victim_(alloc, m, file, bytes, line);
    return malloc_searching_(alloc, m, file, bytes, line);
}

void* region_alloc_calloc(allocator_t* allocator, int64_t bytes, const char* file, uint32_t line) {
    void* block = region_alloc_malloc(allocator, bytes, file, line);
    if (block != nullptr)
        std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

void* region_alloc_realloc(allocator_t* allocator, void* ptr, int64_t bytes, const char* file,
                           uint32_t line) {
    dbg_expect(bytes != 0, "bytes != 0");
    dbg_expect(ptr != nullptr, "ptr != NULL");
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    uint64_t m = request_chunk_size(bytes);
    if (m == 0)
        return nullptr;
    alloc_chunk* oldp = mem_chunk(ptr);

    BlockLock lock(alloc);
    dbg_expect(caller_owned(oldp), "CINUSE(MEM2CHUNK(ptr))");
    uint64_t oldsize = chunk_size(oldp);
    unpoison_chunk_body(oldp, oldsize);
    const int64_t old_bytes = dbg_check(reinterpret_cast<char*>(oldp), oldsize);
    alloc_chunk* newp = oldp;
    if (oldsize < m) {
        if (grow_in_place(alloc, oldp, oldsize, m)) {
            // The block stays where it is; its chunk took the free chunk behind it.
            unpoison_chunk_body(oldp, chunk_size(oldp));
        } else {
            newp = find_or_grow_(alloc, m);
            if (newp == nullptr) {
                poison_block_tail(alloc, oldp, oldsize, old_bytes);
                return nullptr;
            }
            // Debug header, zones and block: everything the old chunk holds.
            std::memcpy(reinterpret_cast<char*>(newp) + kDbgInfoOffset,
                        reinterpret_cast<char*>(oldp) + kDbgInfoOffset, oldsize - sizeof(uint64_t));
            clobber_block(ptr, old_bytes);
            discard_(alloc, oldp, oldsize);
        }
    } else if (oldsize - m >= kMinChunk) {
        // Keep the chunk and cut the surplus off as a chunk in use, then free
        // it as an empty block.
        uint64_t tag = tag_bits(alloc);
        oldp->head = m | (oldp->head & kPinuse) | kCinuse | tag;
        alloc_chunk* surplus = chunk_at(oldp, m);
        surplus->head = (oldsize - m) | kPinuse | kCinuse | tag;
        dbg_write(reinterpret_cast<char*>(surplus), file, 0, line);
        discard_(alloc, surplus, oldsize - m);
    }
    ZR_ASSERT(alloc->total_used >= oldsize);
    alloc->total_used = alloc->total_used - oldsize + chunk_size(newp);
    // Both zones move with the block's end, kept, cut or copied alike.
    frame_block_(alloc, newp, file, bytes, line);
    return chunk_mem(newp);
}

void region_alloc_free(allocator_t* allocator, void* base, const char*, uint32_t) {
    dbg_expect(base != nullptr, "base != NULL");
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    alloc_chunk* p = mem_chunk(base);
    BlockLock lock(alloc);
    dbg_expect(caller_owned(p), "CINUSE(MEM2CHUNK(base))");
    uint64_t chunksize = chunk_size(p);
    unpoison_chunk_body(p, chunksize);
    clobber_block(base, dbg_check(reinterpret_cast<char*>(p), chunksize));
    ZR_ASSERT(alloc->total_used >= chunksize);
    alloc->total_used -= chunksize;
    if (alloc->total_used != 0 || alloc->region_kind != REGION_KIND_GROWING) {
        discard_(alloc, p, chunksize);
        return;
    }
    // The last block: every chunk is free or held, so every region goes back
    // to the heap as it would have chunk by chunk.
    give_back_regions_(alloc);
    empty_state_(alloc);
}

void region_alloc_delete(allocator_t* allocator) {
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    delete_children_(allocator);
    unlink_from_parent_(allocator);
    expect_growing_(alloc);
    if (allocator->mutex == nullptr) {
        // Thread-owned: one region stays with this thread for its next one.
        keep_one_region_(alloc);
        if (alloc->kept_region != nullptr)
            spare_region_.offer(static_cast<alloc_region*>(alloc->kept_region));
        alloc->kept_region = nullptr;
    } else {
        give_back_all_regions_(alloc);
    }
    zr_mutex_destroy(allocator->mutex);
    region_heap().give_back(alloc);
}

void region_alloc_reset(allocator_t* allocator) {
    CLI_alloc_t* alloc = as_region_alloc(allocator);
    delete_children_(allocator);
    expect_growing_(alloc);
    keep_one_region_(alloc);
    empty_state_(alloc);
    move_to_parent_tail_(allocator);
}

void region_throw(allocator_t* allocator) {
    if (as_region_alloc(allocator)->region_kind != REGION_KIND_GROWING)
        ZR_ASSERT(0);
    allocator_raise_out_of_memory(__FILE__, __LINE__, __func__);
}

}  // extern "C"
