// What a session keeps from one request to the next: a query of TIMESTAMP,
// TIMESTAMP WITH TIME ZONE and both INTERVAL columns, fetched through
// descriptors, executed and closed thousands of times in one session, must
// leave the gateway's resident memory where the first executes left it.
#include <cstdio>
#include <string>

#include "oracle_statement.h"

namespace zr_test {
namespace {

constexpr long kMiB = 1024;  // in KiB

// Fewer under the address sanitizer, where memory is not measured and the
// executes check only the accesses of making and freeing the descriptors.
constexpr int kExecutes = kResidentMemoryMeasures ? 3000 : 300;
constexpr int kWarmExecutes = 100;

class OracleSteadyMemory : public OracleStatement {
protected:
    // PREPARE_EXECUTE, FETCH and CLOSE_CSR, as a server reads a query once:
    // the values of the rows the FETCH answered.
    size_t execute_fetch_close_(DblinkClient& client, const std::string& sql) {
        const int32_t id = open_query_(client, sql);
        const Reply fetched = fetch_(client, id);
        size_t values = 0;
        for (const Row& row : fetched.rows().rows) values += row.size();
        zrmsg_test::Record close;
        zrmsg_set_close_csr(close.get(), id);
        client.round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        return values;
    }
};

TEST_F(OracleSteadyMemory, DatetimeQueryExecutedThousandsOfTimesKeepsNoMemory) {
    PgCheck check(cluster_);
    const std::string table = table_("dt");
    check.exec("create table " + table +
               " (ts timestamp(6), tz timestamptz, ym interval year to month, ds interval day to second(6))");
    check.exec("insert into " + table +
               " values ('2024-02-29 13:14:15.123456', '2024-02-29 13:14:15+09', '5-11', '3 04:05:06.789')");
    const std::string sql = "select ts, tz, ym, ds from " + table;
    auto client = logged_on_();
    long warm = 0;
    for (int i = 0; i < kExecutes; ++i) {
        ASSERT_EQ(execute_fetch_close_(*client, sql), 4u) << "execute " << i;   // one row of four
        if (i + 1 == kWarmExecutes) warm = gateway_.resident_kib();
    }
    const long last = gateway_.resident_kib();
    std::printf("resident after %d executes %ld KiB, after %d %ld KiB\n", kWarmExecutes, warm, kExecutes, last);
    client.reset();
    check.exec("drop table " + table);
    if (!kResidentMemoryMeasures) GTEST_SKIP() << "resident memory is not measured under the address sanitizer";
    // Each execute kept about 64 KiB of descriptors until the session ended.
    EXPECT_LE(last - warm, 4 * kMiB) << "KiB after " << kWarmExecutes << " executes " << warm << ", after "
                                     << kExecutes << " " << last;
}

}  // namespace
}  // namespace zr_test
