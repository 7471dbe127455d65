/*
 * What the region allocator tells AddressSanitizer, and the clobber of freed
 * blocks.
 *
 * Under ASan every byte of a region that no caller may touch is poisoned:
 * the body of each free chunk behind its bin links, of each chunk held by the
 * front behind its empty block's zones, of a region a reset kept behind its
 * header, and behind each block in use its rear guard zone and the rest of its
 * chunk. What the allocator itself
 * reads and writes stays addressable: the regions' headers and footers, each
 * chunk's previous foot and head, a free chunk's links (16 bytes; 48 in a
 * tree chunk) and a block's debug header and front zone. So a stray access
 * is caught where it happens, not when the guard zones are next checked.
 * Code that turns poisoned bytes into a chunk header or a block unpoisons
 * them first. A fixed allocator's buffer belongs to its caller, who cannot
 * unpoison it after use: it is never poisoned.
 *
 * Without ASan the marks compile to nothing. The clobber is built into every
 * build: a freed block is filled with kFreedByte, so a read after free shows
 * a recognisable pattern instead of plausible data.
 */
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZR_ALLOC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_ALLOC_ASAN 1
#endif
#endif

#ifdef ZR_ALLOC_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "alloc_dbginfo.h"
#include "common/region/region_alloc.h"

namespace zr_alloc {

constexpr uint8_t kFreedByte = 0x7F;

// The bytes of a free chunk that its bin links occupy, from the chunk start:
// previous foot, head and list links; a tree chunk adds children, parent and
// bin index. Chunks of 256 bytes or more go to the trees.
inline uint64_t free_chunk_header(uint64_t size) {
    return size >= 256 ? 64 : 32;
}

inline void poison_bytes([[maybe_unused]] const CLI_alloc_t* a, [[maybe_unused]] const void* p,
                         [[maybe_unused]] uint64_t n) {
#ifdef ZR_ALLOC_ASAN
    if (a->region_kind != REGION_KIND_FIXED)
        ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

inline void unpoison_bytes([[maybe_unused]] const void* p, [[maybe_unused]] uint64_t n) {
#ifdef ZR_ALLOC_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

// The body of a free chunk of `size` bytes at `chunk`, behind its links.
inline void poison_free_body(const CLI_alloc_t* a, const void* chunk, uint64_t size) {
    uint64_t header = free_chunk_header(size);
    poison_bytes(a, static_cast<const char*>(chunk) + header, size - header);
}

// The links of a free chunk about to be written inside poisoned bytes.
inline void unpoison_free_header(const void* chunk, uint64_t size) {
    unpoison_bytes(chunk, free_chunk_header(size));
}

// Everything of a chunk in use behind its head: debug header, zones, block
// and slack, for the allocator to check, copy or release.
inline void unpoison_chunk_body(const void* chunk, uint64_t size) {
    unpoison_bytes(static_cast<const char*>(chunk) + kDbgInfoOffset, size - kDbgInfoOffset);
}

// Behind a block of `bytes` in a chunk of `size`: the rear zone and the
// slack up to the chunk's end (the next chunk's previous foot, which the rear
// zone may share, stays addressable).
inline void poison_block_tail(const CLI_alloc_t* a, const void* chunk, uint64_t size,
                              int64_t bytes) {
    uint64_t end = kBlockOffset + static_cast<uint64_t>(bytes);
    if (end < size)
        poison_bytes(a, static_cast<const char*>(chunk) + end, size - end);
}

inline void clobber_block(void* block, int64_t bytes) {
    std::memset(block, kFreedByte, static_cast<size_t>(bytes));
}

}  // namespace zr_alloc
