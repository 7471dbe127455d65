/*
 * Deferred LONG and LOB values (bind kind 8): their data is not in the
 * request but follows in PUT_DATA messages that the statement's execute
 * asks for, one value at a time, with EXECUTE_NEED_DATA replies.
 *
 * At bind time (gw_deferred_bind_check) a request with such values is
 * checked before anything runs: one row only, at most one LONG, and, with
 * LOB values, an INSERT whose VALUES item for each LOB placeholder is that
 * placeholder alone (gw_insert_target.h): the LOB data goes to that item's
 * column. Anything else is refused unexecuted.
 *
 * At execute time (gw_csr_execute_deferred) a LONG value goes to Oracle in
 * pieces while the INSERT waits for it; LOB values are appended after the
 * INSERT ran, through locators of the inserted row selected FOR UPDATE by
 * its ROWID, in parameter order. Each piece goes on as it comes: the
 * gateway holds the PUT_DATA message in hand, never the value. An append
 * that fails undoes the whole statement, the INSERT included, to a
 * savepoint set before it.
 *
 * Internal to the Oracle backend.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "gw_gateway_budget.h"
#include "gw_oracle/gw_csr.h"
#include "oci/oci_stream.h"

/* Checks the deferred values of one request's `rows` x `params` values and
 * records them on the cursor (its LONG parameter index and LOB types
 * array, made anew for each request). Raises ERROR_GW_INVALID_PROTOCOL for
 * a request the exchange cannot serve as sent. */
void gw_deferred_bind_check(gw_csr_t* csr, uint32_t rows, uint32_t params, const zrmsg_struct3_t* values);
/* The OCI type and mode a deferred value is bound with; false for a value
 * that is not deferred. */
bool gw_deferred_bind_type(uint32_t type_word, ub2* oci_type, ub4* mode);
/* Whether the cursor's statement has deferred values to ask for. */
bool gw_csr_has_deferred(const gw_csr_t* csr);
/* Executes the cursor's statement and asks for its deferred values. 0 or
 * the status of the first failure. */
int32_t gw_csr_execute_deferred(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle);

/* Sets the savepoint a statement with deferred LOB values is undone to. 0
 * or the OCI status, its record in the session's error handle. */
int32_t gw_deferred_mark(gw_handle* handle);
/* Rolls back to that savepoint on an error handle of its own, so the
 * session's keeps the failure's cause; a failure is only logged (a block
 * the database already rolled back holds nothing to undo). */
void gw_deferred_undo(gw_handle* handle);

int32_t gw_long_deferred_update(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, int32_t param);
int32_t gw_lob_deferred_update(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, uint32_t params);

/* What one deferred value takes from the memory budgets while its pieces go
 * to the database: what the OCI layer holds of it. A value that streams
 * (`streams`: a LOB, or a LONG of a DML statement) holds at most its
 * first oci::kStreamBytes and the piece in hand; a LONG of another
 * statement (an anonymous block, whose parameter it is) is held whole.
 * Twice that counts, as the layer converts what it holds to the server's
 * form beside it. It counts in the session's budget beside its tables and
 * in the gateway's, and is given back when the value ends, whichever way. */
class gw_held_value {
public:
    gw_held_value(const gw_csr_t* csr, bool streams) : csr_(csr), streams_(streams) {}
    ~gw_held_value() { gw_gateway_budget_give(&taken_); }
    gw_held_value(const gw_held_value&) = delete;
    gw_held_value& operator=(const gw_held_value&) = delete;
    /* 0 when the value with a next piece of `len` bytes fits both budgets,
     * else ERROR_OUT_OF_PHYSICAL_MEM (logged), the piece not to be handed
     * over. */
    int32_t add(uint32_t len) {
        const uint64_t before = streams_ && given_ > oci::kStreamBytes ? oci::kStreamBytes : given_;
        const uint64_t held = 2 * (before + len);
        given_ += len;
        if (held <= taken_) {
            gw_gateway_budget_give_part(taken_ - held, &taken_);
            return 0;
        }
        return gw_csr_budget_take_gathered(csr_, held - taken_, &taken_);
    }

private:
    const gw_csr_t* csr_;
    bool streams_;
    uint64_t given_ = 0;
    uint64_t taken_ = 0;
};

/* One value's data: sends EXECUTE_NEED_DATA for `param`, then reads its
 * PUT_DATA messages up to the empty one, handing each piece to `write`.
 * After a failing write (non-zero) the rest of the value is read and
 * dropped, and that first failure is returned; else 0. The next message
 * must start within the message time limit. Raises (the session ends)
 * ERROR_GW_INVALID_PROTOCOL for a message that is not PUT_DATA for this
 * parameter and cursor, and what the receive raises when the connection
 * closes or a limit passes. */
int32_t gw_put_data_read_value(gw_zrconn_t* conn, const gw_csr_t* csr, int32_t param,
                               const std::function<int32_t(const void* data, ub4 len)>& write);
