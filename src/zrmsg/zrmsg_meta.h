/*
 * The meta tables that drive the codec: one row per message type and per
 * structure type, each with its field rows in wire order. They are generated
 * from zrmsg_catalogue.def (generated/zrmsg_meta_table.cpp), constant and
 * shared by every thread. A type number indexes zrmsg_meta_table only after it
 * has been checked against ZRMSG_TYPE_COUNT.
 */
#pragma once

#include <cstdint>

#include "zrmsg/zrmsg.h"

/* Field codes: how a field lies in the record and on the wire. */
enum zrmsg_field_code : int32_t {
    ZRMSG_FIELD_INT = 0,    /* int32_t; 4 bytes big-endian */
    ZRMSG_FIELD_STR = 1,    /* zrmsg_str_t; length, bytes, 1 to 4 zero bytes */
    ZRMSG_FIELD_VBYTES = 2, /* zrmsg_bytes_t; length prefix, bytes, zero fill */
    ZRMSG_FIELD_FIXED = 3,  /* type_or_len bytes, as they stand */
    ZRMSG_FIELD_ARRAY = 4,  /* zrmsg_array_t shape; count, then the elements */
};

struct zrmsg_field_meta_t {
    int32_t type;        /* zrmsg_field_code */
    int32_t offset;      /* of the member in the record or element */
    int32_t type_or_len; /* fixed: byte count; array: structure type; else 0 */
};

struct zrmsg_meta_t {
    int32_t field_cnt;
    const zrmsg_field_meta_t* fields; /* NULL when field_cnt is 0 */
    int32_t msg_size;                 /* sizeof the type's record */
};

struct zrmsg_struct_meta_t {
    int32_t field_cnt; /* at least 1 */
    const zrmsg_field_meta_t* fields;
    int32_t struct_size;   /* sizeof one element: the stride of an array */
    int32_t min_wire_size; /* the fewest bytes one element takes on the wire */
};

extern const zrmsg_meta_t zrmsg_meta_table[ZRMSG_TYPE_COUNT];
extern const zrmsg_struct_meta_t zrmsg_struct_meta_table[ZRMSG_STRUCT_COUNT];
extern const char* const zrmsg_type_names[ZRMSG_TYPE_COUNT];
extern const int32_t zrmsg_max_msg_size;
