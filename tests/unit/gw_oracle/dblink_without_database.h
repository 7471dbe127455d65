// A dblink record over an OCI environment (and its error handle) with no
// database behind it, and a PREPARE request of `sql` to make cursors from:
// enough for the cursor table and the result sets' bookkeeping.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/region/region_alloc.h"
#include "gw_oracle/gw_csr.h"
#include "zrmsg_test_util.h"

namespace zr_test {

class DblinkWithoutDatabase : public ::testing::Test {
protected:
    explicit DblinkWithoutDatabase(std::string sql) : sql_(std::move(sql)) {}

    void SetUp() override {
        session_ = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
        dblink_ = gw_dblink_new(session_);
        ASSERT_EQ(OCIEnvNlsCreate(&handle_.env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0),
                  OCI_SUCCESS);
        void* err = nullptr;
        ASSERT_EQ(OCIHandleAlloc(handle_.env, &err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
        handle_.err = static_cast<OCIError*>(err);
        dblink_->handle = &handle_;
        zrmsg_set_prepare(record_.get(), sql_.c_str());
        request_.record = record_.get();
    }
    void TearDown() override {
        dblink_->handle = nullptr;
        gw_oraconn_disconnect(dblink_);
        OCIHandleFree(handle_.env, OCI_HTYPE_ENV);
        gw_dblink_free(session_, dblink_);
        region_alloc_delete(session_);
    }
    // A new cursor of the request's statement.
    gw_csr_t* make_() { return gw_csr_new(&dblink_->cpool, &handle_, &request_); }

    std::string sql_;
    allocator_t* session_ = nullptr;
    gw_dblink_t* dblink_ = nullptr;
    gw_handle handle_{};
    zrmsg_test::Record record_;
    gw_msgbuf_t request_{};
};

}  // namespace zr_test
