/*
 * The codec's parts, for code that lays out wire bytes of its own around the
 * catalogue's messages: the buffer primitives, a small framing pair, the body
 * encoder and the operations on one structure element.
 *
 * Every primitive takes its buffer with its size and a running offset that it
 * advances past what it wrote or read. A put past the buffer's capacity is the
 * caller's error (it measured first) and fails an assertion; a get never reads
 * past the buffer's size and answers false (or NULL) instead, leaving the
 * offset and its outputs as they were, since read bytes may come from a peer.
 * Null buffers, offsets or outputs and negative offsets fail assertions.
 * Integers are big-endian on the wire.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "common/alloc/allocator.h"
#include "zrmsg/zrmsg_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Puts into `msg_raw` of `capacity` bytes at *offset. */
void zrmsg_put_int(uint8_t* msg_raw, int64_t capacity, int64_t* offset, int32_t val);
void zrmsg_put_int64(uint8_t* msg_raw, int64_t capacity, int64_t* offset, uint64_t val);
void zrmsg_put_bytes(uint8_t* msg_raw, int64_t capacity, int64_t* offset, const void* bytes, int64_t n);
/* The zero bytes after `len` bytes of a string: up to the next multiple of 4,
 * four when `len` is one already. */
void zrmsg_put_pad(uint8_t* msg_raw, int64_t capacity, int64_t* offset, int64_t len);
/* Writes the length prefix of `len` variable data bytes (0 to 65535) into the
 * three bytes at `out` and returns its size: 1 (the length, 0 for len < 1)
 * up to 250, else 3 (254, then len as 16 bits); a len above 65535 fails an
 * assertion. */
int32_t zrmsg_put_len_prefix(uint8_t* out, int32_t len);

/* Gets from `msg_raw` of `size` bytes at *offset: true when the bytes were
 * there. */
bool zrmsg_get_int(const uint8_t* msg_raw, int64_t size, int64_t* offset, int32_t* val);
bool zrmsg_get_bytes(const uint8_t* msg_raw, int64_t size, int64_t* offset, void* val, int64_t n);

/* A frame: `n` bytes, two integers and `m` bytes, written in that order. */
void zrmsg_put_frame(uint8_t* msg_raw, int64_t capacity, int64_t* offset, const void* head, int64_t n,
                     int32_t first, int32_t second, const void* tail, int64_t m);
/* Reads a frame's `n` head bytes into `head` and its two integers; returns a
 * pointer to the byte after them (the tail, which the caller measures), with
 * *offset there, or NULL when the buffer ends first. */
const uint8_t* zrmsg_get_frame(const uint8_t* msg_raw, int64_t size, int64_t* offset, void* head, int64_t n,
                               int32_t* first, int32_t* second);

/* Encodes the record's body fields into msg->raw of `capacity` bytes from
 * `offset` on, sets body_size to their size and returns the offset after
 * them. msg->raw must be set; the same refusals as zrmsg_serialize. */
int64_t zrmsg_serialize_body(zrmsg_t* msg, int64_t capacity, int64_t offset);

/* One element of structure type `struct_type` (a catalogue structure number;
 * others fail an assertion). */
/* Encodes it into msg->raw of `capacity` bytes at `offset`, adds its size to
 * msg->body_size and returns the offset after it. */
int64_t zrmsg_struct_serialize(zrmsg_t* msg, int64_t capacity, int32_t struct_type, const void* elem,
                               int64_t offset);
/* The bytes zrmsg_struct_serialize writes for it. */
int64_t zrmsg_get_struct_raw_size(const void* elem, int32_t struct_type);
/* Frees its arrays (recursively) to `allocator`, never its strings or
 * variable bytes; each freed array becomes count 0 and NULL. */
void zrmsg_struct_free(allocator_t* allocator, int32_t struct_type, void* elem);
/* Test support: true when the elements are of one type and equal as array
 * elements of a message compare (nested arrays by count only); the first
 * difference is printed to standard error. */
bool zrmsg_struct_compare(int32_t expected_type, const void* expected, int32_t actual_type,
                          const void* actual);

#ifdef __cplusplus
}
#endif
