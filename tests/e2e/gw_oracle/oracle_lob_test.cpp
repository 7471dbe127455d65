// LOB columns through the gateway: one row per FETCH, each value an 8-byte
// reference that LOB_LENGTH and LOB_READ hand back; character LOBs as
// UTF-16BE (lengths in bytes) unless SKIP_CHAR_CONV is on; NULL and empty
// LOBs; references refused once stale, forged or not 8 bytes long. Deferred
// LONG and LOB values of one INSERT, each to its placeholder's column; an
// INSERT whose LOB placeholders name no column refused unexecuted; a value
// the database refuses answers its cause and undoes the whole INSERT; a
// client gone or out of step in the middle of a value leaves no row.
#include <chrono>

#include "common/sys/zr_err_codes.h"
#include "oracle_lob_requests.h"

namespace zr_test {
namespace {

using OracleLob = OracleLobRequests;

// 10 characters, two of them outside ASCII, and the same with a character
// beyond U+FFFF first (11 UTF-16 code units).
const char kTenChars[] = "a\xC3\xA9\xED\x95\x9C" "bcdefgh";
const std::u16string kTenUnits = u"a\u00E9\uD55Cbcdefgh";
const char kWithEmoji[] = "\xF0\x9F\x98\x80" "bcdefghij";
const std::u16string kEmojiUnits = u"\U0001F600bcdefghij";

TEST_F(OracleLob, ClobIsCountedAndReadAsUtf16BigEndian) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, c oracompat.clob)");
    check.exec("insert into " + table + " values (1, '" + kTenChars + "'), (2, '" + kWithEmoji + "')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select id, c from " + table + " order by id");

    const Reply first = fetch_(*client, cursor);
    EXPECT_EQ(first.as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f0, 1);
    const Bytes ref = value_of_(first, 1);
    ASSERT_EQ(ref.size(), 8u);
    EXPECT_EQ(length_of_(lob_length_(*client, ref)), 20u);
    EXPECT_EQ(bytes_of_(lob_read_(*client, ref, 0, 20)), utf16be(kTenUnits));
    EXPECT_EQ(bytes_of_(lob_read_(*client, ref, 2, 4)), utf16be(kTenUnits.substr(1, 2)));
    EXPECT_EQ(bytes_of_(lob_read_(*client, ref, 18, 100)), utf16be(u"h"));
    // Odd offsets and counts answer exactly the bytes asked for, across units.
    const Bytes all = utf16be(kTenUnits);
    for (const auto& [offset, count] : {std::pair{0u, 1}, {3u, 4}, {3u, 1}, {5u, 2}, {19u, 5}}) {
        const Bytes expected(all.begin() + offset, all.begin() + std::min<size_t>(offset + count, all.size()));
        EXPECT_EQ(bytes_of_(lob_read_(*client, ref, offset, count)), expected) << offset << "+" << count;
    }

