/*
 * Buffer primitives of the codec: a writer that knows its buffer's capacity
 * and a reader that knows how many body bytes there are. Integers are
 * big-endian on the wire; offsets are 64-bit so that no sum of a hostile
 * 32-bit length and an offset can wrap.
 *
 * A writer past its capacity is a caller's error (the caller measured the
 * message first) and fails an assertion. A reader never reads past its size:
 * every get answers false instead, and the decoder turns that into a
 * malformed-body result.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "common/sys/zr_assert.h"

namespace zrmsg_wire {

// The least multiple of 4 that is not below x.
constexpr int64_t align4(int64_t x) { return (x + 3) & ~int64_t{3}; }

// Zero bytes after `used` bytes of a string or variable-byte field: up to the
// next multiple of 4, and at least one (four when `used` is a multiple of 4).
constexpr int64_t pad_after(int64_t used) { return align4(used + 1) - used; }

struct writer {
    uint8_t* buf;
    int64_t capacity;
    int64_t offset;
};

inline void zrmsg_put_bytes(writer& w, const void* bytes, int64_t n) {
    ZR_ASSERT(n <= w.capacity - w.offset);
    if (n > 0) std::memcpy(w.buf + w.offset, bytes, static_cast<size_t>(n));
    w.offset += n;
}

inline void zrmsg_put_int(writer& w, int32_t value) {
    const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(value));
    zrmsg_put_bytes(w, &be, sizeof be);
}

inline void zrmsg_put_int64(writer& w, uint64_t value) {
    const uint64_t be = __builtin_bswap64(value);
    zrmsg_put_bytes(w, &be, sizeof be);
}

// The zero bytes that follow `used` bytes of string or variable-byte data.
inline void zrmsg_put_pad(writer& w, int64_t used) {
    const int64_t n = pad_after(used);  // 1 to 4: a loop beats a call to memset
    ZR_ASSERT(n <= w.capacity - w.offset);
    for (int64_t i = 0; i < n; ++i) w.buf[w.offset + i] = 0;
    w.offset += n;
}

// Writes the length prefix of `len` data bytes (0 to 65535) into `out` and
// returns its size: one byte up to 250, else 254 and the length as 16 bits.
inline int zrmsg_put_len_prefix(uint8_t out[3], int32_t len) {
    if (len <= 250) {
        out[0] = static_cast<uint8_t>(len < 0 ? 0 : len);
        return 1;
    }
    out[0] = 254;
    out[1] = static_cast<uint8_t>(len >> 8);
    out[2] = static_cast<uint8_t>(len);
    return 3;
}

struct reader {
    const uint8_t* buf;
    int64_t size;
    int64_t offset;

    int64_t remaining() const { return size - offset; }
};

[[nodiscard]] inline bool zrmsg_get_int(reader& r, int32_t* val) {
    if (r.remaining() < 4) return false;
    uint32_t be;
    std::memcpy(&be, r.buf + r.offset, sizeof be);
    *val = static_cast<int32_t>(__builtin_bswap32(be));
    r.offset += 4;
    return true;
}

[[nodiscard]] inline bool zrmsg_get_bytes(reader& r, void* out, int64_t n) {
    if (n < 0 || r.remaining() < n) return false;
    std::memcpy(out, r.buf + r.offset, static_cast<size_t>(n));
    r.offset += n;
    return true;
}

// Parses a length prefix of the `avail` bytes at `p`: sets the prefix size
// and the data length, or answers false for a prefix that is cut short or
// that zrmsg_put_len_prefix never writes (a first byte of 251, 252, 253 or
// 255, or 254 with a length below 251), so that what parses is written back
// the same.
[[nodiscard]] inline bool zrmsg_get_len_prefix(const uint8_t* p, int64_t avail, int32_t* prefix_len,
                                               int32_t* data_len) {
    if (avail < 1) return false;
    if (p[0] <= 250) {
        *prefix_len = 1;
        *data_len = p[0];
        return true;
    }
    if (p[0] != 254 || avail < 3) return false;
    const int32_t len = (p[1] << 8) | p[2];
    if (len <= 250) return false;
    *prefix_len = 3;
    *data_len = len;
    return true;
}

}  // namespace zrmsg_wire
