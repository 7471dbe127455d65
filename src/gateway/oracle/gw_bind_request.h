/*
 * The bind values of a statement request, checked and bound: shared by
 * PREPARE_EXECUTE, EXECUTE and PREPARE_BATCHUPDATE.
 *
 * Internal to the Oracle backend.
 */
#pragma once

#include <cstdint>

#include "gw_oracle/gw_csr.h"

/* Flags bit of PREPARE_EXECUTE and PREPARE_BATCHUPDATE: the statement is a
 * call whose last parameter is an output REF CURSOR. */
constexpr int32_t GW_FLAG_REF_CURSOR_CALL = 0x100000;

/* Binds `count` values as `rows` rows of the cursor's statement, with the
 * REF CURSOR variant when `ref_cursor`. Raises ERROR_GW_INVALID_PROTOCOL for
 * values that cannot be bound as sent (gw_bind_values_check; a REF CURSOR
 * call of other than one row with its cursor parameter). 0, an OCI status or
 * a gateway code. */
int32_t gw_bind_request_values(gw_csr_t* csr, gw_handle* handle, uint32_t rows, int32_t count,
                               const zrmsg_struct3_t* values, bool ref_cursor);
