/*
 * The FETCH request: defines the result set's columns once per cursor,
 * fetches batches of fetch_rows rows, converts each batch into the Zorvan
 * formats in place and packs rows into the row block behind the FETCH reply
 * until the block is full or the rows run out.
 *
 * States: only an executed cursor with a result set is fetched; any other
 * (a DML, DDL or PL/SQL cursor without a REF CURSOR among them) fails with
 * ERROR_GW_INVALID_PROTOCOL. A cursor whose rows have all been sent ends in
 * CSR_STATE_FETCH_END, one whose fetch failed in CSR_STATE_FETCH_FAILED, and
 * the release destroys both. A raise in the middle of a batch (a value the
 * conversion refuses, memory for an oversized block) fails the cursor too:
 * its batch is half converted and must never be packed by a later FETCH.
 * Only the unsupported-type refusal, made before anything is defined or
 * fetched, leaves the cursor executed. A warning of the database
 * (OCI_SUCCESS_WITH_INFO) counts as success only with IGNORE_WARNING.
 *
 * A result set with LOB or LONG columns is fetched one row per FETCH: a
 * LOB column into the result set's locator, carried in the row block as a
 * reference (gw_lob.h); a LONG column, which must be the last, for a
 * dynamic fetch whose pieces LONG_READ reads (the fetch stops at the row
 * with OCI_NEED_DATA; the next FETCH drops what was not read).
 */
#include <algorithm>

#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/config/gw_option.h"
#include "gateway/session/gw_reply.h"
#include "gw_fetch_datetime.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_lob.h"
#include "gw_oracle/gw_rowblock.h"
#include "gw_oracle/gw_type.h"

namespace {

// The define type NCHAR and NVARCHAR columns carry (gw_type_get_oci_ctype):
// fetched as text in UTF-16.
constexpr uint16_t kNationalText = SQLT_CHR;

OCIStmt* fetched_stmt_(const gw_csr_t* csr) { return csr->ref_stmt != nullptr ? csr->ref_stmt : csr->stmt; }

bool is_long_(uint16_t define_type) { return define_type == SQLT_LNG || define_type == SQLT_LBI; }

// A LONG column must be the last one. 0 or the refusal's code.
int32_t refused_columns_(const gw_rset_t* rset) {
    for (int32_t c = 0; c < rset->ncols; ++c) {
        if (is_long_(rset->define_types[c]) && c != rset->ncols - 1) {
            client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CSR_STATE_FETCH_FAILED");
            return ERROR_GW_INVALID_LONG_POSITION;
        }
    }
    return 0;
}

// The define handles of one FETCH: zeroed from the result set's allocator and
// given back when the FETCH ends, whichever way. The handles themselves
// belong to the statement.
class define_handles_ {
public:
    explicit define_handles_(gw_rset_t* rset)
        : allocator_(rset->allocator),
          handles_(static_cast<OCIDefine**>(allocator_calloc(
              allocator_, static_cast<int64_t>(sizeof(OCIDefine*)) * std::max(rset->ncols, 1), __FILE__, __LINE__))) {}
    ~define_handles_() { allocator_free(allocator_, handles_, __FILE__, __LINE__); }
    define_handles_(const define_handles_&) = delete;
    define_handles_& operator=(const define_handles_&) = delete;
    OCIDefine** at(int32_t col) { return &handles_[col]; }

private:
    allocator_t* allocator_;
    OCIDefine** handles_;
};

// NCHAR and NVARCHAR values come as UTF-16 in the host's order.
sword set_national_(OCIDefine* define, OCIError* err) {
    ub1 form = SQLCS_NCHAR;
    sword status = OCIAttrSet(define, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, err);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIAttrSet (OCI_ATTR_CHARSET_FORM)", status);
    ub2 charset = OCI_UTF16ID;
    status = OCIAttrSet(define, OCI_HTYPE_DEFINE, &charset, 0, OCI_ATTR_CHARSET_ID, err);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIAttrSet (OCI_ATTR_CHARSET_ID)", status);
    return OCI_SUCCESS;
}

// Defines every column on its slots in the fetch table. 0 or an OCI status.
sword define_columns_(OCIStmt* stmt, gw_rset_t* rset, gw_handle* handle) {
    define_handles_ defines(rset);
    OCIError* err = handle->err;
    gw_tab_t* tab = rset->tab;
    for (int32_t c = 0; c < rset->ncols; ++c) {
        const uint16_t define_type = rset->define_types[c];
        const auto width = static_cast<sb4>(std::min<uint64_t>(tab->colwid[c], INT32_MAX));
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Define buf[%p] collen[%ld] ind[%d] colwid[%d] ctype[%d]",
                         static_cast<void*>(tab->data[c]), static_cast<long>(width), tab->indicators[c][0], width,
                         define_type);
        const bool national = define_type == kNationalText;
        if (gw_lob_is_locator_type(define_type)) {
            if (const int32_t status = gw_lob_define_locator(rset, c, handle); status != 0) return status;
        }
        const bool dynamic = is_long_(define_type);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIDefineByPos");
        if (gw_fetch_datetime_type(define_type)) {
            if (const sword status = gw_fetch_datetime_define(stmt, rset, c, handle, defines.at(c));
                status != OCI_SUCCESS)
                return status;
            continue;
        }
        const sword status = OCIDefineByPos(stmt, defines.at(c), err, static_cast<ub4>(c + 1), tab->data[c],
                                            dynamic ? INT32_MAX : width, national ? SQLT_STR : define_type,
                                            tab->indicators[c], tab->datlen[c], nullptr,
                                            dynamic ? OCI_DYNAMIC_FETCH : OCI_DEFAULT);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIDefineByPos", status);
        if (national) {
            if (const sword set = set_national_(*defines.at(c), err); set != OCI_SUCCESS) return set;
        }
    }
    rset->defined = 1;
    return OCI_SUCCESS;
}

