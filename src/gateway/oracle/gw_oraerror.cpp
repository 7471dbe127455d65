/*
 * Oracle error mapping: a table of exact Oracle numbers, then a table of
 * ranges searched in order (the first range holding a number decides), then
 * ERROR_GW_TARGET_DB_ERROR. gw_make_zr_err_stack reads every record of the
 * session's error handle into one message and pushes one record with the
 * code of the first, or ERROR_GW_TARGET_DB_ERROR when the failed call left
 * no record (never the success code); it never raises but through the
 * allocator.
 */
#include "gw_oracle/gw_oraerror.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "gateway/session/gw_backend.h"
#include "gateway/session/gw_err.h"
#include "gw_oracle/gw_handle.h"

namespace {

struct exact_ {
    int32_t ora;
    int32_t code;
};

struct range_ {
    int32_t first;
    int32_t last;
    int32_t code;
};

constexpr exact_ kExact[] = {
    {0, ERROR_GW_SUCESS},
    {1, ERROR_EXEC_CONSTRAINT_UNIQUE},
    {22, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION}, {251, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {1031, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION}, {1490, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {1491, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION}, {1492, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {1493, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {51, ERROR_PSM_TIMEOUT_ON_RESOURCE},
    {100, ERROR_PSM_NO_DATA_FOUND},
    {911, ERROR_GW_INVALID_ESCAPE_CHAR}, {1425, ERROR_GW_INVALID_ESCAPE_CHAR},
    {1001, ERROR_PSM_INVALID_CURSOR},
    {1002, ERROR_GW_INVAILD_CURSOR_STATE}, {1003, ERROR_GW_INVAILD_CURSOR_STATE},
    {8006, ERROR_GW_INVAILD_CURSOR_STATE},
    {1012, ERROR_PSM_NOT_LOGGED_ON},
    {1017, ERROR_PSM_LOGIN_DENIED},
    {1025, ERROR_GW_INVAILD_PARAM_VALUE}, {1488, ERROR_GW_INVAILD_PARAM_VALUE},
    {1095, ERROR_GW_NO_DATA}, {1403, ERROR_GW_NO_DATA},
    {1401, ERROR_GW_RIGHT_TRUNCATION}, {1406, ERROR_GW_RIGHT_TRUNCATION},
    {1402, ERROR_GW_CHECK_OPTION_VIOLATION},
    {1405, ERROR_GW_NO_INDICATOR},
    {1410, ERROR_PSM_SYS_INVALID_ROWID},
    {1411, ERROR_GW_INDICATOR_OVERFLOW},
    {1422, ERROR_PSM_TOO_MANY_ROWS},
    {1424, ERROR_GW_INVAILD_ESCAPE_SEQ},
    {1426, ERROR_GW_NUM_OUT_OF_RANGE}, {1438, ERROR_GW_NUM_OUT_OF_RANGE},
    {1455, ERROR_GW_NUM_OUT_OF_RANGE}, {1457, ERROR_GW_NUM_OUT_OF_RANGE},
    {1427, ERROR_GW_CARDINAL_VIOLATION},
    {1476, ERROR_ITV_DIVIDE_BY_ZERO},
    {1479, ERROR_GW_UNTERMINATED_C_STR}, {1480, ERROR_GW_UNTERMINATED_C_STR},
    {1722, ERROR_NUMBER_INVALID_NUMBER},
    {2091, ERROR_GW_TRANSACTION_ROLLBACK_ERROR}, {2092, ERROR_GW_TRANSACTION_ROLLBACK_ERROR},
    {6500, ERROR_PSM_STORAGE_ERROR},
    {6501, ERROR_PSM_PROGRAM_ERROR},
    {6502, ERROR_PSM_VALUE_ERROR},
    {6504, ERROR_PSM_ROWTYPE_MISMATCH},
    {6511, ERROR_PSM_CURSOR_ALREADY_OPEN},
    {6530, ERROR_PSM_ACCESS_INTO_NULL},
    {6531, ERROR_PSM_COLLECTION_IS_NULL},
    {6532, ERROR_PSM_SUBSCRIPT_OUTSIDE_LIMIT},
    {6533, ERROR_PSM_SUBSCRIPT_BEYOND_COUNT},
    {6592, ERROR_PSM_CASE_NOT_FOUND},
    {30625, ERROR_PSM_SELF_IS_NULL},
};

// The mapped code of ORA-00430..00439, which has no catalogue row.
constexpr int32_t kUnnamedOraCode = -130093;

constexpr range_ kRanges[] = {
    {18, 35, ERROR_GW_ORA_RESOURCE_ERROR},
    {50, 68, ERROR_GW_ORA_RESOURCE_ERROR},
    {100, 120, ERROR_GW_ORA_SERVER_AND_PROCESS_ERROR},
    {150, 159, ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR},
    {200, 369, ERROR_GW_ORA_DB_FILE_ERROR},
    {370, 429, ERROR_GW_ORA_SYSTEM_ERROR},
    {430, 439, kUnnamedOraCode},
    {440, 569, ERROR_GW_ORA_SERVER_AND_PROCESS_ERROR},
    {570, 599, ERROR_GW_ORA_SQL_CONNECT_ERROR},
    {600, 899, ERROR_GW_ORA_SYSTEM_ERROR},
    {900, 999, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {1000, 1099, ERROR_GW_ORA_EXECUTE_ERROR},
    {1100, 1250, ERROR_GW_ORA_DB_FILE_ERROR},
    {1400, 1489, ERROR_GW_ORA_EXECUTE_ERROR},
    {1495, 1699, ERROR_GW_ORA_EXECUTE_ERROR},
    {1700, 1799, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {1800, 1899, ERROR_GW_DATE_TIME_OVERFLOW},
    {1900, 2099, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {2140, 2289, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {2290, 2299, ERROR_GW_INTEGRITY_ERROR},
    {2376, 2399, ERROR_GW_ORA_RESOURCE_ERROR},
    {2400, 2419, ERROR_GW_ORA_EXECUTE_ERROR},
    {2420, 2424, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {2425, 2449, ERROR_GW_ORA_EXECUTE_ERROR},
    {2450, 2499, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {2700, 2899, ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR},
    {3000, 3099, ERROR_GW_NOT_SUPP_FEATURE},
    {3100, 3199, ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR},
    {3276, 3299, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {4000, 4019, ERROR_GW_INVAILD_PARAM_VALUE},
    {4020, 4039, ERROR_GW_ORA_RESOURCE_ERROR},
    {4040, 4059, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
    {4060, 4069, ERROR_GW_ORA_EXECUTE_ERROR},
    {6000, 6149, ERROR_GW_ORA_SQL_NET_ERROR},
    {6200, 6249, ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR},
    {6250, 6429, ERROR_GW_ORA_SQL_NET_ERROR},
    {6430, 6449, ERROR_GW_ORA_SYSTEM_ERROR},
    {6500, 6599, ERROR_GW_ORA_PL_SQL_ERROR},
    {6600, 6999, ERROR_GW_ORA_SQL_NET_ERROR},
    {7000, 7199, ERROR_GW_ORA_SQL_CONNECT_ERROR},
    {7200, 7999, ERROR_GW_ORA_SYSTEM_ERROR},
    {8000, 8190, ERROR_GW_ORA_EXECUTE_ERROR},
    {9700, 9999, ERROR_GW_ORA_SYSTEM_ERROR},
    {12000, 12019, ERROR_GW_ORA_EXECUTE_ERROR},
    {12100, 12299, ERROR_GW_ORA_SQL_NET_ERROR},
    {12300, 12499, ERROR_GW_ORA_EXECUTE_ERROR},
    {12500, 12599, ERROR_GW_ORA_SQL_NET_ERROR},
    {12700, 21999, ERROR_GW_ORA_EXECUTE_ERROR},
};

constexpr size_t kRecordSize = 512;

// Record reader over an OCI error handle.
int read_oci_record_(void* source, uint32_t recno, int32_t* ora_code, char* text, size_t size) {
    sb4 code = 0;
    const sword status = OCIErrorGet(source, recno, nullptr, &code, reinterpret_cast<OraText*>(text),
                                     static_cast<ub4>(size), OCI_HTYPE_ERROR);
    if (status != OCI_SUCCESS) return 0;
    *ora_code = code;
    return 1;
}

}  // namespace

extern "C" int32_t gw_ora_err_to_zr_err(int32_t ora_code) {
    for (const exact_& row : kExact)
        if (row.ora == ora_code) return row.code;
    for (const range_& row : kRanges)
        if (ora_code >= row.first && ora_code <= row.last) return row.code;
    return ERROR_GW_TARGET_DB_ERROR;
}

extern "C" int32_t gw_ora_err_text(gw_ora_err_reader_t read, void* source, char* msg) {
    int32_t code = ERROR_GW_SUCESS;
    size_t used = 0;
    msg[0] = '\0';
    char record[kRecordSize];
    for (uint32_t recno = 1;; ++recno) {
        record[0] = '(';
        int32_t ora_code = 0;
        std::memset(record + 1, 0, sizeof record - 1);
        if (!read(source, recno, &ora_code, record + 1, sizeof record - 1)) break;
        record[sizeof record - 1] = '\0';
        if (recno == 1) code = gw_ora_err_to_zr_err(ora_code);
        if (char* colon = std::strchr(record, ':')) *colon = ')';
        if (used < ZR_ERR_MSG_SIZE - 1) {
            const size_t take = std::min(std::strlen(record), ZR_ERR_MSG_SIZE - 1 - used);
            std::memcpy(msg + used, record, take);
            used += take;
            msg[used] = '\0';
        }
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "ORA-%05d: %s", ora_code, record);
    }
    return code;
}

extern "C" int32_t gw_ora_err_push(zr_err_stack_t* stack, int32_t code, const char* msg) {
    if (zr_err_info_lookup(code) != nullptr || zr_err_is_usr_code(code))
        return gw_err_push(stack, __FILE__, __LINE__, "gw_make_zr_err_stack", code, msg);
    zr_err_info_t borrowed = *zr_err_info_lookup(ERROR_GW_TARGET_DB_ERROR);
    borrowed.code = code;
    const zr_err_src_t src = {code, 0, 0, &zr_err_default_pos, __FILE__, __LINE__, "gw_make_zr_err_stack"};
    zr_err_stack_push(stack, zr_err_inst_new(stack->allocator, &src, &borrowed, msg));
    return code;
}

extern "C" int32_t gw_make_zr_err_stack(gw_handle* handle, zr_err_stack_t* stack) {
    client_log_print(CLIENT_LOG_INFO, __FILE__, __LINE__, "BUILD ERROR STACK");
    char msg[ZR_ERR_MSG_SIZE];
    msg[0] = '\0';
    int32_t code = ERROR_GW_SUCESS;
    if (handle != nullptr && handle->err != nullptr) code = gw_ora_err_text(read_oci_record_, handle->err, msg);
    // It is only built for a failure: one that left no record is still one.
    if (code == ERROR_GW_SUCESS) {
        client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "%s", "oracle call failed without an error record");
        return gw_ora_err_push(stack, ERROR_GW_TARGET_DB_ERROR, "the Oracle call failed without an error record");
    }
    return gw_ora_err_push(stack, code, msg);
}