    const Bytes emoji = value_of_(fetch_(*client, cursor), 1);
    EXPECT_EQ(length_of_(lob_length_(*client, emoji)), 22u);
    EXPECT_EQ(bytes_of_(lob_read_(*client, emoji, 0, 22)), utf16be(kEmojiUnits));
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

class OracleLobSkipCharConv : public OracleLobRequests {
protected:
    OracleLobSkipCharConv() : OracleLobRequests("SKIP_CHAR_CONV=Y\n") {}
};

TEST_F(OracleLobSkipCharConv, ClobLengthCountsCharacters) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (c oracompat.clob)");
    check.exec("insert into " + table + " values ('" + std::string(kTenChars) + "')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select c from " + table);
    const Bytes ref = value_of_(fetch_(*client, cursor), 0);
    EXPECT_EQ(length_of_(lob_length_(*client, ref)), 10u);
    EXPECT_EQ(bytes_of_(lob_read_(*client, ref, 3, 4)), text_bytes("bcde"));
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

// Byte i of the BLOB is i % 251.
Bytes blob_range_(uint64_t from, uint64_t count) {
    Bytes out;
    for (uint64_t i = from; i < from + count; ++i) out.push_back(static_cast<uint8_t>(i % 251));
    return out;
}

TEST_F(OracleLob, MegabyteBlobIsReadAtOffsetsAndCutAtItsEnd) {
    constexpr uint64_t kSize = 1 << 20;
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (b oracompat.blob)");
    check.exec("insert into " + table + " select decode(string_agg(lpad(to_hex(i % 251), 2, '0'), '' order by i), "
               "'hex') from generate_series(0, " + std::to_string(kSize - 1) + ") i");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select b from " + table);
    const Bytes ref = value_of_(fetch_(*client, cursor), 0);
    EXPECT_EQ(length_of_(lob_length_(*client, ref)), kSize);
    struct Case {
        uint64_t offset;
        int32_t count;
        uint64_t expected;
    };
    for (const Case& c : {Case{0, 1000, 1000}, Case{65536 * 3 + 7, 65536, 65536}, Case{kSize - 6, 100, 6},
                          Case{0, 64 << 20, kSize}, Case{kSize, 10, 0}, Case{uint64_t{1} << 40, 10, 0},
                          Case{UINT64_MAX, 10, 0}}) {
        SCOPED_TRACE(c.offset);
        const Bytes read = bytes_of_(lob_read_(*client, ref, c.offset, c.count));
        ASSERT_EQ(read.size(), c.expected);
        EXPECT_EQ(read, blob_range_(c.offset, c.expected));
    }
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

TEST_F(OracleLob, NullLobHasNoReferenceAndEmptyLobIsEmpty) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, c oracompat.clob, b oracompat.blob)");
    check.exec("insert into " + table + " values (1, null, null), (2, '', '')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select c, b from " + table + " order by id");
    const Reply nulls = fetch_(*client, cursor);
    ASSERT_EQ(nulls.rows().rows.size(), 1u);
    EXPECT_TRUE(nulls.rows().rows[0][0].is_null);
    EXPECT_TRUE(nulls.rows().rows[0][1].is_null);
    const Reply empties = fetch_(*client, cursor);
    for (size_t col : {0u, 1u}) {
        const Bytes ref = value_of_(empties, col);
        ASSERT_EQ(ref.size(), 8u);
        EXPECT_EQ(length_of_(lob_length_(*client, ref)), 0u);
        EXPECT_TRUE(bytes_of_(lob_read_(*client, ref, 0, 10)).empty());
    }
    const Reply end = fetch_(*client, cursor);
    EXPECT_TRUE(end.rows().rows.empty());
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

TEST_F(OracleLob, StaleForgedAndShortReferencesAreRefused) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, b oracompat.blob)");
    check.exec("insert into " + table + " values (1, '\\x01'), (2, '\\x0202')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select b from " + table + " order by id");
    const Bytes first = value_of_(fetch_(*client, cursor), 0);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(bytes_of_(lob_read_(*client, first, 0, 10)), Bytes{0x01});
    EXPECT_EQ(error_code(lob_read_(*client, first, 0, 0)), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(error_code(lob_read_(*client, first, 0, -5)), ERROR_GW_INVALID_PROTOCOL);

    const Bytes second = value_of_(fetch_(*client, cursor), 0);
    EXPECT_EQ(bytes_of_(lob_read_(*client, second, 0, 10)), (Bytes{0x02, 0x02}));
    std::vector<Bytes> refused = {first, Bytes(second.begin(), second.end() - 1), Bytes(8, 0)};
    for (size_t byte = 0; byte < 8; ++byte) {
        Bytes forged = second;
        forged[byte] ^= 0x01;
        refused.push_back(forged);
    }
    for (const Bytes& ref : refused) {
        EXPECT_EQ(error_code(lob_length_(*client, ref)), ERROR_GW_INVALID_PROTOCOL);
        EXPECT_EQ(error_code(lob_read_(*client, ref, 0, 10)), ERROR_GW_INVALID_PROTOCOL);
    }
    // The cursor's end retires its last reference with it.
    for (int i = 0; i < 3 && fetch_(*client, cursor).as<zrmsg_fetch_reply_t>(ZRMSG_FETCH_REPLY).f1 == 0; ++i) {
    }
    EXPECT_EQ(error_code(lob_length_(*client, second)), ERROR_GW_INVALID_PROTOCOL);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

struct DeferredInsert {
    const char* sql;  // over the table's id, l, b, c and note
    std::vector<int32_t> types;
    std::vector<int32_t> asked;  // the parameters asked for, in order
};

// The row stops at its LONG (OCI_NEED_DATA): its LOB still travels as a
// reference, not as the locator's address.
TEST_F(OracleLob, LobBesideALongIsReadableByItsReference) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (b oracompat.blob, l oracompat.long)");
    check.exec("insert into " + table + " values ('\\x00ff10', 'abc')");
    auto client = logged_on_();
    const int32_t cursor = open_query_(*client, "select b, l from " + table);
    const Bytes ref = value_of_(fetch_(*client, cursor), 0);
    ASSERT_EQ(ref.size(), 8u);
    EXPECT_EQ(length_of_(lob_length_(*client, ref)), 3u);
    EXPECT_EQ(bytes_of_(lob_read_(*client, ref, 0, 10)), (Bytes{0x00, 0xFF, 0x10}));
    EXPECT_EQ(piece_of_(long_read_(*client, cursor, 100)), "abc");
    client.reset();  // its open cursor holds the table
    check.exec("drop table " + table);
}

