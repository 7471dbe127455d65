/*
 * The wire-message library: every message between the Zorvan server and the
 * gateway is a 16-byte header (type u32, body size u32, tsn u64, big-endian)
 * and a body whose fields the type's catalogue row lays out. The codec below is
 * driven by the constant meta tables of the catalogue; it keeps no state and
 * takes no lock, so any thread may use it on records of its own.
 *
 * Sending: fill a record with a setter (zrmsg/generated/zrmsg_setters.h),
 * measure it with zrmsg_get_msg_raw_size, encode it with zrmsg_serialize into a
 * buffer of at least that size, release it with zrmsg_free.
 * Receiving: read the 16 header bytes into a zrmsg_header with
 * zrmsg_read_header, admit the type and the body size, read body_size bytes,
 * copy type, body_size and tsn into a record and decode the body with
 * zrmsg_deserialize_body, which answers 1 for a decoded body and 0 for
 * anything else.
 *
 * Every length, count and prefix of a received body is hostile: the decoder
 * checks each one against the bytes that remain before it reads or allocates
 * (bytes that the unread elements of enclosing arrays still need are not
 * counted as remaining, so nested arrays cannot claim the same bytes twice),
 * checks that every zero fill is zero, refuses a body with bytes left over,
 * and reports a malformed body through its result (with a diagnostic and a
 * dump on standard error), never by ending the process. A body it accepts
 * encodes again to the same bytes. Records are the caller's to size:
 * zrmsg_get_max_msg_size bytes hold a record of any type.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "common/alloc/allocator.h"
#include "zrmsg/generated/zrmsg_setters.h"
#include "zrmsg/generated/zrmsg_types.h"
#include "zrmsg/zrmsg_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 16-byte wire header, as zrmsg_read_header takes it from the wire. */
typedef struct zrmsg_header {
    uint32_t type;      /* message type number */
    uint32_t body_size; /* body bytes that follow the header */
    uint64_t tsn;       /* sequence word, carried unchanged */
} zrmsg_header_t;

/* Why zrmsg_deserialize_body_ex answered 0 (its out-parameter). */
enum zrmsg_decode_failure {
    ZRMSG_DECODE_FAILURE_NONE = 0,      /* it did not: the body was decoded */
    ZRMSG_DECODE_FAILURE_MALFORMED = 1, /* the body does not hold its type's fields */
    ZRMSG_DECODE_FAILURE_NO_MEMORY = 2, /* an array could not be allocated (alloc_flag 0) */
};

/* The header words of the ZRMSG_HEADER_SIZE big-endian bytes at `bytes`. */
zrmsg_header_t zrmsg_read_header(const uint8_t* bytes);

/* Encodes header and body into `buffer` of `capacity` bytes and returns the
 * number of bytes written (16 + body_size). Sets body_size, raw = buffer and
 * raw_form = ZRMSG_RAW_MESSAGE. The encoder takes nothing from `allocator`
 * (it may be NULL); it stands first as in the codec's other calls. The type
 * must be a catalogue number with its upper 16 bits zero and the buffer must
 * hold zrmsg_get_msg_raw_size bytes (assertions). A record that the wire
 * cannot carry (a negative length or count, variable bytes over
 * ZRMSG_VBYTES_MAX, a body over 4 GiB) raises ERROR_TCI_MSG_SERIALIZE_FAILED. */
int64_t zrmsg_serialize(allocator_t* allocator, zrmsg_t* msg, uint8_t* buffer, int64_t capacity);

/* The number of bytes zrmsg_serialize will write; the same assertions and
 * refusals as zrmsg_serialize. */
int64_t zrmsg_get_msg_raw_size(const zrmsg_t* msg);

/* Decodes the body_size bytes at `body` into `msg`, whose type and body_size
 * come from the header. Upper 16 bits of the type are ignored. Sets raw = body,
 * raw_form = ZRMSG_RAW_BODY, str_auto_free = 0 and clears every field first.
 * Strings and variable bytes point into `body`, which must outlive the record;
 * a decoded string is followed by a NUL inside the body. Arrays come from
 * `allocator`, zero-filled, and go back to it in zrmsg_free: call zrmsg_free
 * after either result, which releases what a failed decode took (arrays
 * decoded before the failure stay attached; an array whose elements could not
 * be allocated holds its count and NULL).
 * Returns 1 when the body was decoded and 0 when it was not; then *failure
 * (when `failure` is not NULL; it is set on success too) holds the reason,
 * an enum zrmsg_decode_failure.
 * alloc_flag 1: an exhausted allocator raises ERROR_OUT_OF_PHYSICAL_MEM;
 * alloc_flag 0: it makes the result 0 with ZRMSG_DECODE_FAILURE_NO_MEMORY. */
