/*
 * The debug header and guard zones of a region allocator block.
 *
 * A chunk in use looks like this, in bytes from the chunk start:
 *   16  alloc_dbginfo_t: allocating file, requested size, allocating line
 *   40  front guard zone, 8 bytes of 0xA7
 *   48  the caller's block of `size` bytes
 *   48 + size  rear guard zone, 8 bytes of 0x9D (it may reach into the next
 *              chunk's previous-foot field, which a chunk in use lends out)
 * Both zones are written whenever the header is, so they always frame the
 * block's current size. The header and zones are copied bytewise: the same
 * bytes hold bin links while the chunk is free.
 *
 * A chunk that the front holds for reuse (alloc_alg.h) frames an empty block:
 * its list link lies over the header's file (size and line stay), the
 * front zone stays at 40 and a rear zone is written at 48. Both are checked
 * when the chunk is taken back or flushed and by the consistency check, so a
 * write into a freed block's first bytes or its front zone is still caught.
 *
 * A damaged zone is reported on standard error with the allocating code's
 * file, line and size and hex dumps of both zones, then the assertion "false"
 * ends the process.
 */
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/sys/zr_assert.h"
#include "common/text/zr_dump.h"

namespace zr_alloc {

struct alloc_dbginfo_t {
    const char* file;
    int64_t size;
    uint32_t line;
};

constexpr uint64_t kDbgInfoOffset = 16;
constexpr uint64_t kFrontZoneOffset = 40;
constexpr uint64_t kBlockOffset = 48;
constexpr uint64_t kZoneSize = 8;
constexpr uint8_t kFrontZoneByte = 0xA7;
constexpr uint8_t kRearZoneByte = 0x9D;
constexpr uint64_t kFrontZoneWord = 0xA7A7A7A7A7A7A7A7ULL;
constexpr uint64_t kRearZoneWord = 0x9D9D9D9D9D9D9D9DULL;
static_assert(sizeof(alloc_dbginfo_t) <= kFrontZoneOffset - kDbgInfoOffset);

// An assertion of the allocator's interface: the report of zr_assert.h with
// the given condition text and the caller's line, then the process ends.
// __builtin_FILE/__builtin_LINE as default arguments name the caller on both
// g++ and clang (whose library lacks std::source_location on this system).
inline void dbg_expect(bool ok, const char* condition, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE()) {
    if (!ok) [[unlikely]] {
        assert_report(condition, zr_path_basename(file), line);
        assert_abort();
    }
}

// Field by field: a copy of a whole alloc_dbginfo_t built on the stack stalls
// on store forwarding.
inline void dbg_write(char* chunk, const char* file, int64_t size, uint32_t line) {
    char* info = chunk + kDbgInfoOffset;
    std::memcpy(info + offsetof(alloc_dbginfo_t, file), &file, sizeof file);
    std::memcpy(info + offsetof(alloc_dbginfo_t, size), &size, sizeof size);
    std::memcpy(info + offsetof(alloc_dbginfo_t, line), &line, sizeof line);
    std::memcpy(chunk + kFrontZoneOffset, &kFrontZoneWord, kZoneSize);
    std::memcpy(chunk + kBlockOffset + size, &kRearZoneWord, kZoneSize);
}

inline alloc_dbginfo_t dbg_read(const char* chunk) {
    alloc_dbginfo_t info;
    std::memcpy(&info, chunk + kDbgInfoOffset, sizeof info);
    return info;
}

// Prints the guard-zone report and fails. Kept out of line: it is the cold path.
[[noreturn, gnu::cold, gnu::noinline]] inline void dbg_report_damage(const char* chunk,
                                                                     const alloc_dbginfo_t& info) {
    std::fprintf(stderr,
                 "REDZONE CHECK ERROR. (malloc from:filename=%s, line=%d, size=%" PRId64 "\n",
                 info.file, static_cast<int>(info.line), info.size);
    std::fprintf(stderr, "FRONT REDZONE:\n");
    zr_hexdump_file(stderr, chunk + kFrontZoneOffset, kZoneSize);
    std::fprintf(stderr, "REAR REDZONE:\n");
    zr_hexdump_file(stderr, chunk + kBlockOffset + info.size, kZoneSize);
    dbg_expect(false, "false");
    assert_abort();
}

// Checks the zones of a chunk in use of `chunk_size` bytes and returns the
// block's recorded size. A recorded size that the chunk cannot hold is itself
// damage: the rear zone cannot be found. Only the size is read on the way:
// file and line matter to the report alone.
inline int64_t dbg_check(const char* chunk, uint64_t chunk_size) {
    int64_t size;
    std::memcpy(&size, chunk + kDbgInfoOffset + offsetof(alloc_dbginfo_t, size), sizeof size);
    dbg_expect(size < INT64_MAX, "size < INT64_MAX");
    dbg_expect(size >= 0, "size >= 0");
    dbg_expect(static_cast<uint64_t>(size) + kBlockOffset <= chunk_size, "size + 48 <= chunksize");
    uint64_t front, rear;
    std::memcpy(&front, chunk + kFrontZoneOffset, kZoneSize);
    std::memcpy(&rear, chunk + kBlockOffset + size, kZoneSize);
    if (front != kFrontZoneWord || rear != kRearZoneWord) [[unlikely]] {
        dbg_report_damage(chunk, dbg_read(chunk));
    }
    return size;
}

// A held chunk: its rear zone, and where its poisoned body begins.
constexpr uint64_t kHeldChunkEnd = kBlockOffset + kZoneSize;
constexpr char kHeldFile[] = "(freed block)";

inline void dbg_write_held(char* chunk) {
    std::memcpy(chunk + kBlockOffset, &kRearZoneWord, kZoneSize);
}

// Checks both zones of a held chunk; damage is reported as that of an empty
// block of the line that last allocated it.
inline void dbg_check_held(const char* chunk) {
    uint64_t front, rear;
    std::memcpy(&front, chunk + kFrontZoneOffset, kZoneSize);
    std::memcpy(&rear, chunk + kBlockOffset, kZoneSize);
    if (front != kFrontZoneWord || rear != kRearZoneWord) [[unlikely]] {
        alloc_dbginfo_t info{kHeldFile, 0, 0};
        std::memcpy(&info.line, chunk + kDbgInfoOffset + offsetof(alloc_dbginfo_t, line),
                    sizeof info.line);
        dbg_report_damage(chunk, info);
    }
}

}  // namespace zr_alloc