TEST_F(OracleLob, LongAndTwoLobsOfOneInsertGoToTheirColumns) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table +
               " (id int, l oracompat.long, b oracompat.blob, c oracompat.clob, note text)");
    auto client = logged_on_();
    const DeferredInsert cases[] = {
        {"insert into %t (id, l, b, c) values (:1, :2, :3, :4)", {kNumber, kLong, kBlob, kClob}, {1, 2, 3}},
        {"insert into %t (c, note, b, id, l) values (:1, 'x', :2, :3, :4)", {kClob, kBlob, kNumber, kLong},
         {3, 0, 1}},
    };
    int id = 0;
    for (const DeferredInsert& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string sql = c.sql;
        sql.replace(sql.find("%t"), 2, table);
        BindValues values;
        for (int32_t type : c.types) {
            if (type == kNumber) values.in(kNumber, number_bytes(std::to_string(++id)));
            else values.add(bind_word(type, kDeferred), {});
        }
        send_prepare_execute_(*client, sql, values);
        for (int32_t param : c.asked) {
            const int32_t type = c.types[static_cast<size_t>(param)];
            const Bytes first = type == kBlob ? Bytes{0x00, 0xFF} : text_bytes(type == kLong ? "long-" : "clob-");
            const Bytes second = type == kBlob ? Bytes{0x10} : text_bytes(std::to_string(id));
            send_value_(*client, param, {first, second});
        }
        EXPECT_EQ(count_of_(client->receive()), 1);
    }
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select string_agg(concat_ws(' ', id, l, encode(b, 'hex'), c, note), ',' order by id) "
                          "from " + table),
              "1 long-1 00ff10 clob-1,2 long-2 00ff10 clob-2 x");
    client.reset();
    check.exec("drop table " + table);
}

TEST_F(OracleLob, InsertWhoseLobPlaceholderNamesNoColumnIsRefusedUnexecuted) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, b oracompat.blob)");
    auto client = logged_on_();
    for (const std::string& sql : {"insert into " + table + " values (:1, :2)",
                                   "insert into " + table + " (id, b) values (:1, coalesce(:2, null))",
                                   "insert into " + table + " (id, b) select :1, :2",
                                   "update " + table + " set id = :1, b = :2"}) {
        SCOPED_TRACE(sql);
        BindValues values;
        values.in(kNumber, number_bytes("1")).add(bind_word(kBlob, kDeferred), {});
        EXPECT_EQ(error_code(prepare_execute_(*client, sql, values)), ERROR_GW_INVALID_PROTOCOL);
    }
    // A REF CURSOR call's last parameter is the cursor: a deferred LOB value
    // beside it is refused by the gateway before anything is bound.
    BindValues with_cursor;
    with_cursor.in(kNumber, number_bytes("1")).add(bind_word(kBlob, kDeferred), {}).out(kNumber);
    EXPECT_EQ(error_code(prepare_execute_(*client, "insert into " + table + " (id, b) values (:1, :2)", with_cursor,
                                          kRefCursorCall)),
              ERROR_GW_INVALID_PROTOCOL);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select count(*) from " + table), "0");
    client.reset();
    check.exec("drop table " + table);
}

// An append that fails leaves the rest of the value to be read: the one
// answer is an ERROR reply after the empty PUT_DATA, and the session goes on.
TEST_F(OracleLob, FailingAppendIsAnsweredOnceAfterTheValue) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, c oracompat.clob check (length(c) < 3))");
    auto client = logged_on_();
    BindValues values;
    values.in(kNumber, number_bytes("1")).add(bind_word(kClob, kDeferred), {});
    const Reply answer = execute_deferred_(*client, "insert into " + table + " (id, c) values (:1, :2)", values, 1,
                                           {text_bytes("abcde"), text_bytes("fg")});
    ASSERT_TRUE(answer.is_error());
    EXPECT_NE(error_code(answer), ERROR_GW_INVALID_PROTOCOL);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    client.reset();
    check.exec("drop table " + table);
}

