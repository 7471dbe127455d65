/*
 * INTERVAL columns of a result set fetched into descriptors
 * (gw_fetch_datetime.cpp): defined once per result set, converted into the
 * fetch table's slots after each batch, given up with the result set to the
 * session's spares, which its next result sets take first.
 */
#pragma once

#include <stdint.h>

#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_tab.h"

// Whether a column of `define_type` is fetched into descriptors.
bool gw_fetch_datetime_type(uint16_t define_type);

// Defines column `col` (its define type SQLT_INTERVAL_YM or
// SQLT_INTERVAL_DS) on descriptors of its kind for each of the fetch
// table's slots, taken from the session's spares (handle->datetime_spares)
// or made, kept in rset->datetimes until gw_fetch_datetime_free.
// OCI_SUCCESS or the status of the call that failed.
sword gw_fetch_datetime_define(OCIStmt* stmt, gw_rset_t* rset, int32_t col, gw_handle* handle, OCIDefine** define);

// Writes the current batch (row_cnt rows) of every column defined on
// descriptors into its slots as zr_itv_ytm_t or zr_itv_dts_t, NULL rows as
// length 0. 0 or the status of the call that failed; raises the datatype
// library's code for a value it refuses.
int32_t gw_fetch_datetime_convert(gw_rset_t* rset, gw_handle* handle);

// Whether column `col` is fetched into descriptors (its slots converted by
// gw_fetch_datetime_convert).
bool gw_fetch_datetime_defined(const gw_rset_t* rset, int32_t col);

// The memory the descriptors of the result set's columns hold, made or to
// be made for `nrows` slots, counted in the session's budget beside the
// fetch table: an estimate of the OCI layer's descriptor and its pointer.
uint64_t gw_fetch_datetime_bytes(const gw_rset_t* rset, uint32_t nrows);

// Gives the descriptors of the result set's columns to the session's spares
// while they have room and the gateway's budget takes them, and frees the
// others; the arrays that held them go with the result set's allocator.
void gw_fetch_datetime_free(gw_rset_t* rset);

// The memory the session's spare descriptors hold, in the estimate of
// gw_fetch_datetime_bytes.
uint64_t gw_fetch_datetime_spare_bytes(const gw_datetime_spares_t* spares);

// Frees the session's spare descriptors and gives their budget back; before
// the environment they belong to is freed.
void gw_fetch_datetime_spares_free(gw_datetime_spares_t* spares);
