/*
 * Binding a request's values: the bind table made from them, converted into
 * the forms Oracle is bound with, and bound by position.
 *
 * The OCI type of a parameter follows its Zorvan type and direction: input
 * values are bound in the form the conversion writes (DATE as the 7-byte
 * form, TIMESTAMP as a descriptor), output slots in the form the OUT
 * conversion reads back (DATE as OCIDate, TIMESTAMP as text). Intervals are
 * interval descriptors both ways, so the database takes them as intervals,
 * not text. LONG RAW and BLOB values are bytes, never text. Values that follow in PUT_DATA
 * messages are checked before anything is made and bound for the exchange
 * of gw_deferred.h.
 *
 * Ownership: the bind table comes from the cursor's allocator and is the
 * cursor's until gw_csr_free_binds; OCI's binds point into it.
 */
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "gw_bind_request.h"
#include "gw_bind_value.h"
#include "gw_deferred.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_type.h"

namespace {

// The REF CURSOR parameter's OCI type.
constexpr ub2 kRefCursorType = SQLT_RSET;
// The character set of national text as the conversion writes it.
constexpr ub2 kUtf16CharsetId = 1000;
// What the session's memory budget names a bind table.
constexpr char kBindTable[] = "bind table";

// The OCI type a parameter is bound as; 0 for a type the gateway does not bind.
ub2 oci_bind_type_(uint32_t word) {
    const bool out = gw_bind::is_out(word);
    switch (gw_bind::type_of(word)) {
        case ZR_TYPE_NUMBER: return SQLT_VNU;
        case ZR_TYPE_CHAR: return SQLT_AFC;
        case ZR_TYPE_VARCHAR:
        case ZR_TYPE_NCHAR:
        case ZR_TYPE_NVARCHAR: return SQLT_STR;
        case ZR_TYPE_DATE: return out ? SQLT_ODT : SQLT_DAT;
        case ZR_TYPE_TIMESTAMP: return out ? SQLT_STR : SQLT_TIMESTAMP;
        case ZR_TYPE_ITV_YTM: return SQLT_INTERVAL_YM;
        case ZR_TYPE_ITV_DTS: return SQLT_INTERVAL_DS;
        case ZR_TYPE_LONG: return SQLT_LNG;
        case ZR_TYPE_LONG_RAW: return SQLT_LBI;
        // A LOB is bound only as an input value; its output slot has no size.
        case ZR_TYPE_BLOB: return out ? 0 : SQLT_LBI;
        case ZR_TYPE_CLOB: return out ? 0 : SQLT_LNG;
        case ZR_TYPE_BINARY_FLOAT: return SQLT_IBFLOAT;
        case ZR_TYPE_BINARY_DOUBLE: return SQLT_IBDOUBLE;
        default: return 0;
    }
}

// Sets the types and slot widths of a table of `params` columns for `rows`
// rows, the first `converted` parameters' from their values.
void size_table_(gw_tab_t* tab, uint32_t rows, uint32_t params, uint32_t converted, const zrmsg_struct3_t* values) {
    gw_tab_set_colwid(tab, converted, values, rows);
    // The REF CURSOR's column holds the statement pointer's place.
    for (uint32_t j = converted; j < params; ++j) tab->colwid[j] = sizeof(OCIStmt*);
}

// A bind table of `rows` x `params` values, the cursor's, filled from the
// values of its first `converted` parameters; 0 or the conversion's status.
int32_t make_table_(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params, uint32_t converted,
                    const zrmsg_struct3_t* values) {
    gw_csr_free_binds(csr);
    gw_deferred_bind_check(csr, rows, converted, values);
    // Deferred LOB values go to the columns of an INSERT, which is never a
    // REF CURSOR call: the LOB types cover the converted parameters only.
    if (converted != params && csr->lob_types != nullptr) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "DEFERRED LOB VALUE IN A REF CURSOR CALL");
        gw_raise_code("gw_csr_bind_refcsr_params", ERROR_GW_INVALID_PROTOCOL);
    }
    gw_tab_t* tab = gw_tab_create(csr->allocator, params);
    csr->binds = tab;
    size_table_(tab, rows, params, converted, values);
    gw_csr_budget_table(csr, gw_tab_bytes(tab, rows), kBindTable, &tab->budgeted);
    gw_tab_set_nrows(tab, csr->allocator, rows);
    gw_tab_alloc_data(csr->allocator, tab);
    if (converted == 0) return 0;
    return gw_data_conv_to_tgt_type(rows, converted, values, tab, handle, &csr->bind_descriptors);
}

