/*
 * Statement handles, prepare and describe, and the PREPARE request.
 *
 * A select list whose row is wider than a fetch table may be
 * (GW_FETCH_TABLE_MAX), or whose table would pass the session's memory
 * budget, is refused with ERROR_OUT_OF_PHYSICAL_MEM before its table is
 * made; a narrower wide row is fetched a few rows at a time.
 *
 * An attribute read that fails is logged and the describe goes on with the
 * variable's value from before the read, which is always a defined one
 * (every variable starts at zero). A failing OCIHandleAlloc, OCIStmtPrepare
 * or OCIStmtExecute ends the operation with its status, which the session
 * loop maps through the session's error handle.
 */
#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/config/gw_option.h"
#include "gateway/session/gw_reply.h"
#include "gw_fetch_datetime.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_describe.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_type.h"

namespace {

// Turns SQL text into a prepared Oracle statement and, when it yields columns, into a result set
// ready to be fetched into. A statement handle has to be on the cursor first; prepare then gives
// it the text and the statement class, and a describe-only execute makes the column data readable.
// From each column's Oracle attributes come the description sent to the client, the type to define
// it with and its slot width. The summed widths decide how many rows one fetch holds, and only
// then is row storage budgeted and allocated. The cursor carries the handle, the result set and
// the state between these steps.
constexpr const char* kXmlTypeName = "XMLTYPE";
constexpr int32_t kXmlTypePrecision = 2;
constexpr uint32_t kRowidSize = 18;

// Logs the first error record after an attribute read that did not succeed.
void check_read_(sword status, OCIError* err) {
    // Only these two statuses leave a record on the error handle; any other failure, such as an
    // invalid handle, passes here without a log line.
    if (status == OCI_SUCCESS_WITH_INFO || status == OCI_ERROR) gw_ora_log_error(err);
}

// T must be exactly the type OCI defines for the attribute: OCI writes through the pointer and is
// told no size, so a narrower T would be overrun and a wider one only partly filled.
template <typename T>
T attr_(const void* target, ub4 type, ub4 attribute, OCIError* err) {
    T value{};
    check_read_(OCIAttrGet(target, type, &value, nullptr, attribute, err), err);
    return value;
}

// The answer depends on the handle: a session handle gives the database's character set, an
// environment handle the client side's. A failed read gives 0, which switches off the resizing in
// describe_column_.
int32_t nls_max_bytes_(void* target, OCIError* err) {
    sb4 value = 0;
    check_read_(OCINlsNumericInfoGet(target, err, &value, OCI_NLS_CHARSET_MAXBYTESZ), err);
    return value;
}

// One column's description, its define type and its slot width.
struct column_ {
    zrmsg_struct1_t desc{};
    uint16_t define_type = 0;
    uint64_t width = 0;
};

// Works in three steps: read the Oracle attributes, adjust them (named types, sizes, number
// scale), then map Oracle type to gateway type and that to the C define type. The name is copied
// onto `allocator`, so the returned description is valid only as long as that allocator.
column_ describe_column_(OCIStmt* stmt, ub4 position, OCIError* err, int32_t remote_bpc, int32_t local_bpc,
                         allocator_t* allocator) {
    void* param = nullptr;
    check_read_(OCIParamGet(stmt, OCI_HTYPE_STMT, err, &param, position), err);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tParam[%p]", param);
    auto oci_type = attr_<ub2>(param, OCI_DTYPE_PARAM, OCI_ATTR_DATA_TYPE, err);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tDATA_TYPE[%d]", oci_type);
    bool xml_type = false;
    if (oci_type == SQLT_NTY) {
        // Every named type is handled as a CLOB from here on, so the type mapping and the slot
        // width below follow the CLOB rules; only the name read next tells XMLTYPE from the
        // others.
        oci_type = SQLT_CLOB;
        OraText* type_name = nullptr;
        ub4 type_name_len = 0;
        check_read_(OCIAttrGet(param, OCI_DTYPE_PARAM, &type_name, &type_name_len, OCI_ATTR_TYPE_NAME, err), err);
        // OCI returns counted text without a terminator, so the length is compared before the
        // bytes. A longer name that merely starts with XMLTYPE does not match.
        xml_type = type_name != nullptr && type_name_len == std::strlen(kXmlTypeName) &&
                   std::memcmp(type_name, kXmlTypeName, type_name_len) == 0;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tTYPE_NAME[%.*s]", static_cast<int>(type_name_len),
                         type_name != nullptr ? reinterpret_cast<const char*>(type_name) : "");
    }
    const auto form = attr_<ub1>(param, OCI_DTYPE_PARAM, OCI_ATTR_CHARSET_FORM, err);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tCHARSET_FORM[%d]", form);
    OraText* name = nullptr;
    ub4 name_len = 0;
    check_read_(OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &name_len, OCI_ATTR_NAME, err), err);
    if (name == nullptr) name_len = 0;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tNAME[%.*s] NAME_LEN[%u]", static_cast<int>(name_len),
                     name != nullptr ? reinterpret_cast<const char*>(name) : "", name_len);
    // A rowid descriptor column keeps this fixed size of 18 for both values; its size attributes
    // are not read.
    uint32_t char_sz = kRowidSize, byte_sz = kRowidSize;
    if (oci_type != SQLT_RDD) {
        char_sz = attr_<ub2>(param, OCI_DTYPE_PARAM, OCI_ATTR_CHAR_SIZE, err);
        byte_sz = attr_<ub2>(param, OCI_DTYPE_PARAM, OCI_ATTR_DATA_SIZE, err);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tCHAR_SIZE[%u] BYTE_SIZE[%u]", char_sz, byte_sz);
    }
    int32_t precision = attr_<sb2>(param, OCI_DTYPE_PARAM, OCI_ATTR_PRECISION, err);
    int32_t scale = attr_<sb1>(param, OCI_DTYPE_PARAM, OCI_ATTR_SCALE, err);
    const auto nullable = attr_<ub1>(param, OCI_DTYPE_PARAM, OCI_ATTR_IS_NULL, err);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "\tPRECISION[%d] SCALE[%d] IS_NULL[%d]", precision, scale,
                     nullable);
    // Only variable-length character columns are resized, and only when the remote character set
    // can take more than one byte per character. The new size goes into both the description and
    // the slot width, so the two stay in step.
    if ((oci_type == SQLT_CHR || oci_type == SQLT_VCS) && remote_bpc > 1) {
        const uint32_t resized = gw_describe_resize(byte_sz, char_sz, remote_bpc, local_bpc);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "resizing byte_sz [%u] => [%u]", byte_sz, resized);
        byte_sz = resized;
    }
    column_ column;
    const auto zr_type = static_cast<int32_t>(gw_type_get_zr_type(oci_type, form));
    // Derived from the gateway type, not from the Oracle type, so a named type that became a CLOB
    // above gets the matching define type without a case of its own.
    column.define_type = static_cast<uint16_t>(gw_type_get_oci_ctype(zr_type));
    if (zr_type == ZR_TYPE_NUMBER) {
        // A NUMBER declared without precision reports precision 0 and becomes (38, -128), whatever
        // its scale. A FLOAT has a precision but scale -127, so (126, -127) becomes (126, -128).
        // NUMBER(10,2) passes unchanged.
        if (precision == 0) {
            precision = 38;
            scale = -128;
        } else if (scale == -127) {
            scale = -128;
        }
    }
    // The column's type code is that of a CLOB by now, so this precision is what still marks it as
    // XMLTYPE in the description.
    if (xml_type) precision = kXmlTypePrecision;
    // The reply outlives the statement's own name text: the description owns a copy.
    auto* name_copy = static_cast<char*>(allocator_alloc(allocator, name_len + 1, __FILE__, __LINE__));
    if (name_len != 0) std::memcpy(name_copy, name, name_len);
    name_copy[name_len] = '\0';
    column.desc.f0 = {static_cast<int32_t>(name_len), name_copy};
    column.desc.f1 = zr_type;
    column.desc.f2 = precision;
    column.desc.f3 = scale;
    column.desc.f4 = nullable;
    column.desc.f5 = static_cast<int32_t>(byte_sz);
    // The size is widened to 64 bits before the 1 is added, so the sum cannot wrap.
    column.width = gw_type_get_zr_colwidth(zr_type, uint64_t{byte_sz} + 1);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__,
                     "column %u: oci_type=%d, zr_type=%d, ctype=%d zr_colwidth=%llu byte_sz=%u, char_sz=%u, prec=%d, "
                     "scale=%d, form=%d",
                     position, oci_type, zr_type, column.define_type, static_cast<unsigned long long>(column.width),
                     byte_sz, char_sz, precision, scale, form);
    return column;
}

}  // namespace

