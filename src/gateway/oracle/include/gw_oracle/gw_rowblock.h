/*
 * The row block: the fetched rows that travel behind a FETCH reply.
 *
 * The block lives in the extra array of the reply buffer and is sent whole
 * (gap included) behind the message. Layout, offsets from its first byte,
 * L its length (the extra array's capacity):
 *
 *   0                 'G' (GW_BLOCK_MARK)
 *   1 ...             rows, back to back, in fetch order
 *   ...               gap, zeroed
 *   L - 16 - 2n       row offset index: row i's entry at L - 16 - 2(i + 1),
 *                     the offset of its ',' (low 16 bits), big-endian when
 *                     the connection's big_endian_offsets flag is set
 *   L - 16            row count n (u16), zero (u16), write offset (u32,
 *                     just past the last row), eight zero bytes; all
 *                     little-endian
 *
 * A row is ',' (GW_ROW_MARK), the column count (u16 big-endian) and per
 * column a length prefix and the value's bytes. NUMBER values carry no
 * prefix (their first byte is their length); others one byte for a length
 * up to 250, else 0xFE and the length as u16 big-endian.
 *
 * L is GW_ROW_BLOCK_SIZE, but for a block holding one row that no empty
 * block of that size can take: that block is (need + 24) & ~7 bytes, made
 * for the row and replaced by a GW_ROW_BLOCK_SIZE block at the next start.
 * A block is filled over several fetch batches of one FETCH: the trailer
 * keeps its row count and write offset in between.
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_conn.h"
#include "gw_oracle/gw_tab.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GW_ROW_BLOCK_SIZE = 65536,
    GW_ROW_BLOCK_TRAILER = 16,
    GW_BLOCK_MARK = 'G',
    GW_ROW_MARK = ',',
    /* The longest length a one-byte prefix carries. */
    GW_LEN_PREFIX_SHORT_MAX = 250,
    GW_LEN_PREFIX_LONG = 0xFE,
};

/* Packs rows row_pos .. row_cnt - 1 of the result set's fetch table into
 * the block of `reply`'s extra array, starting a block when the array is
 * empty and going on with the one an earlier batch of the same FETCH began
 * otherwise; advances row_pos past every row packed. Returns 1 when the
 * block must be sent now (the next row does not fit, or the block holds one
 * oversized row), 0 when every row went in and room remains. Either way
 * *rows_in_block is the block's row count, the array's used length is the
 * block length and the reply's extra flag is set. Raises
 * ERROR_OUT_OF_PHYSICAL_MEM when an oversized block cannot be had. */
uint8_t gw_rset_pack_rows(const gw_zrconn_t* conn, gw_rset_t* rset, gw_msgbuf_t* reply, uint32_t* rows_in_block);

/* Writes the length prefix of a value of `len` bytes at `dest` (room for
 * 3 bytes); returns its size, 1 or 3. */
uint32_t gw_rset_put_len_prefix(uint8_t* dest, uint16_t len);

/* Copy a prefix / `count` bytes into the block at *write_offset and advance
 * it; the caller has made sure they fit before the index. */
void gw_rset_append_len_prefix(gw_array_t* extra, uint16_t len, uint32_t* write_offset);
void gw_rset_append_bytes(gw_array_t* extra, const void* bytes, uint32_t count, uint32_t* write_offset);

#ifdef __cplusplus
}
#endif
