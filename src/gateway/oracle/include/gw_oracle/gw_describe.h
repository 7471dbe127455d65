/*
 * The arithmetic of describing a select list, apart from OCI so it can be
 * checked on its own: the byte size of a character column when the
 * database's and the client's character sets differ in width, and the rows
 * of one fetch.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    /* One fetch table holds at most this many bytes of slots; a select
     * list whose one row is wider is refused at its describe. */
    GW_FETCH_TABLE_MAX = 64 << 20,
};

/* The client-side byte size of a character column of `byte_sz` bytes and
 * `char_sz` characters in a database set of `remote_bpc` bytes a character,
 * read in a client set of `local_bpc`. */
uint32_t gw_describe_resize(uint32_t byte_sz, uint32_t char_sz, int32_t remote_bpc, int32_t local_bpc);

/* Rows per fetch for rows of `row_width` bytes: FETCH_ROWS_CNT when above 0,
 * else `fetch_size` / row width; at least 1, and lowered until a table of
 * that many rows fits GW_FETCH_TABLE_MAX (never below 1). */
uint32_t gw_describe_fetch_rows(uint64_t row_width, int64_t fetch_size, int64_t fetch_rows_cnt);

#ifdef __cplusplus
}
#endif