// The cursor is changed only once the handle exists, so a failed allocation leaves its handle and
// state as they were. A handle already in csr->stmt is overwritten, not freed; gw_csr_free_stmt
// has to come first.
extern "C" int32_t gw_csr_alloc_stmt(gw_csr_t* csr, gw_handle* handle) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIHandleAlloc (OCI_HTYPE_STMT)");
    void* stmt = nullptr;
    const sword status = OCIHandleAlloc(handle->env, &stmt, OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIHandleAlloc (OCI_HTYPE_STMT)", status);
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "STMT handle [%p] allocated", stmt);
    // A setting of 1 or less leaves OCI's own default in place. A failure to set either prefetch
    // attribute is logged and the handle is still used, since prefetching affects speed, not
    // results.
    if (gw_option.prefetch_rows > 1) {
        ub4 rows = static_cast<ub4>(gw_option.prefetch_rows);
        check_read_(OCIAttrSet(stmt, OCI_HTYPE_STMT, &rows, sizeof rows, OCI_ATTR_PREFETCH_ROWS, handle->err),
                    handle->err);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "STMT handle [%p]: set OCI_ATTR_PREFETCH_ROWS as %d",
                         stmt, gw_option.prefetch_rows);
    }
    // A negative PREFETCH_MEMORY counts as 0, not as 2^32 - n bytes.
    if (gw_option.prefetch_memory > 0) {
        // Capped because the attribute is 32 bits wide: a plain cast would turn 4294967296 into 0.
        ub4 bytes = gw_option.prefetch_memory > UINT32_MAX ? UINT32_MAX : static_cast<ub4>(gw_option.prefetch_memory);
        check_read_(OCIAttrSet(stmt, OCI_HTYPE_STMT, &bytes, sizeof bytes, OCI_ATTR_PREFETCH_MEMORY, handle->err),
                    handle->err);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "STMT handle [%p]: set OCI_ATTR_PREFETCH_MEMORY as %u",
                         stmt, bytes);
    }
    csr->stmt = static_cast<OCIStmt*>(stmt);
    csr->state = CSR_STATE_ALLOCATED;
    return 0;
}