sword bind_national_(OCIBind* bind, OCIError* err) {
    ub1 form = SQLCS_NCHAR;
    ub2 charset = kUtf16CharsetId;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIAttrSet (OCI_ATTR_CHARSET_FORM)");
    sword status = OCIAttrSet(bind, OCI_HTYPE_BIND, &form, 0, OCI_ATTR_CHARSET_FORM, err);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIAttrSet (OCI_ATTR_CHARSET_FORM)", status);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIAttrSet (OCI_ATTR_CHARSET_ID)");
    status = OCIAttrSet(bind, OCI_HTYPE_BIND, &charset, 0, OCI_ATTR_CHARSET_ID, err);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIAttrSet (OCI_ATTR_CHARSET_ID)", status);
    return OCI_SUCCESS;
}

void free_descriptor_(uint8_t* slot, ub4 type) {
    void* descriptor = nullptr;
    std::memcpy(&descriptor, slot, sizeof descriptor);
    if (descriptor == nullptr) return;  // a NULL value, or one the conversion did not reach
    const sword status = OCIDescriptorFree(descriptor, type);
    if (status != OCI_SUCCESS) gw_ora_call_failed("OCIDescriptorFree", status);
    std::memset(slot, 0, sizeof descriptor);
}

}  // namespace

extern "C" int32_t gw_csr_bind_by_pos(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params,
                                      const zrmsg_struct3_t* values, gw_tab_t* binds) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__,
                     "gw_csr_bind_by_pos:csr[%p] gwh[%p] row_cnt[%d] param_cnt[%d] param_array[%p] bind_tab[%p]",
                     static_cast<void*>(csr), static_cast<void*>(handle), rows, params,
                     static_cast<const void*>(values), static_cast<void*>(binds));
    for (uint32_t j = 0; j < params; ++j) {
        const auto word = static_cast<uint32_t>(values[j].f0);
        const int32_t zr_type = gw_bind::type_of(word);
        ub2 oci_type = oci_bind_type_(word);
        ub4 mode = OCI_DEFAULT;
        gw_deferred_bind_type(word, &oci_type, &mode);
        if (oci_type == 0) {
            client_log_print(CLIENT_LOG_WARNING, __FILE__, __LINE__, "Not Supported Type [%d]",
                             static_cast<int>(zr_type));
            return ERROR_GW_NOT_SUPPORTTED_DATA_TYPE;
        }
        const auto width = static_cast<sb4>(binds->colwid[j]);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__,
                         "param %d: zr_type=%d, ora_type=%d, col_datlen=%d, col_wid=%d, col_ind=%d, mode=%d", j,
                         zr_type, oci_type, binds->datlen[j][0], width, binds->indicators[j][0], mode);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIBindByPos");
        OCIBind* bind = nullptr;
        sword status = OCIBindByPos(csr->stmt, &bind, handle->err, j + 1, binds->data[j], width, oci_type,
                                   binds->indicators[j], binds->datlen[j], nullptr, 0, nullptr, mode);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIBindByPos", status);
        if (zr_type == ZR_TYPE_NCHAR || zr_type == ZR_TYPE_NVARCHAR) {
            if ((status = bind_national_(bind, handle->err)) != OCI_SUCCESS) return status;
        }
        if (rows >= 2) {
            client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIBindArrayOfStruct");
            status = OCIBindArrayOfStruct(bind, handle->err, static_cast<ub4>(width), sizeof(sb2), sizeof(ub2), 0);
            if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIBindArrayOfStruct", status);
        }
    }
    return 0;
}

extern "C" int32_t gw_csr_bind_params(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params,
                                      const zrmsg_struct3_t* values, uint8_t* descriptors) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Binding Parameters [%d,%d]", params, rows);
    if (rows == 0 || params == 0) return 0;
    const int32_t status = make_table_(csr, handle, rows, params, params, values);
    if (descriptors != nullptr) *descriptors = csr->bind_descriptors;
    if (status != 0) return status;
    csr->bound_params = params;
    return gw_csr_bind_by_pos(csr, handle, rows, params, values, csr->binds);
}

