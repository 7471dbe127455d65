/*
 * LOB columns of a result set and the references a fetched row carries for
 * them.
 *
 * A LOB column is fetched into an OCI locator that the result set owns (one
 * per column: a result set with LOB columns fetches one row at a time). The
 * row block never carries the locator's address: a non-NULL LOB value is an
 * opaque 8-byte reference, the cursor id (byte 0), the tag 'L' (byte 1), the
 * column (bytes 2-3, big-endian) and the fetch generation (bytes 4-7,
 * big-endian) of the FETCH that gave it. LOB_LENGTH and LOB_READ hand the
 * reference back; it names a locator only while its cursor is in the
 * session's pool and no later FETCH of that cursor has run. Generations
 * come from one process-wide counter, so a reference never names a later
 * cursor that took the same id.
 *
 * Ownership: the locators are freed with their result set (gw_rset_free).
 */
#pragma once

#include <stdint.h>

#include "gateway/session/gw_dblink.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_tab.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GW_LOB_REF_SIZE = 8 };

/* Whether a column defined as `define_type` is fetched as a LOB locator. */
static inline int gw_lob_is_locator_type(uint16_t define_type) {
    return define_type == SQLT_CLOB || define_type == SQLT_BLOB;
}

/* Allocates the locator of LOB column `col` and puts its address in the
 * column's first slot, where the define reads it. 0 or the OCI status. */
int32_t gw_lob_define_locator(gw_rset_t* rset, int32_t col, gw_handle* handle);
/* Before a fetch: retires the references the last FETCH gave and puts each
 * locator back into its slot (the conversion and the references overwrite
 * it). */
void gw_lob_before_fetch(gw_rset_t* rset);
/* After the fetched row is converted: writes a new reference into the slot
 * of each non-NULL LOB value of row 0. */
void gw_lob_publish(gw_rset_t* rset, uint32_t csr_id);
/* Frees every locator of the result set; harmless without any. */
void gw_lob_free_locators(gw_rset_t* rset);

/* The locator `ref` names among the session's pooled cursors, or NULL when
 * it names none (not 8 bytes, forged, retired). */
OCILobLocator* gw_lob_ref_find(const gw_cpool_t* pool, const uint8_t* ref, int32_t len);

#ifdef __cplusplus
}
#endif