__attribute__((warn_unused_result)) int32_t zrmsg_deserialize_body_ex(allocator_t* allocator,
                                                                      zrmsg_t* msg,
                                                                      const uint8_t* body,
                                                                      int32_t alloc_flag,
                                                                      int32_t* failure);

/* zrmsg_deserialize_body_ex with alloc_flag 1: 1 when the body was decoded,
 * 0 when it is malformed; an exhausted allocator raises. */
__attribute__((warn_unused_result)) int32_t zrmsg_deserialize_body(allocator_t* allocator,
                                                                   zrmsg_t* msg,
                                                                   const uint8_t* body);

/* As zrmsg_deserialize_body, but a malformed body is not reported on
 * standard error: *failed_at then holds the body offset where the check
 * failed (-1 after a decoded body). For readers of hostile peers, which
 * report in their own log. */
__attribute__((warn_unused_result)) int32_t zrmsg_deserialize_body_at(allocator_t* allocator,
                                                                      zrmsg_t* msg,
                                                                      const uint8_t* body,
                                                                      int64_t* failed_at);

/* As zrmsg_deserialize_body_at, but the elements of the message's array
 * field number `field` (its index among the type's fields; its structure
 * holds no array and is at most 64 bytes, else an assertion) are checked and
 * left in the body: the field gets its count and NULL elements, and
 * *elems_at the body offset of its first element (-1 when the array is
 * empty or the decode did not reach it). zrmsg_struct_read then decodes
 * them a run at a time, so the elements never take memory of their own all
 * at once. */
__attribute__((warn_unused_result)) int32_t zrmsg_deserialize_body_keeping(allocator_t* allocator,
                                                                           zrmsg_t* msg,
                                                                           const uint8_t* body,
                                                                           int32_t field,
                                                                           int64_t* elems_at,
                                                                           int64_t* failed_at);

/* Decodes `count` elements of structure `struct_type` (one without arrays)
 * from the `size` bytes at `body`, starting at *offset, into `elems`
 * (count elements of the caller's) and moves *offset (0 to size unless
 * count is 0) past them. Variable bytes point into `body`. False, with *offset unchanged,
 * when the bytes do not hold them; elements a body decoded by
 * zrmsg_deserialize_body_keeping kept are always there. */
bool zrmsg_struct_read(const uint8_t* body, int64_t size, int64_t* offset, int32_t struct_type, void* elems,
                       int32_t count);

/* The data of a decoded variable-byte field: returns a pointer past its
 * length prefix and stores the data length in *data_len. */
const uint8_t* zrmsg_vbytes_data(const zrmsg_bytes_t* decoded, int32_t* data_len);

/* Releases what the record holds: every array (with the arrays of its
 * elements) and, when str_auto_free is 1, the message-level strings, all to
 * `allocator`. Strings inside elements are never freed. Each member it frees
 * becomes length or count 0 and NULL, so a second zrmsg_free frees nothing;
 * the other members keep their values. A type outside the catalogue holds
 * nothing and is left alone. */
void zrmsg_free(allocator_t* allocator, zrmsg_t* msg);

void zrmsg_set_tsn(zrmsg_t* msg, uint64_t tsn);

/* Test support: true when the records are equal field by field (arrays of a
 * message element by element, arrays inside elements by count); the first
 * difference is printed to standard error. An array with elements counted but
 * none attached (left so by a decode that ran out of memory) is a difference. */
bool zrmsg_compare(const zrmsg_t* expected, const zrmsg_t* actual);

/* Prints the record's header words and its raw bytes to standard error. */
void zrmsg_dump(const zrmsg_t* msg);

/* The type's name, or "INVALID" for a number outside the catalogue (taken as
 * unsigned, so a negative one too). */
const char* zrmsg_get_type_name(int32_t type);

/* sizeof the type's record; a number outside the catalogue is an assertion. */
int32_t zrmsg_get_msg_size(int32_t type);

/* The largest record size: a record this large holds any type. */
int32_t zrmsg_get_max_msg_size(void);

/* The body size of a type whose fields are all integers and fixed bytes
 * (every body of it has exactly this size); -1 for a type with a string,
 * variable bytes or an array, and for a number outside the catalogue. */
int32_t zrmsg_get_fixed_body_size(uint32_t type);

#ifdef __cplusplus
}
#endif
