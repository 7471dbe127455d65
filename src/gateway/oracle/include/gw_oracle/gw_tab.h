/*
 * The fetch table and the result set.
 *
 * A table (gw_tab_t) holds, per column, nrows slots of colwid bytes with a
 * u16 length and an i16 indicator each: the define area of a query. Sizes
 * are 64-bit: a column's buffer is colwid * nrows bytes, rounded up to a
 * multiple of 8 so the next column's buffer is 8-byte aligned. A result set
 * (gw_rset_t) wraps the table of a query with its column descriptions and
 * the OCI define type of each column.
 *
 * Ownership: a table's arrays come from the allocator given to each call;
 * a result set owns a region allocator (under the cursor's) from which its
 * table, descriptions and column names come.
 */
#pragma once

#include <stdint.h>

#include "common/alloc/allocator.h"
#include "zrmsg/zrmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gw_tab {
    uint32_t nrows;
    uint32_t ncols;
    uint8_t** data;      /* column c's slots; slot r at data[c] + colwid[c] * r */
    uint16_t** datlen;   /* column c's value lengths */
    int16_t** indicators;
    uint64_t* colwid;
    uint32_t* types;     /* bind tables: (Zorvan type << 8) | kind */
    uint32_t nout;       /* bind tables: output columns */
    uint8_t* block;      /* every column's slots */
    uint16_t* len_block;
    int16_t* ind_block;
    /* Bytes taken for the table from the gateway's memory budget (with a
     * fetch table, its descriptors'), given back when it is freed. */
    uint64_t budgeted;
} gw_tab_t;

/* A LOB column's locator in a result set, and the generation of the
 * reference the last FETCH gave out for it (0: none is live). */
typedef struct gw_lob_col {
    void* locator;
    uint32_t generation;
} gw_lob_col_t;

/* An INTERVAL column's descriptors of OCI descriptor type
 * `type`, one per fetch slot, and how many it holds (gw_fetch_datetime.h). */
typedef struct gw_datetime_col {
    void** descriptors;
    uint32_t count;
    uint32_t type;
} gw_datetime_col_t;

typedef struct gw_rset {
    int32_t ncols;
    int32_t row_cnt;
    gw_tab_t* tab;
    zrmsg_struct1_t* desc; /* ncols column descriptions; names on the result set's allocator */
    uint16_t* define_types;
    int32_t row_pos;
    int32_t lob_cols;
    uint8_t defined;
    uint8_t is_fetch_finished;
    allocator_t* allocator;
    gw_lob_col_t* lobs; /* ncols entries once a LOB column is defined, else NULL */
    gw_datetime_col_t* datetimes; /* ncols entries once an INTERVAL column is defined, else NULL */
    struct gw_datetime_spares* spares; /* the session's, which the descriptors go back to; set with `datetimes` */
} gw_rset_t;

enum {
    GW_BIND_KIND_OUT = 2,
    GW_BIND_KIND_INOUT = 4,
    GW_BIND_KIND_DEFERRED = 8, /* the value follows in PUT_DATA messages */
};

/* The kind byte of a bind type word, (Zorvan type << 8) | kind. */
static inline uint8_t gw_bind_kind(uint32_t type_word) { return (uint8_t)(type_word & 0xFF); }

/* A table of `ncols` columns (widths 0) from `allocator`. */
gw_tab_t* gw_tab_create(allocator_t* allocator, uint32_t ncols);
/* Sets the slots per column (at least 1) and makes the length and
 * indicator blocks. */
void gw_tab_set_nrows(gw_tab_t* tab, allocator_t* allocator, uint32_t nrows);
/* Makes the data block for the widths and rows set, every column's buffer
 * 8-byte aligned; returns its size. */
uint64_t gw_tab_alloc_data(allocator_t* allocator, gw_tab_t* tab);
/* Byte offset of column `col`'s buffer in the data block. */
uint64_t gw_tab_col_offset(const gw_tab_t* tab, uint32_t col);
/* The bytes a table of its widths takes with `nrows` rows: every column's
 * buffer, lengths and indicators. */
uint64_t gw_tab_bytes(const gw_tab_t* tab, uint32_t nrows);

/* Gives a table and all its arrays back to `allocator`, and its bytes back
 * to the gateway's memory budget. */
void gw_tab_free(allocator_t* allocator, gw_tab_t* tab);

/* A result set of `ncols` columns with its own allocator under `parent`. */
gw_rset_t* gw_rset_create(allocator_t* parent, int32_t ncols);
/* Frees the result set's LOB locators, deletes its allocator (its table
 * and descriptions) and frees the record to `parent`. */
void gw_rset_free(allocator_t* parent, gw_rset_t* rset);
void gw_rset_set_rows(gw_rset_t* rset, uint32_t nrows);
void gw_rset_alloc_data(gw_rset_t* rset);

#ifdef __cplusplus
}
#endif
