// LONG columns through the gateway: one row per FETCH, the value read in
// LONG_READ pieces up to the empty one; a NULL LONG reads empty; a FETCH
// that follows without LONG_READ moves to the next row. A deferred LONG or
// LONG RAW value written from PUT_DATA pieces, also into an anonymous
// block; a failing insert answers once, after the value's last piece; a
// large value at the default settings takes a fraction of its size in
// memory, given back once its statement has run.
#include "common/sys/zr_err_codes.h"
#include "oracle_lob_requests.h"

namespace zr_test {
namespace {

using OracleLong = OracleLobRequests;

constexpr char kTwenty[] = "abcdefghijklmnopqrst";

TEST_F(OracleLong, ValueIsReadInPiecesUpToTheEmptyOne) {
    PgCheck check(cluster_);
    const std::string table = table_("long");
    check.exec("create table " + table + " (id int, l oracompat.long)");
    check.exec("insert into " + table + " values (1, '" + std::string(kTwenty) + "'), (2, null), (3, 'xyz')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select id, l from " + table + " order by id");

    EXPECT_EQ(fetch_(*client, cursor).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0, 1);
    EXPECT_EQ(error_code(long_read_(*client, cursor, 0)), ERROR_GW_INVALID_PROTOCOL);
    std::vector<std::string> pieces;
    for (int i = 0; i < 10; ++i) {
        pieces.push_back(piece_of_(long_read_(*client, cursor, 7)));
        if (pieces.back().empty()) break;
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcdefg", "hijklmn", "opqrst", ""}));

    const Reply null_row = fetch_(*client, cursor);
    ASSERT_EQ(null_row.rows().rows.size(), 1u);
    EXPECT_TRUE(null_row.rows().rows[0][1].is_null);
    EXPECT_EQ(piece_of_(long_read_(*client, cursor, 7)), "");

    fetch_(*client, cursor);
    // A piece size above the cap is cut to it: the whole value fits.
    EXPECT_EQ(piece_of_(long_read_(*client, cursor, 1 << 30)), "xyz");
    EXPECT_EQ(piece_of_(long_read_(*client, cursor, 1 << 30)), "");
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

TEST_F(OracleLong, FetchWithoutLongReadMovesOn) {
    PgCheck check(cluster_);
    const std::string table = table_("long");
    check.exec("create table " + table + " (id int, l oracompat.long)");
    check.exec("insert into " + table + " values (1, '" + std::string(kTwenty) + "'), (2, 'second')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select id, l from " + table + " order by id");
    fetch_(*client, cursor);
    EXPECT_EQ(piece_of_(long_read_(*client, cursor, 3)), "abc");
    const Reply second = fetch_(*client, cursor);
    ASSERT_EQ(second.rows().rows.size(), 1u);
    EXPECT_EQ(piece_of_(long_read_(*client, cursor, 100)), "second");
    const Reply end = fetch_(*client, cursor);
    EXPECT_TRUE(end.rows().rows.empty());
    client.reset();
    check.exec("drop table " + table);
}

// LONG text and LONG RAW bytes (zeros and 0xFF included) alike, small and
// large enough to go to the server ahead of the statement; no large object
// stays behind, whether the insert succeeds or fails.
TEST_F(OracleLong, DeferredValueIsWrittenFromItsPieces) {
    struct Case {
        const char* column;
        int32_t type;
        std::vector<Bytes> pieces;
        const char* read_back;
        const char* expected;
    };
    constexpr size_t kMiB = size_t{1} << 20;
    Bytes text_mib, bytes_mib;
    for (size_t i = 0; i < kMiB / 2; ++i) text_mib.insert(text_mib.end(), {'a', 'b'});
    for (size_t i = 0; i < kMiB / 2; ++i) bytes_mib.insert(bytes_mib.end(), {0x00, 0xFF});
    const Case cases[] = {
        {"oracompat.long", kLong, {text_bytes("abc"), text_bytes("defg"), text_bytes("hi")}, "l", "abcdefghi"},
        {"oracompat.long_raw", kLongRaw, {Bytes{0x00, 0xFF}, Bytes{0x01}, Bytes{0x00, 0x00, 0x7F}},
         "encode(l, 'hex')", "00ff0100007f"},
        {"oracompat.long", kLong, std::vector<Bytes>(5, text_mib), "(l = repeat('ab', 5 * 524288))::text", "true"},
        {"oracompat.long_raw", kLongRaw, std::vector<Bytes>(5, bytes_mib),
         "(l = decode(repeat('00ff', 5 * 524288), 'hex'))::text", "true"},
    };
    PgCheck check(cluster_);
    for (const Case& c : cases) {
        size_t size = 0;
        for (const Bytes& piece : c.pieces) size += piece.size();
        SCOPED_TRACE(std::string(c.column) + ", " + std::to_string(size) + " bytes");
        const std::string table = table_("long");
        check.exec("create table " + table + " (id int primary key, l " + c.column + ")");
        auto client = logged_on_();
        // An insert of `id` whose value goes in its pieces.
        const auto insert = [&](const char* id) {
            BindValues values;
            values.in(kNumber, number_bytes(id)).add(bind_word(c.type, kDeferred), {});
            return execute_deferred_(*client, "insert into " + table + " (id, l) values (:1, :2)", values, 1,
                                     c.pieces);
        };
        EXPECT_EQ(count_of_(insert("1")), 1);
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        // The key is taken: the one answer, an ERROR reply, follows the value.
        EXPECT_TRUE(insert("1").is_error());
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value(std::string("select string_agg(") + c.read_back + ", ',') from " + table), c.expected);
        EXPECT_EQ(check.value("select count(*) from pg_largeobject_metadata"), "0");
        ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        client.reset();
        check.exec("drop table " + table);
    }
}

// A block that inserts its parameter takes a deferred LONG the same way.
TEST_F(OracleLong, DeferredValueReachesABlock) {
    PgCheck check(cluster_);
    const std::string table = table_("long");
    check.exec("create table " + table + " (id int, l oracompat.long)");
    auto client = logged_on_();
    BindValues values;
    values.in(kNumber, number_bytes("7")).add(bind_word(kLong, kDeferred), {});
    const Reply reply = execute_deferred_(*client, "begin insert into " + table + " (id, l) values (:1, :2); end;",
                                          values, 1, {text_bytes("abc"), text_bytes("def")});
    EXPECT_FALSE(reply.is_error()) << error_code(reply);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select id || ':' || l from " + table), "7:abcdef");
    client.reset();
    check.exec("drop table " + table);
}

// A deferred LONG of 256 MiB (16 MiB under the address sanitizer, where
// memory is not measured) in 1 MiB pieces, at the default settings: its
// pieces go on as they come, so the gateway's resident memory peaks well
// below the value and is back where it was once the INSERT is answered,
// though its cursor stays open in the pool.
using OracleLongLarge = OracleLobRequests;

TEST_F(OracleLongLarge, LargeDeferredValueIsGivenBackOnceItsStatementRan) {
    constexpr char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+";
    constexpr size_t kPiece = size_t{1} << 20;
    const size_t pieces = kResidentMemoryMeasures ? 256 : 16;
    PgCheck check(cluster_);
    const std::string table = table_("long");
    // lz4 keeps the server's share of the test's time small.
    check.exec("create table " + table + " (id int, l oracompat.long compression lz4)");
    // Room for the value's round trip on a busy machine.
    auto client = gateway_.connect(90);
    logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    const std::string insert = "insert into " + table + " (id, l) values (:1, :2)";
    Bytes piece;
    while (piece.size() < kPiece) piece.insert(piece.end(), kPattern, kPattern + sizeof kPattern - 1);
    // The same statement once with a small value, so what stays for it is there before.
    BindValues warm;
    warm.in(kNumber, number_bytes("1")).add(bind_word(kLong, kDeferred), {});
    ASSERT_EQ(count_of_(execute_deferred_(*client, insert, warm, 1, {piece})), 1);

    const long before = gateway_.resident_kib();
    ASSERT_TRUE(gateway_.reset_peak_resident());
    BindValues values;
    values.in(kNumber, number_bytes("2")).add(bind_word(kLong, kDeferred), {});
    send_prepare_execute_(*client, insert, values);
    const uint32_t cursor = need_data_(*client, 1);
    for (size_t i = 0; i < pieces; ++i) put_data_(*client, 1, cursor, piece);
    put_data_(*client, 1, cursor, {});
    ASSERT_EQ(count_of_(client->receive()), 1);
    const long after = gateway_.resident_kib(), peak = gateway_.peak_resident_kib();
    if (kResidentMemoryMeasures) {
        const long value_kib = static_cast<long>(pieces * kPiece / 1024);
        EXPECT_LE(after, before + 32 * 1024) << "KiB before " << before << ", after " << after;
        EXPECT_LE(peak, before + 64 * 1024) << "KiB before " << before << ", at the peak " << peak << ", value "
                                            << value_kib;
    }
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select count(*) from " + table + " where id = 2 and l = repeat('" + kPattern + "', " +
                          std::to_string(pieces * kPiece / (sizeof kPattern - 1)) + ")"),
              "1");
    client.reset();
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