// One Oracle batch into the fetch table, converted. 0 (row_cnt rows to
// pack, none once the rows ran out) or the status that fails the fetch.
int32_t fetch_batch_(gw_csr_t* csr, gw_handle* handle) {
    gw_rset_t* rset = csr->rset;
    rset->row_pos = 0;
    rset->row_cnt = 0;
    gw_lob_before_fetch(rset);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "OCIStmtFetch2: req_row_cnt[%u]", rset->tab->nrows);
    const sword status = OCIStmtFetch2(fetched_stmt_(csr), handle->err, rset->tab->nrows, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (status == OCI_NEED_DATA) {
        // A row whose LONG value waits for LONG_READ.
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "1 row fetched from Oracle with OCI_NEED_DATA");
        rset->row_cnt = 1;
    } else {
        if (status == OCI_NO_DATA) {
            rset->is_fetch_finished = 1;
        } else if (status == OCI_SUCCESS_WITH_INFO && gw_option.ignore_warning) {
            gw_ora_log_error(handle->err);
        } else if (status != OCI_SUCCESS) {
            return gw_ora_call_failed("OCIStmtFetch2", status);
        }
        gw_csr_get_rows_fetched(csr, handle);
        if (rset->row_cnt == 0) return 0;
    }
    if (const int32_t converted = gw_fetch_datetime_convert(rset, handle); converted != 0) return converted;
    if (const int32_t converted = gw_type_conv_to_zr_type(rset); converted != 0) return converted;
    gw_lob_publish(rset, csr->id);
    return 0;
}

// Fails the cursor when the FETCH ends by a raise or a failure; the
// successful path settles it first.
class fetch_attempt_ {
public:
    explicit fetch_attempt_(gw_csr_t* csr) : csr_(csr) {}
    ~fetch_attempt_() {
        if (!settled_) fail(0);
    }
    fetch_attempt_(const fetch_attempt_&) = delete;
    fetch_attempt_& operator=(const fetch_attempt_&) = delete;
    void settle() { settled_ = true; }
    int32_t fail(int32_t status) {
        settled_ = true;
        client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "FETCH FAILED");
        csr_->state = CSR_STATE_FETCH_FAILED;
        return status;
    }

private:
    gw_csr_t* csr_;
    bool settled_ = false;
};

}  // namespace

extern "C" int gw_rset_fetched_by_row(const gw_rset_t* rset) {
    for (int32_t c = 0; c < rset->ncols; ++c)
        if (is_long_(rset->define_types[c]) || gw_lob_is_locator_type(rset->define_types[c])) return 1;
    return 0;
}

extern "C" int32_t gw_csr_get_rows_fetched(gw_csr_t* csr, gw_handle* handle) {
    ub4 rows = 0;
    if (OCIAttrGet(fetched_stmt_(csr), OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, handle->err) !=
        OCI_SUCCESS)
        gw_ora_log_error(handle->err);
    // No more rows than the fetch table has slots for are ever read from it.
    csr->rset->row_cnt = static_cast<int32_t>(std::min(rows, csr->rset->tab->nrows));
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "OCIStmtFetch2: res_row_cnt[%d]", csr->rset->row_cnt);
    return 0;
}

extern "C" int32_t gw_csr_fetch(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply,
                                zr_err_stack_t*) {
    gw_rset_t* rset = csr->rset;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Fetch Unit [%u rows]",
                     rset != nullptr ? rset->tab->nrows : 0);
    if (csr->state != CSR_STATE_EXECUTED || rset == nullptr || rset->ncols <= 0) {
        client_log_print(CLIENT_LOG_FATAL, __FILE__, __LINE__, "CSR_STATE_FETCH_FAILED");
        csr->state = CSR_STATE_FETCH_FAILED;
        return ERROR_GW_INVALID_PROTOCOL;
    }
    for (int32_t c = 0; c < rset->ncols; ++c) gw_check_zr_type(rset->desc[c].f1);

    fetch_attempt_ attempt(csr);
    if (!rset->defined) {
        if (const int32_t refused = refused_columns_(rset); refused != 0) return attempt.fail(refused);
        if (const sword status = define_columns_(fetched_stmt_(csr), rset, handle); status != OCI_SUCCESS)
            return attempt.fail(status);
    }
    const bool one_row = gw_rset_fetched_by_row(rset);
    uint32_t rows_in_block = 0;
    for (;;) {
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "RSET: row_pos[%d] row_cnt[%d] is_fetch_finished[%d]",
                         rset->row_pos, rset->row_cnt, rset->is_fetch_finished);
        if (rset->row_pos >= rset->row_cnt) {
            if (rset->is_fetch_finished) {
                csr->state = CSR_STATE_FETCH_END;
                break;
            }
            if (const int32_t status = fetch_batch_(csr, handle); status != 0) return attempt.fail(status);
            if (rset->row_cnt == 0) break;
        }
        if (gw_rset_pack_rows(conn, rset, reply, &rows_in_block) != 0 || one_row) break;
    }
    attempt.settle();
    return gw_msg_fetch_reply(reply, csr->state == CSR_STATE_FETCH_END ? 1 : 0, static_cast<int32_t>(rows_in_block));
}
