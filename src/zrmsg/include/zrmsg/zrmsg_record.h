/*
 * The in-memory message record and the member forms its fields take.
 *
 * A record is the header below followed by the fields of its type, one member
 * per field in wire order (the per-type structures of
 * zrmsg/generated/zrmsg_types.h begin with this header as their member `hdr`).
 * A field is one of:
 *   int32_t         an integer;
 *   zrmsg_str_t     a string: length in bytes without any NUL, and a pointer;
 *   zrmsg_bytes_t   variable bytes (only inside structure elements);
 *   uint8_t[N]      fixed bytes, copied as they stand;
 *   zrmsg_structK_array_t  a count and a pointer to that many elements.
 *
 * Who owns what a record points to is said where records are filled: by the
 * decoder (zrmsg.h) and by the setters (zrmsg/generated/zrmsg_setters.h).
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZRMSG_HEADER_SIZE = 16,
    /* The largest data length a variable-byte prefix can express. */
    ZRMSG_VBYTES_MAX = 65535,
    /* How deeply arrays of structures may nest in a decoded body (a message's
     * own arrays are level 1). Bounds the decoder's recursion. */
    ZRMSG_MAX_ARRAY_DEPTH = 32,
};

/* What `raw` of a record addresses. */
enum zrmsg_raw_form {
    ZRMSG_RAW_NONE = 0,    /* nothing: a record filled by a setter */
    ZRMSG_RAW_MESSAGE = 1, /* the first header byte of an encoded message */
    ZRMSG_RAW_BODY = 2,    /* the first byte of a decoded body */
};

typedef struct zrmsg {
    const uint8_t* raw;    /* see raw_form */
    int32_t str_auto_free; /* 1: zrmsg_free frees the message-level strings */
    uint32_t type;         /* message type number; upper 16 bits zero when encoded */
    uint32_t body_size;    /* body bytes, the header not counted */
    uint32_t raw_form;     /* enum zrmsg_raw_form */
    uint64_t tsn;          /* carried in the header unchanged */
} zrmsg_t;

typedef struct zrmsg_str {
    int32_t len;     /* bytes, without a terminating NUL */
    const char* ptr; /* may be NULL when len is 0 */
} zrmsg_str_t;

/* To the encoder: len data bytes at ptr. As decoded: ptr addresses the length
 * prefix inside the body and len counts prefix and data (zrmsg_vbytes_data
 * skips the prefix). */
typedef struct zrmsg_bytes {
    int32_t len;
    const uint8_t* ptr;
} zrmsg_bytes_t;

/* The common shape of every zrmsg_structK_array_t. */
typedef struct zrmsg_array {
    int32_t count;
    void* elems;
} zrmsg_array_t;

#ifdef __cplusplus
}
#endif
