// Oracle error mapping: the exact numbers win over the ranges, range bounds
// are inclusive, gaps fall to ERROR_GW_TARGET_DB_ERROR; the record text joins
// every record in "(ORA-nnnnn) text" form within 711 characters.
#include "gw_oracle/gw_oraerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "gateway/session/gw_backend.h"
#include "gw_oracle/gw_handle.h"

namespace {

struct MapCase {
    int32_t ora;
    int32_t code;
};

TEST(OraErrorMap, ExactNumbersThenRangesThenTargetDbError) {
    const MapCase cases[] = {
        {0, ERROR_GW_SUCESS},
        {1, ERROR_EXEC_CONSTRAINT_UNIQUE},
        {1403, ERROR_GW_NO_DATA},
        {942, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
        {3113, ERROR_GW_ORA_XA_AND_TWO_TASK_INTERFACE_ERROR},
        {600, ERROR_GW_ORA_SYSTEM_ERROR},
        {3001, ERROR_GW_NOT_SUPP_FEATURE},
        {12154, ERROR_GW_ORA_SQL_NET_ERROR},
        {20001, ERROR_GW_ORA_EXECUTE_ERROR},
        {22275, ERROR_GW_TARGET_DB_ERROR},
        {1017, ERROR_PSM_LOGIN_DENIED},
        // Exact numbers inside a range take their own code.
        {51, ERROR_PSM_TIMEOUT_ON_RESOURCE},
        {100, ERROR_PSM_NO_DATA_FOUND},
        {251, ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION},
        {1001, ERROR_PSM_INVALID_CURSOR},
        // Bounds and gaps.
        {17, ERROR_GW_TARGET_DB_ERROR},
        {18, ERROR_GW_ORA_RESOURCE_ERROR},
        {35, ERROR_GW_ORA_RESOURCE_ERROR},
        {36, ERROR_GW_TARGET_DB_ERROR},
        {430, -130093},
        {439, -130093},
        {1494, ERROR_GW_TARGET_DB_ERROR},
        {1495, ERROR_GW_ORA_EXECUTE_ERROR},
        {21999, ERROR_GW_ORA_EXECUTE_ERROR},
        {22000, ERROR_GW_TARGET_DB_ERROR},
        {-1, ERROR_GW_TARGET_DB_ERROR},
    };
    for (const MapCase& c : cases) EXPECT_EQ(gw_ora_err_to_zr_err(c.ora), c.code) << "ORA-" << c.ora;
}

struct FakeRecords {
    std::vector<std::pair<int32_t, std::string>> records;
};

int read_fake_(void* source, uint32_t recno, int32_t* code, char* text, size_t size) {
    const auto& records = static_cast<FakeRecords*>(source)->records;
    if (recno == 0 || recno > records.size()) return 0;
    *code = records[recno - 1].first;
    snprintf(text, size, "%s", records[recno - 1].second.c_str());
    return 1;
}

TEST(OraErrorText, FirstRecordDecidesTheCodeAndEveryRecordIsKept) {
    FakeRecords fake{{{1403, "ORA-01403: no data found\n"}, {6512, "ORA-06512: at line 1\n"}}};
    char msg[ZR_ERR_MSG_SIZE];
    EXPECT_EQ(gw_ora_err_text(read_fake_, &fake, msg), ERROR_GW_NO_DATA);
    EXPECT_STREQ(msg, "(ORA-01403) no data found\n(ORA-06512) at line 1\n");
}

TEST(OraErrorText, LongRecordsAreCutTo711Characters) {
    FakeRecords fake;
    for (int i = 0; i < 4; ++i) fake.records.push_back({942, "ORA-00942:" + std::string(490, 'a' + i)});
    char msg[ZR_ERR_MSG_SIZE];
    EXPECT_EQ(gw_ora_err_text(read_fake_, &fake, msg), ERROR_GW_SYNTAX_OR_ACCESS_VIOLATION);
    ASSERT_EQ(std::string(msg).size(), 711u);
    EXPECT_EQ(std::string(msg).substr(0, 11), "(ORA-00942)");
    EXPECT_EQ(std::string(msg).substr(501, 11), "(ORA-00942)");
}

TEST(OraErrorText, NoRecordsGiveSuccessCodeAndEmptyText) {
    FakeRecords fake;
    char msg[ZR_ERR_MSG_SIZE] = "garbage";
    EXPECT_EQ(gw_ora_err_text(read_fake_, &fake, msg), ERROR_GW_SUCESS);
    EXPECT_STREQ(msg, "");
}

// A mapped code the catalogue has no row for keeps its number.
TEST(OraErrorPush, CodeWithoutRowKeepsItsNumberWithTargetDbErrorsRow) {
    ASSERT_EQ(zr_err_info_lookup(-130093), nullptr);
    zr_err_stack_t stack;
    zr_err_stack_init(&stack, &_system_allocator);
    EXPECT_EQ(gw_ora_err_push(&stack, -130093, "(ORA-00430) text"), -130093);
    ASSERT_EQ(zr_err_stack_count(&stack), 1u);
    const zr_err_inst_t* top = zr_err_stack_top(&stack);
    EXPECT_EQ(top->code, -130093);
    EXPECT_STREQ(top->sqlstate, zr_err_info_lookup(ERROR_GW_TARGET_DB_ERROR)->sqlstate);
    EXPECT_STREQ(top->msg, "(ORA-00430) text");
    zr_err_stack_destroy(&stack);
}

// An error handle without records (OCI environment, no database): the
// failure is still reported as one, never with the success code.
TEST(OraErrorStack, EmptyErrorHandleGivesAFailureCode) {
    gw_handle handle{};
    ASSERT_EQ(OCIEnvNlsCreate(&handle.env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0),
              OCI_SUCCESS);
    void* err = nullptr;
    ASSERT_EQ(OCIHandleAlloc(handle.env, &err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
    handle.err = static_cast<OCIError*>(err);
    zr_err_stack_t stack;
    zr_err_stack_init(&stack, &_system_allocator);
    EXPECT_EQ(gw_make_zr_err_stack(&handle, &stack), ERROR_GW_TARGET_DB_ERROR);
    ASSERT_EQ(zr_err_stack_count(&stack), 1u);
    EXPECT_EQ(zr_err_stack_top(&stack)->code, ERROR_GW_TARGET_DB_ERROR);
    EXPECT_STRNE(zr_err_stack_top(&stack)->msg, "");
    zr_err_stack_destroy(&stack);
    OCIHandleFree(handle.env, OCI_HTYPE_ENV);
}

}  // namespace