// Each pointer is cleared after its handle is freed, so a repeated call does nothing. The cursor's
// state and result set are left alone.
extern "C" void gw_csr_free_stmt(gw_csr_t* csr) {
    if (csr->stmt != nullptr) {
        OCIHandleFree(csr->stmt, OCI_HTYPE_STMT);
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "STMT handle [%p] freed", static_cast<void*>(csr->stmt));
        csr->stmt = nullptr;
    }
    if (csr->ref_stmt != nullptr) {
        OCIHandleFree(csr->ref_stmt, OCI_HTYPE_STMT);
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "REFCSR handle [%p] of freed",
                         static_cast<void*>(csr->ref_stmt));
        csr->ref_stmt = nullptr;
    }
}

// Statements outside the listed kinds become GW_STYPE_UNKNOWN, and so does the 0 that a failed
// read of the statement type leaves in gw_csr_prepare.
extern "C" void gw_csr_set_stype(gw_csr_t* csr, uint16_t oci_stmt_type) {
    switch (oci_stmt_type) {
        case OCI_STMT_SELECT: csr->stype = GW_STYPE_SELECT; break;
        case OCI_STMT_UPDATE:
        case OCI_STMT_DELETE:
        case OCI_STMT_INSERT: csr->stype = GW_STYPE_DML; break;
        case OCI_STMT_CREATE:
        case OCI_STMT_DROP:
        case OCI_STMT_ALTER: csr->stype = GW_STYPE_DDL; break;
        case OCI_STMT_BEGIN:
        case OCI_STMT_DECLARE: csr->stype = GW_STYPE_PLSQL; break;
        default: csr->stype = GW_STYPE_UNKNOWN; break;
    }
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "gw_csr_set_stype OCI_STMT_TYPE[%d] => STYPE[%d]",
                     oci_stmt_type, static_cast<int>(csr->stype));
}

extern "C" int32_t gw_csr_prepare(gw_csr_t* csr, OCIError* err) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "PREPARE REQUESTED");
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtPrepare");
    // The text is passed with its length and needs no terminator. OCI keeps referring to it, so
    // csr->sql must stay in place while the statement is executed or fetched from. The call does
    // not contact the server, so an error in the SQL shows up only at the describe or execute.
    const sword status = OCIStmtPrepare(csr->stmt, err, reinterpret_cast<const OraText*>(csr->sql), csr->sql_len,
                                        OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIStmtPrepare", status);
    gw_csr_set_stype(csr, attr_<ub2>(csr->stmt, OCI_HTYPE_STMT, OCI_ATTR_STMT_TYPE, err));
    return 0;
}