extern "C" int32_t gw_csr_bind_refcsr_params(gw_csr_t* csr, gw_handle* handle, uint32_t rows, uint32_t params,
                                             const zrmsg_struct3_t* values, uint8_t* descriptors) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Binding REFCSR Parameters [%d,%d]", params, rows);
    // One row; the last parameter is the REF CURSOR, whose value is never read.
    ZR_ASSERT(rows == 1 && params >= 1);
    const uint32_t converted = params - 1;
    int32_t status = make_table_(csr, handle, 1, params, converted, values);
    if (descriptors != nullptr) *descriptors = csr->bind_descriptors;
    if (status != 0) return status;
    csr->bound_params = params;
    if ((status = gw_csr_bind_by_pos(csr, handle, 1, converted, values, csr->binds)) != 0) return status;
    // A cursor executed again opens a new REF CURSOR: the old one goes.
    if (csr->ref_stmt != nullptr) {
        OCIHandleFree(csr->ref_stmt, OCI_HTYPE_STMT);
        csr->ref_stmt = nullptr;
    }
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIHandleAlloc(OCI_HTYPE_STMT)");
    void* ref_stmt = nullptr;
    sword oci_status = OCIHandleAlloc(handle->env, &ref_stmt, OCI_HTYPE_STMT, 0, nullptr);
    if (oci_status != OCI_SUCCESS) return gw_ora_call_failed("OCIHandleAlloc(OCI_HTYPE_STMT)", oci_status);
    csr->ref_stmt = static_cast<OCIStmt*>(ref_stmt);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIBindByPos");
    OCIBind* bind = nullptr;
    oci_status = OCIBindByPos(csr->stmt, &bind, handle->err, params, &csr->ref_stmt, sizeof csr->ref_stmt,
                              kRefCursorType, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (oci_status != OCI_SUCCESS) return gw_ora_call_failed("OCIBindByPos", oci_status);
    return 0;
}

extern "C" void gw_csr_budget_binds(gw_csr_t* csr, uint32_t rows, uint32_t params, const zrmsg_struct3_t* values) {
    // Only the widths are made, and given back on every path.
    struct scratch_ {
        allocator_t* allocator;
        gw_tab_t* tab;
        ~scratch_() { gw_tab_free(allocator, tab); }
    } scratch{csr->allocator, gw_tab_create(csr->allocator, params)};
    size_table_(scratch.tab, rows, params, params, values);
    gw_csr_budget_table(csr, gw_tab_bytes(scratch.tab, rows), kBindTable, nullptr);
}

extern "C" void gw_bind_table_free_descriptors(gw_tab_t* binds) {
    ZR_ASSERT(binds != NULL);
    for (uint32_t c = 0; c < binds->ncols; ++c) {
        const uint32_t word = binds->types[c];
        const int32_t zr_type = gw_bind::type_of(word);
        ub4 descriptor_type = 0;
        if (zr_type == ZR_TYPE_TIMESTAMP && !gw_bind::is_out(word)) descriptor_type = OCI_DTYPE_TIMESTAMP;
        if (zr_type == ZR_TYPE_ITV_YTM) descriptor_type = OCI_DTYPE_INTERVAL_YM;
        if (zr_type == ZR_TYPE_ITV_DTS) descriptor_type = OCI_DTYPE_INTERVAL_DS;
        if ((zr_type == ZR_TYPE_BLOB || zr_type == ZR_TYPE_CLOB) && gw_bind::is_deferred(word))
            descriptor_type = OCI_DTYPE_LOB;
        if (descriptor_type == 0) continue;
        for (uint32_t r = 0; r < binds->nrows; ++r) free_descriptor_(binds->data[c] + binds->colwid[c] * r, descriptor_type);
    }
}

extern "C" void gw_csr_free_binds(gw_csr_t* csr) {
    if (csr->binds == nullptr) return;
    if (csr->bind_descriptors) gw_bind_table_free_descriptors(csr->binds);
    csr->bind_descriptors = 0;
    gw_tab_free(csr->allocator, csr->binds);
    csr->binds = nullptr;
}

int32_t gw_bind_request_values(gw_csr_t* csr, gw_handle* handle, uint32_t rows, int32_t count,
                               const zrmsg_struct3_t* values, bool ref_cursor) {
    if (ref_cursor) {
        if (rows != 1 || count < 1) {
            client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "REF CURSOR call of %u rows, %d values", rows,
                             count);
            gw_raise_code("gw_csr_bind_refcsr_params", ERROR_GW_INVALID_PROTOCOL);
        }
        gw_bind_values_check(1, static_cast<uint32_t>(count - 1), values, count - 1);
        return gw_csr_bind_refcsr_params(csr, handle, 1, static_cast<uint32_t>(count), values, nullptr);
    }
    const uint32_t params = rows != 0 ? static_cast<uint32_t>(count) / rows : 0;
    gw_bind_values_check(rows, params, values, count);
    return gw_csr_bind_params(csr, handle, rows, params, values, nullptr);
}
