/*
 * Reply builders: each fills the send buffer's record through the record's
 * setter (tsn 0, one log line at level 3) and marks the buffer ready; the
 * session loop or the handler then sends it with gw_zrconn_send_reply. A
 * builder never sends. Texts and arrays a reply owns are taken from, or must
 * come from, the send message array's allocator; the next reset releases
 * them. Allocation failures raise through the allocator.
 */
#pragma once

#include <stdint.h>

#include "common/err/zr_err_stack.h"
#include "gateway/session/gw_conn.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GW_CURSOR_HANDLE_SIZE = 8 };

/* OK reply; `text` may be NULL (an empty text). The text must outlive the
 * send. */
void gw_msg_ok_reply(gw_msgbuf_t* reply, const char* text);

/* EXECUTE COUNT reply: the 8-byte cursor handle and the count split into its
 * high and low 32 bits. */
void gw_msg_exec_count_reply(gw_msgbuf_t* reply, const uint8_t handle[GW_CURSOR_HANDLE_SIZE],
                             uint64_t count);

/* The 8-byte cursor handle of cursor `id`: the id in host byte order, then
 * four zero bytes. */
void gw_msg_cursor_handle(uint32_t id, uint8_t handle[GW_CURSOR_HANDLE_SIZE]);

/* ERROR reply carrying the whole error stack in its wire form; drops a row
 * block left in the extra array, so it never travels behind an ERROR reply. */
void gw_msg_error_reply(gw_msgbuf_t* reply, const zr_err_stack_t* stack);

/* FETCH reply: row count, the last-batch flag (0 or 1) and the length of the
 * row block in the extra array (0 when none is to be sent). Returns 0. */
int32_t gw_msg_fetch_reply(gw_msgbuf_t* reply, uint8_t last_batch, int32_t rows);

/* 2PC READ-ONLY reply. */
void gw_msg_2pc_readonly_reply(gw_msgbuf_t* reply, int32_t value);

/* BATCH UPDATE reply: row count and the per-batch results, which the reply
 * owns (taken from the send message array's allocator). */
void gw_msg_batch_update_reply(gw_msgbuf_t* reply, zrmsg_struct7_t* results, int32_t rows,
                               int32_t nresults);

#ifdef __cplusplus
}
#endif