// Serves a REF CURSOR as well: when csr->ref_stmt is set, its columns are described instead of
// those of the cursor's own statement. The chosen statement must already be described or executed,
// or it has no column data to read.
extern "C" int32_t gw_csr_describe(gw_csr_t* csr, gw_handle* handle) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "PREPARE Result Set and Column Meta");
    OCIStmt* stmt = csr->ref_stmt != nullptr ? csr->ref_stmt : csr->stmt;
    OCIError* err = handle->err;
    const auto ncols = attr_<ub4>(stmt, OCI_HTYPE_STMT, OCI_ATTR_PARAM_COUNT, err);
    gw_rset_t* rset = gw_rset_create(csr->allocator, static_cast<int32_t>(ncols));
    // Attached before the columns are read, so the cursor already refers to the result set if a
    // later step raises an error.
    csr->rset = rset;
    const int32_t remote_bpc = nls_max_bytes_(handle->session, err);
    const int32_t local_bpc = nls_max_bytes_(handle->env, err);
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "Total %u Columns (remote_bpc=%d, local_bpc=%d)", ncols,
                     remote_bpc, local_bpc);
    uint64_t row_width = 0;
    for (ub4 i = 0; i < ncols; ++i) {
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "Column Info (%u/%u)", i + 1, ncols);
        // OCI counts columns from 1, the arrays from 0. Names are copied onto the result set's
        // allocator and so are freed together with it.
        const column_ column = describe_column_(stmt, i + 1, err, remote_bpc, local_bpc, rset->allocator);
        rset->desc[i] = column.desc;
        rset->define_types[i] = column.define_type;
        rset->tab->colwid[i] = column.width;
        // Adds up the bare slot widths for one row; alignment and the length and indicator arrays
        // are counted later by gw_tab_bytes.
        row_width += column.width;
    }
    // A row wider than a whole fetch table is refused rather than fetched
    // into a table of its own size, kept for as long as its cursor is.
    if (row_width > GW_FETCH_TABLE_MAX) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__,
                         "SELECT LIST OF %u COLUMNS REFUSED: a row of %llu bytes is wider than a fetch table (%u)",
                         ncols, static_cast<unsigned long long>(row_width), static_cast<unsigned>(GW_FETCH_TABLE_MAX));
        gw_raise_code("gw_csr_describe", ERROR_OUT_OF_PHYSICAL_MEM);
    }
    // A LOB or LONG result set is fetched one row at a time, into a table
    // of that one row.
    const uint32_t fetch_rows = gw_rset_fetched_by_row(rset)
                                    ? 1
                                    : gw_describe_fetch_rows(row_width, gw_option.fetch_size, gw_option.fetch_rows_cnt);
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "fetch_rows[%u]", fetch_rows);
    // Claimed before anything is allocated. The row count is passed in because the table does not
    // have one yet, and the amount covers the datetime storage too. It is recorded in
    // tab->budgeted, from which freeing the result set gives it back.
    gw_csr_budget_table(csr, gw_tab_bytes(rset->tab, fetch_rows) + gw_fetch_datetime_bytes(rset, fetch_rows),
                        "fetch table", &rset->tab->budgeted);
    // The rows must be set first: gw_rset_alloc_data sizes the data block from them.
    gw_rset_set_rows(rset, fetch_rows);
    gw_rset_alloc_data(rset);
    return 0;
}

// The describe-only execute has the server parse the statement without running it, so a DML
// statement changes nothing here. The state moves to CSR_STATE_DESCRIBED only after the reply is
// built; a failure on the way leaves it unchanged.
extern "C" int32_t gw_csr_prepare_describe(gw_csr_t* csr, gw_handle* handle, gw_msgbuf_t* reply, zr_err_stack_t*) {
    if (const int32_t status = gw_csr_prepare(csr, handle->err); status != 0) return status;
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCIStmtExecute (OCI_DESCRIBE_ONLY)");
    const sword status = OCIStmtExecute(handle->svc, csr->stmt, handle->err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY);
    if (status != OCI_SUCCESS) return gw_ora_call_failed("OCIStmtExecute (OCI_DESCRIBE_ONLY)", status);
    // A statement without a select list has no columns and gets no result set, but it is still
    // answered and counts as described.
    if (attr_<ub4>(csr->stmt, OCI_HTYPE_STMT, OCI_ATTR_PARAM_COUNT, handle->err) != 0) {
        if (const int32_t described = gw_csr_describe(csr, handle); described != 0) return described;
    }
    gw_msg_prepare_reply(reply, csr);
    csr->state = CSR_STATE_DESCRIBED;
    return 0;
}
