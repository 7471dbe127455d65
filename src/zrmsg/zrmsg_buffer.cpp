/*
 * The public buffer primitives and the framing pair (zrmsg_parts.h): each
 * checks its pointers and offset, then runs the codec's own bounded writer or
 * reader (zrmsg_wire.h) over the caller's buffer and hands the offset back.
 */
#include "zrmsg/zrmsg_parts.h"

#include "common/sys/zr_assert.h"
#include "zrmsg_wire.h"

namespace {

zrmsg_wire::writer writer_at_(uint8_t* msg_raw, int64_t capacity, const int64_t* offset) {
    ZR_ASSERT(msg_raw != NULL);
    ZR_ASSERT(offset != NULL && *offset >= 0);
    return {msg_raw, capacity, *offset};
}

zrmsg_wire::reader reader_at_(const uint8_t* msg_raw, int64_t size, const int64_t* offset) {
    ZR_ASSERT(msg_raw != NULL);
    ZR_ASSERT(offset != NULL && *offset >= 0);
    return {msg_raw, size, *offset};
}

}  // namespace

extern "C" {

void zrmsg_put_int(uint8_t* msg_raw, int64_t capacity, int64_t* offset, int32_t val) {
    zrmsg_wire::writer w = writer_at_(msg_raw, capacity, offset);
    zrmsg_wire::zrmsg_put_int(w, val);
    *offset = w.offset;
}

void zrmsg_put_int64(uint8_t* msg_raw, int64_t capacity, int64_t* offset, uint64_t val) {
    zrmsg_wire::writer w = writer_at_(msg_raw, capacity, offset);
    zrmsg_wire::zrmsg_put_int64(w, val);
    *offset = w.offset;
}

void zrmsg_put_bytes(uint8_t* msg_raw, int64_t capacity, int64_t* offset, const void* bytes, int64_t n) {
    zrmsg_wire::writer w = writer_at_(msg_raw, capacity, offset);
    ZR_ASSERT(n >= 0 && (n == 0 || bytes != NULL));
    zrmsg_wire::zrmsg_put_bytes(w, bytes, n);
    *offset = w.offset;
}

void zrmsg_put_pad(uint8_t* msg_raw, int64_t capacity, int64_t* offset, int64_t len) {
    zrmsg_wire::writer w = writer_at_(msg_raw, capacity, offset);
    ZR_ASSERT(len >= 0);
    zrmsg_wire::zrmsg_put_pad(w, len);
    *offset = w.offset;
}

int32_t zrmsg_put_len_prefix(uint8_t* out, int32_t len) {
    ZR_ASSERT(out != NULL);
    // A longer length would be cut to 16 bits and read back as another one.
    ZR_ASSERT(len <= ZRMSG_VBYTES_MAX);
    return zrmsg_wire::zrmsg_put_len_prefix(out, len);
}

bool zrmsg_get_int(const uint8_t* msg_raw, int64_t size, int64_t* offset, int32_t* val) {
    ZR_ASSERT(val != NULL);
    zrmsg_wire::reader r = reader_at_(msg_raw, size, offset);
    if (!zrmsg_wire::zrmsg_get_int(r, val)) return false;
    *offset = r.offset;
    return true;
}

bool zrmsg_get_bytes(const uint8_t* msg_raw, int64_t size, int64_t* offset, void* val, int64_t n) {
    ZR_ASSERT(val != NULL);
    zrmsg_wire::reader r = reader_at_(msg_raw, size, offset);
    if (!zrmsg_wire::zrmsg_get_bytes(r, val, n)) return false;
    *offset = r.offset;
    return true;
}

void zrmsg_put_frame(uint8_t* msg_raw, int64_t capacity, int64_t* offset, const void* head, int64_t n,
                     int32_t first, int32_t second, const void* tail, int64_t m) {
    zrmsg_put_bytes(msg_raw, capacity, offset, head, n);
    zrmsg_put_int(msg_raw, capacity, offset, first);
    zrmsg_put_int(msg_raw, capacity, offset, second);
    zrmsg_put_bytes(msg_raw, capacity, offset, tail, m);
}

const uint8_t* zrmsg_get_frame(const uint8_t* msg_raw, int64_t size, int64_t* offset, void* head, int64_t n,
                               int32_t* first, int32_t* second) {
    ZR_ASSERT(head != NULL && first != NULL && second != NULL);
    zrmsg_wire::reader r = reader_at_(msg_raw, size, offset);
    // Checked whole before anything is copied out, so a short buffer leaves
    // every output as it was.
    if (n < 0 || r.remaining() < n || r.remaining() - n < 8) return nullptr;
    int32_t a = 0, b = 0;
    const bool read = zrmsg_wire::zrmsg_get_bytes(r, head, n) && zrmsg_wire::zrmsg_get_int(r, &a) &&
                      zrmsg_wire::zrmsg_get_int(r, &b);
    ZR_ASSERT(read);
    *first = a;
    *second = b;
    *offset = r.offset;
    return msg_raw + r.offset;
}

}  // extern "C"
