/*
 * Deferred values at bind and execute time; see gw_deferred.h.
 */
#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gw_bind_value.h"
#include "gw_deferred.h"
#include "gw_insert_target.h"

namespace {

constexpr char kFunction[] = "gw_csr_bind_params";

[[noreturn]] void refuse_(const char* why, uint32_t param) {
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "Deferred parameter [%u] refused: %s", param, why);
    gw_throw_err(__FILE__, __LINE__, kFunction, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    __builtin_unreachable();
}

bool is_long_(int32_t zr_type) { return zr_type == ZR_TYPE_LONG || zr_type == ZR_TYPE_LONG_RAW; }

// Returns the cursor to having no deferred values. The LONG index goes to -1 because 0 is a valid
// parameter, and the array pointer is nulled so that a second call frees nothing.
void forget_(gw_csr_t* csr) {
    csr->long_param = -1;
    if (csr->lob_types != nullptr) allocator_free(csr->allocator, csr->lob_types, __FILE__, __LINE__);
    csr->lob_types = nullptr;
}

// Each LOB parameter's placeholder must fill a column of the INSERT alone.
void check_lob_targets_(const gw_csr_t* csr, uint32_t params) {
    // The SQL is matched once, but a failed match is refused only at the first LOB parameter, so
    // the log can name it.
    const std::optional<gw_insert::target> target = gw_insert::match(csr->sql);
    for (uint32_t j = 0; j < params; ++j) {
        if (csr->lob_types[j] == 0) continue;
        if (!target) refuse_("LOB values need INSERT INTO table (columns) VALUES (...)", j);
        if (j >= target->positions.size() || target->positions[j].empty())
            refuse_("its placeholder is not a VALUES item of its own", j);
    }
}

}  // namespace

void gw_deferred_bind_check(gw_csr_t* csr, uint32_t rows, uint32_t params, const zrmsg_struct3_t* values) {
    // A pooled cursor may still carry what an earlier request recorded.
    forget_(csr);
    for (uint32_t j = 0; j < params; ++j) {
        const auto word = static_cast<uint32_t>(values[j].f0);
        if (!gw_bind::is_deferred(word)) continue;
        if (rows != 1) refuse_("deferred values are sent for one row only", j);
        const int32_t type = gw_bind::type_of(word);
        if (is_long_(type)) {
            // The index is still -1 until the first LONG: with LONGs at 1 and 3, parameter 1 is
            // recorded and 3 is refused.
            if (csr->long_param >= 0) refuse_("a second LONG value", j);
            client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "LONG found at %u", j);
            csr->long_param = static_cast<int32_t>(j);
            continue;
        }
        // Made at the first LOB only, so a non-null array means that the request has one. It is
        // zeroed, and 0 marks a parameter that is no LOB: three parameters with a BLOB last give
        // 0, 0, SQLT_BLOB.
        if (csr->lob_types == nullptr)
            csr->lob_types = static_cast<uint16_t*>(
                allocator_calloc(csr->allocator, static_cast<int64_t>(sizeof(uint16_t)) * params, __FILE__, __LINE__));
        csr->lob_types[j] = type == ZR_TYPE_BLOB ? SQLT_BLOB : SQLT_CLOB;
        client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "%s found at %u", type == ZR_TYPE_BLOB ? "BLOB" : "CLOB",
                         j);
    }
    // Runs after the loop because it reads the finished array.
    if (csr->lob_types != nullptr) check_lob_targets_(csr, params);
}

// On false both outputs are left untouched. LONG types use OCI_DATA_AT_EXEC, which makes the
// execute stop with OCI_NEED_DATA for their pieces; LOBs are bound in default mode. The default
// case can only be CLOB, as is_deferred admits no other type.
bool gw_deferred_bind_type(uint32_t type_word, ub2* oci_type, ub4* mode) {
    if (!gw_bind::is_deferred(type_word)) return false;
    switch (gw_bind::type_of(type_word)) {
        case ZR_TYPE_LONG: *oci_type = SQLT_LNG; *mode = OCI_DATA_AT_EXEC; return true;
        case ZR_TYPE_LONG_RAW: *oci_type = SQLT_LBI; *mode = OCI_DATA_AT_EXEC; return true;
        case ZR_TYPE_BLOB: *oci_type = SQLT_BLOB; *mode = OCI_DEFAULT; return true;
        default: *oci_type = SQLT_CLOB; *mode = OCI_DEFAULT; return true;
    }
}

bool gw_csr_has_deferred(const gw_csr_t* csr) { return csr->long_param >= 0 || csr->lob_types != nullptr; }

int32_t gw_csr_execute_deferred(gw_zrconn_t* conn, gw_csr_t* csr, gw_handle* handle) {
    if (csr->lob_types != nullptr) {
        // Set before the execute, so that undoing a failed append also removes the inserted row. A
        // statement with only a LONG sets no savepoint.
        if (const int32_t marked = gw_deferred_mark(handle); marked != 0) return marked;
    }
    int32_t status = gw_csr_execute(csr, handle);
    // The LONG's result replaces OCI_NEED_DATA. Without a recorded LONG that status stays non-zero
    // and is returned below as a failure.
    if (status == OCI_NEED_DATA && csr->long_param >= 0)
        status = gw_long_deferred_update(conn, csr, handle, csr->long_param);
    // LOB data is asked for only once the INSERT, including its LONG, has succeeded.
    if (status != 0 || csr->lob_types == nullptr) return status;
    status = gw_lob_deferred_update(conn, csr, handle, csr->bound_params);
    forget_(csr);
    // A LOB value that failed takes its row back and leaves the cursor to be
    // destroyed at release.
    if (status != 0) {
        gw_deferred_undo(handle);
        csr->state = CSR_STATE_ALLOCATED;
    }
    return status;
}
