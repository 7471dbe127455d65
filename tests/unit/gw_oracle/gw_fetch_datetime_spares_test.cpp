// The datetime descriptors a session keeps between its result sets, over an
// OCI environment without a database: a result set's descriptors go to the
// session when it is freed and the next result set of the kind takes them
// before it makes any; no more than GW_DATETIME_SPARES_MAX of a kind stay;
// what stays is counted in the gateway's budget and the session's, and is
// given back when the session frees them.
#include <gtest/gtest.h>

#include <set>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "dblink_without_database.h"
#include "gateway/config/gw_option.h"
#include "gateway/oracle/gw_fetch_datetime.h"
#include "gateway/oracle/gw_gateway_budget.h"
#include "gw_oracle/gw_csr.h"
#include "session_stack.h"

namespace {

using Descriptors = std::set<void*>;

class DatetimeSpares : public zr_test::DblinkWithoutDatabase {
protected:
    DatetimeSpares() : DblinkWithoutDatabase("select ts, ds from t") {
        gw_option.max_gateway_memory = int64_t{1} << 30;
        gw_option.max_session_memory = int64_t{1} << 30;
    }
    ~DatetimeSpares() override { gw_option = saved_; }

    // A cursor whose result set of `types` columns, `rows` slots each, is
    // defined on descriptors.
    gw_csr_t* defined_(std::initializer_list<uint16_t> types, uint32_t rows) {
        gw_csr_t* csr = make_();
        gw_rset_t* rset = gw_rset_create(csr->allocator, static_cast<int32_t>(types.size()));
        int32_t c = 0;
        for (uint16_t type : types) {
            rset->define_types[c] = type;
            rset->tab->colwid[c++] = 16;
        }
        gw_rset_set_rows(rset, rows);
        gw_rset_alloc_data(rset);
        csr->rset = rset;
        for (c = 0; c < rset->ncols; ++c) {
            OCIDefine* define = nullptr;
            EXPECT_EQ(gw_fetch_datetime_define(csr->stmt, rset, c, &handle_, &define), OCI_SUCCESS);
        }
        return csr;
    }
    static Descriptors column_(const gw_csr_t* csr, int32_t col) {
        const gw_datetime_col_t& column = csr->rset->datetimes[col];
        return Descriptors(column.descriptors, column.descriptors + column.count);
    }
    void destroy_(gw_csr_t* csr) { gw_csr_destroy(csr, &dblink_->cpool); }
    uint32_t spares_(uint32_t kind) const { return handle_.datetime_spares.count[kind]; }

    const gw_option_t saved_ = gw_option;
};

// Each kind's spares go to a column of that kind only, in whichever order
// the columns come, and a table of more slots makes the rest.
TEST_F(DatetimeSpares, NextResultSetTakesTheDescriptorsOfItsKind) {
    const uint64_t held = gw_gateway_budget_held();
    gw_csr_t* first = defined_({SQLT_INTERVAL_YM, SQLT_INTERVAL_DS}, 4);
    const Descriptors year_months = column_(first, 0), day_seconds = column_(first, 1);
    ASSERT_EQ(year_months.size(), 4u);
    destroy_(first);
    EXPECT_EQ(spares_(0), 4u);
    EXPECT_EQ(spares_(1), 4u);
    EXPECT_EQ(gw_gateway_budget_held(), held + gw_fetch_datetime_spare_bytes(&handle_.datetime_spares));

    // The first column of a kind takes its spares; the second gets none left.
    gw_csr_t* second = defined_({SQLT_INTERVAL_DS, SQLT_INTERVAL_YM, SQLT_INTERVAL_YM}, 6);
    const Descriptors ds = column_(second, 0), ym = column_(second, 1), more_ym = column_(second, 2);
    ASSERT_EQ(ds.size(), 6u) << "a descriptor is in two slots";
    ASSERT_EQ(ym.size(), 6u) << "a descriptor is in two slots";
    for (void* d : day_seconds) EXPECT_EQ(ds.count(d), 1u);
    for (void* d : year_months) EXPECT_EQ(ym.count(d), 1u);
    for (void* d : more_ym) EXPECT_EQ(year_months.count(d) + day_seconds.count(d), 0u);
    EXPECT_EQ(spares_(0) + spares_(1), 0u);
    // The table's own budget counts them now.
    EXPECT_EQ(gw_gateway_budget_held(), held);
    destroy_(second);

    gw_fetch_datetime_spares_free(&handle_.datetime_spares);
    EXPECT_EQ(spares_(0) + spares_(1), 0u);
    EXPECT_EQ(gw_gateway_budget_held(), held);
}

// A table of more slots than the session keeps leaves the most it keeps.
TEST_F(DatetimeSpares, SessionKeepsAtMostItsBoundOfAKind) {
    destroy_(defined_({SQLT_INTERVAL_YM, SQLT_INTERVAL_YM}, GW_DATETIME_SPARES_MAX - 10));
    EXPECT_EQ(spares_(0), static_cast<uint32_t>(GW_DATETIME_SPARES_MAX));
    gw_csr_t* csr = defined_({SQLT_INTERVAL_YM}, GW_DATETIME_SPARES_MAX + 3);
    EXPECT_EQ(spares_(0), 0u);
    EXPECT_EQ(column_(csr, 0).size(), GW_DATETIME_SPARES_MAX + 3u);
    destroy_(csr);
    EXPECT_EQ(spares_(0), static_cast<uint32_t>(GW_DATETIME_SPARES_MAX));
    gw_fetch_datetime_spares_free(&handle_.datetime_spares);
}

// The session's budget holds its spares: a table that fits beside nothing
// else no longer fits beside them.
TEST_F(DatetimeSpares, SparesCountInTheSessionsBudget) {
    destroy_(defined_({SQLT_INTERVAL_YM}, 100));
    const uint64_t spares = gw_fetch_datetime_spare_bytes(&handle_.datetime_spares);
    ASSERT_GT(spares, 0u);
    constexpr uint64_t kTable = 1000;
    gw_option.max_session_memory = static_cast<int64_t>(kTable + spares);
    const gw_csr_t* csr = make_();
    // The code a budget check of `bytes` raised, or 0.
    const auto refused = [&](uint64_t bytes) {
        zr_test::ScopedSessionStack stack;
        int32_t code = 0;
        uint64_t taken = 0;
        client_try([&] { gw_csr_budget_table(csr, bytes, "fetch table", &taken); }, [&](int32_t c) { code = c; });
        gw_gateway_budget_give(&taken);
        return code;
    };
    EXPECT_EQ(refused(kTable), 0);
    EXPECT_EQ(refused(kTable + 1), ERROR_OUT_OF_PHYSICAL_MEM);
    gw_fetch_datetime_spares_free(&handle_.datetime_spares);
    EXPECT_EQ(refused(kTable + spares), 0);
}

}  // namespace