// A deferred LOB insert whose value breaks a CHECK constraint answers the
// constraint's error and is undone whole, the INSERT of its row included,
// also when an earlier LOB of the row was already written; the row inserted
// before it in the same transaction stays and COMMIT keeps it alone.
TEST_F(OracleLob, FailingDeferredLobInsertAnswersTheConstraintAndLeavesNoRow) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table +
               " (id int, b oracompat.blob, c oracompat.clob constraint c_short check (length(c) < 3))");
    struct Case {
        const char* sql;
        std::vector<int32_t> types;   // parameter 0 is the id
        std::vector<Bytes> clob_pieces;
    };
    const Case cases[] = {
        {"insert into %t (id, c) values (:1, :2)", {kNumber, kClob}, {text_bytes("abcde"), text_bytes("fg")}},
        {"insert into %t (id, c) values (:1, :2)", {kNumber, kClob}, {text_bytes("ab"), text_bytes("c")}},
        {"insert into %t (id, b, c) values (:1, :2, :3)", {kNumber, kBlob, kClob}, {text_bytes("abcd")}},
    };
    int id = 0;
    for (const Case& c : cases) {
        std::string sql = c.sql;
        sql.replace(sql.find("%t"), 2, table);
        SCOPED_TRACE(sql);
        auto client = logged_on_();
        const int kept = ++id;
        ASSERT_FALSE(execdir_(*client, "insert into " + table + " (id) values (" + std::to_string(kept) + ")")
                         .is_error());
        BindValues values;
        values.in(kNumber, number_bytes(std::to_string(++id)));
        for (size_t p = 1; p < c.types.size(); ++p) values.add(bind_word(c.types[p], kDeferred), {});
        send_prepare_execute_(*client, sql, values);
        for (int32_t param = 1; param < static_cast<int32_t>(c.types.size()); ++param)
            send_value_(*client, param, c.types[static_cast<size_t>(param)] == kBlob ? std::vector<Bytes>{{0x01, 0x02}}
                                                                                    : c.clob_pieces);
        const Reply answer = client->receive();
        ASSERT_TRUE(answer.is_error());
        EXPECT_EQ(error_code(answer), ERROR_GW_INTEGRITY_ERROR);
        const std::string& message = answer.errors().at(0).message;
        EXPECT_NE(message.find("ORA-02290"), std::string::npos) << message;
        EXPECT_NE(message.find("c_short"), std::string::npos) << message;
        ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select count(*) from " + table + " where id = " + std::to_string(kept)), "1");
        EXPECT_EQ(check.value("select count(*) from " + table + " where id = " + std::to_string(id)), "0");
    }
    check.exec("drop table " + table);
}

// Stopping after `pieces` PUT_DATA messages of the first value and `rest`
// of the second: the LONG goes first, the BLOB after the insert ran.
TEST_F(OracleLob, ClientGoneOrOutOfStepMidValueLeavesNoRow) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, l oracompat.long, b oracompat.blob)");
    const std::string sql = "insert into " + table + " (id, l, b) values (:1, :2, :3)";
    struct Stop {
        int long_pieces;  // before the client stops; 3 sends the LONG whole
        int blob_pieces;
        bool out_of_step;  // a PUT_DATA for another parameter instead of closing
    };
    for (const Stop& stop : {Stop{1, 0, false}, Stop{3, 1, false}, Stop{1, 0, true}, Stop{3, 1, true}}) {
        auto client = logged_on_();
        BindValues values;
        values.in(kNumber, number_bytes("7")).add(bind_word(kLong, kDeferred), {}).add(bind_word(kBlob, kDeferred), {});
        send_prepare_execute_(*client, sql, values);
        const uint32_t cursor = need_data_(*client, 1);
        const Bytes long_pieces[] = {text_bytes("ab"), text_bytes("cd"), {}};
        for (int i = 0; i < stop.long_pieces; ++i) put_data_(*client, 1, cursor, long_pieces[i]);
        int32_t param = 1;
        if (stop.long_pieces == 3) {
            param = 2;
            need_data_(*client, 2);
            for (int i = 0; i < stop.blob_pieces; ++i) put_data_(*client, 2, cursor, Bytes{0x01});
        }
        if (stop.out_of_step) {
            put_data_(*client, param == 1 ? 2 : 1, cursor, Bytes{0x02});
            EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL);
        }
        client.reset();
        ASSERT_TRUE(wait_for_sessions_(check, 0));
        EXPECT_EQ(check.value("select count(*) from " + table), "0");
    }
    check.exec("drop table " + table);
}

// A peer that stops between the PUT_DATA messages of a value holds the
// session no longer than the message limit (1.2 s with the divisor 50).
TEST_F(OracleLob, PeerStalledMidValueIsDroppedWithinTheMessageLimit) {
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, b oracompat.blob)");
    GatewayProcess limited(GatewayOptions{}
                               .pool(3, 8)
                               .set_env("PGHOST", cluster_.host)
                               .set_env("PGPORT", cluster_.port)
                               .set_env("ZRGW_TEST_LIMIT_DIVISOR", "50"));
    auto client = limited.connect();
    logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    BindValues values;
    values.in(kNumber, number_bytes("1")).add(bind_word(kBlob, kDeferred), {});
    send_prepare_execute_(*client, "insert into " + table + " (id, b) values (:1, :2)", values);
    put_data_(*client, 1, need_data_(*client, 1), Bytes{0x01});
    const auto started = std::chrono::steady_clock::now();
    try {
        EXPECT_TRUE(client->receive().is_error());
    } catch (const DblinkError& e) {
        EXPECT_EQ(e.fault(), DblinkFault::kClosed) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    client.reset();
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
