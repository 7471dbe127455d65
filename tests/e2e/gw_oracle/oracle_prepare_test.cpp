// PREPARE and CLOSE_CSR through the gateway: column descriptions of every
// mapped type, statements without a select list, cursor ids the session
// does not hold, hostile SQL text, requests still to come, and the server
// sessions left after many sessions.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/sys/zr_err_codes.h"
#include "oracle_gateway.h"

namespace zr_test {
namespace {

using OraclePrepare = OracleGateway;

struct Column {
    const char* name;
    int32_t type, precision, scale, nullable, byte_size;
};

void expect_columns_(const Reply& reply, const std::vector<Column>& expected) {
    const auto& prepared = reply.as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY);
    ASSERT_EQ(prepared.f6.count, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const zrmsg_struct1_t& got = prepared.f6.elems[i];
        const Column& want = expected[i];
        EXPECT_EQ(std::string(got.f0.ptr, got.f0.len), want.name);
        EXPECT_EQ(got.f1, want.type) << want.name;
        EXPECT_EQ(got.f2, want.precision) << want.name;
        EXPECT_EQ(got.f3, want.scale) << want.name;
        EXPECT_EQ(got.f4, want.nullable) << want.name;
        EXPECT_EQ(got.f5, want.byte_size) << want.name;
    }
}

// The database set is UTF-8 (4 bytes a character), the session's MSWIN949
// (2): VARCHAR2 sizes are resized to the client's width, CHAR sizes are not.
// The row id names its table and row: ROWID text of 18 bytes, never null.
TEST_F(OraclePrepare, DescribesEveryMappedType) {
    PgCheck check(cluster_);
    check.exec("drop table if exists prep_types");
    check.exec("create table prep_types (n numeric(10,2) not null, nn numeric, i int4, v varchar(7), c char(3), "
               "f4 float4, f8 float8, ts timestamp(3), tz timestamptz, ym interval year to month, "
               "ds interval day to second(3), r bytea, cl oracompat.clob, bl oracompat.blob, lo oracompat.long, "
               "lr oracompat.long_raw, d oracompat.date, nv oracompat.nvarchar2, nc oracompat.ncharacter)");
    auto client = logged_on_();
    const Reply reply = prepare_(*client, "select rowid, t.* from prep_types t");
    expect_columns_(reply, {
                               {"ROWID", 2, 0, 0, 0, 18},
                               {"N", 1, 10, 2, 0, 22},
                               {"NN", 1, 38, -128, 1, 22},
                               {"I", 1, 10, 0, 1, 22},
                               {"V", 3, 0, 0, 1, 14},
                               {"C", 2, 0, 0, 1, 12},
                               {"F4", 23, 0, 0, 1, 4},
                               {"F8", 24, 0, 0, 1, 8},
                               {"TS", 7, 0, 3, 1, 11},
                               {"TZ", 7, 0, 6, 1, 13},
                               {"YM", 8, 9, 0, 1, 5},
                               {"DS", 9, 9, 3, 1, 11},
                               {"R", 4, 0, 0, 1, 2000},
                               {"CL", 13, 0, 0, 1, 4000},
                               {"BL", 12, 0, 0, 1, 4000},
                               {"LO", 10, 0, 0, 1, 0},
                               {"LR", 11, 0, 0, 1, 0},
                               {"D", 5, 0, 0, 1, 7},
                               {"NV", 19, 0, 0, 1, 8000},
                               {"NC", 18, 0, 0, 1, 16000},
                           });
    check.exec("drop table prep_types");
}

TEST_F(OraclePrepare, StatementWithoutSelectListHasNoColumns) {
    PgCheck check(cluster_);
    check.exec("drop table if exists prep_dml");
    check.exec("create table prep_dml (a int)");
    auto client = logged_on_();
    expect_columns_(prepare_(*client, "insert into prep_dml values (1)"), {});
    EXPECT_EQ(check.value("select count(*) from prep_dml"), "0");
    check.exec("drop table prep_dml");
}

// A PREPARE cursor is gone after its reply: closing any id is answered, a
// FETCH of one is a protocol error.
TEST_F(OraclePrepare, CloseOfAnyIdIsAnsweredAndFetchOfAPreparedIdIsRefused) {
    auto client = logged_on_();
    const Reply reply = prepare_(*client, "select 1 from dual");
    int32_t id = -1;
    std::memcpy(&id, reply.as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY).ppid, sizeof id);
    EXPECT_EQ(id, 0);
    for (int32_t close_id : {id, 63, 1000}) {
        zrmsg_test::Record close;
        zrmsg_set_close_csr(close.get(), close_id);
        client->round_trip(*close.get()).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
    zrmsg_test::Record fetch;
    zrmsg_set_fetch(fetch.get(), id, 10);
    EXPECT_EQ(error_code(client->round_trip(*fetch.get())), ERROR_GW_INVALID_PROTOCOL);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

// A NUL inside the SQL text would hide the rest from the database.
TEST_F(OraclePrepare, NulInsideSqlTextIsRefused) {
    auto client = logged_on_();
    static const char kText[] = "select 1 from dual\0; drop table x";
    zrmsg_test::Record request;
    zrmsg_set_prepare(request.get(), "x");
    reinterpret_cast<zrmsg_prepare_t*>(request.get())->f0 = {static_cast<int32_t>(sizeof kText - 1), kText};
    EXPECT_EQ(error_code(client->round_trip(*request.get())), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(prepare_(*client, "select 1 from dual").type(), uint32_t{ZRMSG_PREPARE_REPLY});
}

// A LOB reference no FETCH gave names nothing; PREPARE_BATCHUPDATE2 makes no
// cursor.
TEST_F(OraclePrepare, ForgedLobReferenceAndBatchUpdate2AreRefused) {
    auto client = logged_on_();
    zrmsg_test::Record lob_length;
    zrmsg_set_lob_length(lob_length.get(), 8, "locator!");
    EXPECT_EQ(error_code(client->round_trip(*lob_length.get())), ERROR_GW_INVALID_PROTOCOL);
    zrmsg_test::Record batch2;
    zrmsg_set_prepare_batchupdate2(batch2.get(), "select 1 from dual", 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(error_code(client->round_trip(*batch2.get())), ERROR_GW_CURSOR_OPEN_FAILED);
    EXPECT_EQ(prepare_(*client, "select 1 from dual").type(), uint32_t{ZRMSG_PREPARE_REPLY});
}

TEST_F(OraclePrepare, NoServerSessionOutlivesItsSession) {
    PgCheck check(cluster_);
    for (int i = 0; i < 100; ++i) {
        auto client = logged_on_();
        prepare_(*client, "select 1 from dual").as<zrmsg_prepare_reply_t>(ZRMSG_PREPARE_REPLY);
        client->close();
    }
    EXPECT_TRUE(wait_for_sessions_(check, 0));
}

}  // namespace
}  // namespace zr_test
