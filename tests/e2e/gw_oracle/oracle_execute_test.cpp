// EXECDIR, PREPARE_EXECUTE and EXECUTE through the gateway: every bindable
// type written and read back with libpq, NULLs, text in the session's
// character set, the replies by statement kind, a pooled cursor executed
// again, OUT values of a block, warnings, hostile bind values, and the
// gateway's memory over many executes.
#include <sstream>

#include "common/sys/zr_err_codes.h"
#include "oracle_statement.h"

namespace zr_test {
namespace {

using OracleExecute = OracleStatement;

// Runs EXECDIR's reply kinds on one session: DDL gives an OK record, INSERT and DELETE give a row
// count. The rows are then summed over libpq, so the counts are checked against what the database
// really holds.
TEST_F(OracleExecute, ExecdirAnswersDdlWithOkAndDmlWithItsCount) {
    PgCheck check(cluster_);
    const std::string table = table_();
    auto client = logged_on_();
    execdir_(*client, "create table " + table + " (a numeric)").as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    const Reply inserted = execdir_(*client, "insert into " + table + " select generate_series(1, 7)");
    EXPECT_EQ(count_of_(inserted), 7);
    // EXECDIR answers with cursor 0 even in a count reply, whereas PREPARE_EXECUTE returns a
    // cursor number that execute_ can use again.
    EXPECT_EQ(cursor_of_(inserted), 0u);
    const Reply deleted = execdir_(*client, "delete from " + table + " where a > 4");
    EXPECT_EQ(count_of_(deleted), 3);
    // The libpq connection is a session of its own and sees the gateway's rows only once they are
    // committed. Of 1 to 7 the delete removes 5, 6 and 7, which leaves 1 + 2 + 3 + 4 = 10.
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select sum(a) from " + table), "10");
    execdir_(*client, "drop table " + table).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

// One column of the test table: how it is declared, what is sent for it, and how it is read back.
// `read_back` must contain an `x`, and its first `x` must be the one that stands for the column,
// since the test replaces that one only; the `x` in 'hex' stays as it is.
struct TypeCase {
    const char* column;     // its declaration
    int32_t type;           // Zorvan type code
    Bytes value;            // in the datatype library's format
    const char* read_back;  // libpq's text of the column, an expression over `x`
    const char* expected;
};

// Every bindable type, one column each: one row of values, one of NULLs.
TEST_F(OracleExecute, EachTypeIsWrittenAsSentAndNullAsNull) {
    // A case's position gives its column name and its placeholder, so cases can be added anywhere.
    // The '|' after char(5) marks where the text ends: the cast to text drops the padding, hence
    // "ab|". The interval texts are those of PostgreSQL's sql_standard interval style; its default
    // style would print "5 years 11 mons" for 5-11. Text is sent in the session's set and read as
    // UTF-8, so the bytes C7 D1 come back as ED 95 9C.
    const std::vector<TypeCase> cases = {
        {"numeric", kNumber, number_bytes("12345678901234567890123456789012345678"), "x::text",
         "12345678901234567890123456789012345678"},
        {"numeric", kNumber, number_bytes("0"), "x::text", "0"},
        {"numeric", kNumber, number_bytes("-1"), "x::text", "-1"},
        {"numeric", kNumber, number_bytes("-1.0000000000000000000000000000000000001"), "x::text",
         "-1.0000000000000000000000000000000000001"},
        {"numeric", kNumber, number_bytes("123.456"), "x::text", "123.456"},
        {"char(5)", kChar, text_bytes("ab"), "x::text || '|'", "ab|"},
        {"varchar(20)", kVarchar, text_bytes("\xC7\xD1\xB1\xDB x"), "x", "\xED\x95\x9C\xEA\xB8\x80 x"},
        // As long as a value's field holds: its length and terminator are one byte past a bound length.
        {"text", kVarchar, Bytes(65535, 'x'), "length(x)::text", "65535"},
        {"oracompat.date", kDate, date_bytes(2024, 2, 29, 13, 14, 15), "to_char(x, 'YYYY-MM-DD HH24:MI:SS')",
         "2024-02-29 13:14:15"},
        {"timestamp(0)", kTimestamp, timestamp_bytes(1999, 12, 31, 23, 59, 58, 0), "x::text", "1999-12-31 23:59:58"},
        {"timestamp(6)", kTimestamp, timestamp_bytes(2024, 2, 29, 1, 2, 3, 123456000), "x::text",
         "2024-02-29 01:02:03.123456"},
        {"interval year to month", kYearToMonth, year_to_month_bytes("5-11"), "x::text", "5-11"},
        {"interval day to second", kDayToSecond, day_to_second_bytes("3 04:05:06.789"), "x::text", "3 4:05:06.789"},
        {"oracompat.ncharacter", kNchar, utf16be(u"\uD55C\uAE00A"), "x::text", "\xED\x95\x9C\xEA\xB8\x80" "A"},
        {"oracompat.nvarchar2", kNvarchar, utf16be(u"\u00E9t\u00E9"), "x", "\xC3\xA9t\xC3\xA9"},
        {"oracompat.long", kLong, text_bytes("a long \xC7\xD1 text"), "x", "a long \xED\x95\x9C text"},
        {"oracompat.long_raw", kLongRaw, Bytes{0x00, 0x01, 0xFE, 0xFF, 0x00}, "encode(x, 'hex')", "0001feff00"},
        {"oracompat.blob", kBlob, Bytes{0xDE, 0x00, 0xAD}, "encode(x, 'hex')", "de00ad"},
        {"oracompat.clob", kClob, text_bytes("clob \xC7\xD1"), "x", "clob \xED\x95\x9C"},
    };
    PgCheck check(cluster_);
    const std::string table = table_();
    // The id takes :1, so case i is column c<i> and placeholder :<i + 2>; the first case is c0,
    // bound to :2.
    std::string columns = "id int", placeholders = ":1";
    BindValues row, nulls;
    row.in(kNumber, number_bytes("1"));
    nulls.in(kNumber, number_bytes("2"));
    for (size_t i = 0; i < cases.size(); ++i) {
        columns += ", c" + std::to_string(i) + " " + cases[i].column;
        placeholders += ", :" + std::to_string(i + 2);
        // Both rows are built in the same loop so that they carry the same type codes in the same
        // order; only the values differ, since NULLs are sent with their type too.
        row.in(cases[i].type, cases[i].value);
        nulls.null(cases[i].type);
    }
    check.exec("create table " + table + " (" + columns + ")");
    auto client = logged_on_();
    // The insert names no columns, so the placeholders must stand in the order in which the table
    // declares its columns.
    const std::string insert = "insert into " + table + " values (" + placeholders + ")";
    EXPECT_EQ(count_of_(prepare_execute_(*client, insert, row)), 1);
    EXPECT_EQ(count_of_(prepare_execute_(*client, insert, nulls)), 1);
    // Makes both rows visible to libpq and releases the table lock, which would otherwise hold up
    // the drop at the end.
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string column = "c" + std::to_string(i);
        std::string expression = cases[i].read_back;
        // Replaces the first `x` only: "encode(x, 'hex')" becomes "encode(c17, 'hex')" for case
        // 17. An expression without an `x` would make replace throw, as find then returns npos.
        expression.replace(expression.find('x'), 1, column);
        EXPECT_EQ(check.value("select " + expression + " from " + table + " where id = 1"), cases[i].expected)
            << cases[i].column;
        // Asks about the bare column and not the read-back expression, so a zero or a blank
        // written in place of NULL would answer "f".
        EXPECT_EQ(check.value("select " + column + " is null from " + table + " where id = 2"), "t")
            << cases[i].column;
    }
    check.exec("drop table " + table);
}

// The first row goes in with PREPARE_EXECUTE, the next three through the cursor it returned, with
// no statement text sent again. The final read shows one row for each accepted execute and none
// for the refused one.
TEST_F(OracleExecute, PooledCursorRunsAgainWithNewValues) {
    PgCheck check(cluster_);
    const std::string table = table_();
    check.exec("create table " + table + " (n numeric, v varchar(10))");
    auto client = logged_on_();
    const std::string insert = "insert into " + table + " values (:1, :2)";
    BindValues first;
    first.in(kNumber, number_bytes("1")).in(kVarchar, text_bytes("one"));
    const uint32_t cursor = cursor_of_(prepare_execute_(*client, insert, first));
    for (int i = 2; i <= 4; ++i) {
        BindValues next;
        next.in(kNumber, number_bytes(std::to_string(i))).in(kVarchar, text_bytes("v" + std::to_string(i)));
        const Reply again = execute_(*client, cursor, next);
        // The cursor keeps its number from one execute to the next, so a client can go on using
        // the one it got first.
        EXPECT_EQ(cursor_of_(again), cursor);
        EXPECT_EQ(count_of_(again), 1);
    }
    // Its binds pointed into the values of a request that is gone.
    BindValues none;
    // The statement has two parameters and this request brings no values, so it must be refused
    // and not run with those of the row before. The list read below ends at 4v4, which shows that
    // no fifth row was written.
    const Reply refused = execute_(*client, cursor, none);
    EXPECT_EQ(error_code(refused), ERROR_GW_INVALID_PROTOCOL);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select string_agg(n || v, ',' order by n) from " + table), "1one,2v2,3v3,4v4");
    check.exec("drop table " + table);
}

// A query cursor executed again is described again, each time on its own
// new result set.
TEST_F(OracleExecute, QueryCursorIsDescribedAgainAtEachExecute) {
    // No rows are fetched between the executes, so each one has to replace a result set that is
    // still unread. The bound value changes the rows but not the description: 1 leaves two rows, 0
    // leaves three, and from 3 on the set is empty and must still be described with both columns.
    auto client = logged_on_();
    BindValues first;
    first.in(kNumber, number_bytes("1"));
    const Reply described =
        prepare_execute_(*client, "select g as n, g * 2 as twice from generate_series(1, 3) g where g > :1", first);
    const auto& rset = described.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
    ASSERT_EQ(rset.f3, 2);
    const auto cursor = static_cast<uint32_t>(rset.f2);
    for (int i = 0; i < 50; ++i) {
        BindValues values;
        values.in(kNumber, number_bytes(std::to_string(i)));
        const Reply again = execute_(*client, cursor, values);
        const auto& next = again.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
        ASSERT_EQ(next.f5.count, 2);
        // The name comes as a pointer and a length, so the string is built from both. The alias is
        // written in lower case in the query and must be reported in upper case.
        EXPECT_EQ(std::string(next.f5.elems[1].f0.ptr, static_cast<size_t>(next.f5.elems[1].f0.len)), "TWICE");
        EXPECT_EQ(static_cast<uint32_t>(next.f2), cursor);
    }
}

// The seven OUT values come back in one reply, each in the same binary format as is used to send
// that type. The Hangul in :2 is written in the session's set inside the statement text, so it is
// converted on the way in and again on the way out.
TEST_F(OracleExecute, BlockReturnsItsOutValuesInTheLibraryFormats) {
    auto client = logged_on_();
    BindValues values;
    values.out(kNumber).out(kVarchar).out(kDate).out(kTimestamp).out(kDayToSecond).out(kYearToMonth).out(kVarchar);
    const Reply reply = prepare_execute_(
        *client,
        "BEGIN :1 := -12.5; :2 := 'h\xC7\xD1'; :3 := timestamp '2024-02-29 13:14:15'; "
        ":4 := to_char(timestamp '2023-01-02 03:04:05.25', 'YYYY/MM/DD HH24:MI:SS.FF6'); "
        ":5 := interval '1 day 02:03:04.5'; :6 := interval '2 years 3 months'; :7 := NULL; END;",
        values);
    const auto& psm = reply.as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY);
    // The order must be that of the out() calls above. :4 is assigned a text but bound as
    // TIMESTAMP, so it has to arrive as timestamp bytes; its .25 second is 250000000 in the
    // nanosecond field. The NULL in :7 keeps its type code and has no bytes.
    const std::vector<std::pair<int32_t, Bytes>> expected = {
        {kNumber, number_bytes("-12.5")},
        {kVarchar, text_bytes("h\xC7\xD1")},
        {kDate, date_bytes(2024, 2, 29, 13, 14, 15)},
        {kTimestamp, timestamp_bytes(2023, 1, 2, 3, 4, 5, 250000000)},
        {kDayToSecond, day_to_second_bytes("1 02:03:04.5")},
        {kYearToMonth, year_to_month_bytes("2-3")},
        {kVarchar, Bytes{}},
    };
    // Stops the test on a wrong count, as the loop below indexes the reply by the size of the
    // expected list.
    ASSERT_EQ(psm.f1.count, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const zrmsg_struct6_t& got = psm.f1.elems[i];
        EXPECT_EQ(got.f0, expected[i].first) << i;
        EXPECT_EQ(Bytes(got.f1.ptr, got.f1.ptr + got.f1.len), expected[i].second) << i;
    }
}

TEST_F(OracleExecute, RefCursorCallIsDescribedAndFetched) {
    auto client = logged_on_();
    BindValues values;
    values.out(kNumber);  // the REF CURSOR's place: its value is never read
    // With kRefCursorCall the block is answered like a query, with a description of the columns of
    // the cursor it opens, and not with a list of OUT values.
    const Reply described = prepare_execute_(
        *client,
        "BEGIN OPEN :1 FOR SELECT g AS id, ('r' || g)::varchar(10) AS name FROM generate_series(1, 5) g "
        "ORDER BY g; END;",
        values, kRefCursorCall);
    const auto& rset = described.as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY);
    ASSERT_EQ(rset.f3, 2);
    ASSERT_EQ(rset.f5.count, 2);
    EXPECT_EQ(std::string(rset.f5.elems[0].f0.ptr, static_cast<size_t>(rset.f5.elems[0].f0.len)), "ID");
    EXPECT_EQ(rset.f5.elems[0].f1, kNumber);
    EXPECT_EQ(std::string(rset.f5.elems[1].f0.ptr, static_cast<size_t>(rset.f5.elems[1].f0.len)), "NAME");
    EXPECT_EQ(rset.f5.elems[1].f1, kVarchar);
    uint32_t cursor;
    // The cursor number is also in the first bytes of `ppid`. They are copied with memcpy because
    // reading a byte field through a uint32_t pointer could break alignment and aliasing rules.
    // The next check holds both places to the same number.
    std::memcpy(&cursor, rset.ppid, sizeof cursor);
    EXPECT_EQ(static_cast<uint32_t>(rset.f2), cursor);
    // Executed again, the call opens a new cursor in place of the first.
    BindValues again;
    again.out(kNumber);
    EXPECT_EQ(execute_(*client, cursor, again).as<zrmsg_execute_rset_reply_t>(ZRMSG_EXECUTE_RSET_REPLY).f5.count, 2);
    zrmsg_test::Record fetch;
    // Fetches under the number from the first call, after the second has run: the number must now
    // lead to the newly opened cursor, from its first row on.
    zrmsg_set_fetch(fetch.get(), static_cast<int32_t>(cursor), 0);
    const Reply fetched = client->round_trip(*fetch.get());
    const RowBlock& block = fetched.rows();
    ASSERT_EQ(block.rows.size(), 5u);
    for (size_t i = 0; i < block.rows.size(); ++i) {
        const Row& row = block.rows[i];
        // The id column arrives as NUMBER bytes, so it is compared with the encoded number; the
        // name column is plain text.
        EXPECT_EQ(Bytes(row[0].bytes.begin(), row[0].bytes.end()), number_bytes(std::to_string(i + 1))) << i;
        EXPECT_EQ(row[1].text(), "r" + std::to_string(i + 1));
    }
}

// Each malformed value is expected to give the protocol error and not an execute error from the
// database, so the gateway has to find it before the statement runs. The column types therefore do
// not matter, and a DATE can be aimed at the varchar column.
TEST_F(OracleExecute, HostileBindValuesAreRefusedAndTheSessionGoesOn) {
    PgCheck check(cluster_);
    const std::string table = table_();
    check.exec("create table " + table + " (a numeric, b varchar(10))");
    const std::string insert = "insert into " + table + " values (:1, :2)";
    struct Hostile {
        const char* name;
        BindValues values;
    };
    std::vector<Hostile> cases;
    // Returns a reference into the vector, which the next add may move. It must be used up in the
    // same statement, as the chained calls below do.
    auto add = [&](const char* name) -> BindValues& { return cases.emplace_back(Hostile{name, {}}).values; };
    add("NUMBER of 23 bytes").in(kNumber, Bytes(23, 0x81)).in(kVarchar, text_bytes("x"));
    // A NUMBER starts with its own length: this one announces 5 bytes while only 2 follow. The
    // next case has a matching length, so only its digit is wrong.
    add("NUMBER length byte past the value").in(kNumber, Bytes{5, 0xC1, 2}).in(kVarchar, text_bytes("x"));
    add("NUMBER digit out of range").in(kNumber, Bytes{2, 0xC1, 0xFF}).in(kVarchar, text_bytes("x"));
    add("DATE of 7 bytes").in(kNumber, number_bytes("1")).in(kDate, Bytes(7, 1));
    add("TIMESTAMP of 8 bytes").in(kNumber, number_bytes("1")).in(kTimestamp, Bytes(8, 1));
    add("YEAR TO MONTH of 12 bytes").in(kNumber, number_bytes("1")).in(kYearToMonth, Bytes(12, 0));
    add("DAY TO SECOND of 5 bytes").in(kNumber, number_bytes("1")).in(kDayToSecond, Bytes(5, 0));
    // add() takes the whole type word, which holds the type code above its low eight bits: 34 << 8
    // is 8704, code 34 with nothing set below it. That is how codes outside the known types can be
    // sent.
    add("type code 34").in(kNumber, number_bytes("1")).add(34 << 8, text_bytes("x"));
    add("type code 200").in(kNumber, number_bytes("1")).add(200 << 8, text_bytes("x"));
    add("negative type word").in(kNumber, number_bytes("1")).add(-1, text_bytes("x"));
    for (Hostile& c : cases) {
        auto client = logged_on_();
        EXPECT_EQ(error_code(prepare_execute_(*client, insert, c.values)), ERROR_GW_INVALID_PROTOCOL) << c.name;
        // A ping on the same connection shows that the refusal ended the request only, and that
        // replies are still in step with requests.
        ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    }
    // Rows whose type words differ, and a count that is not rows x parameters.
    auto client = logged_on_();
    // The first row is NUMBER, VARCHAR and the second VARCHAR, NUMBER. The count of four is right,
    // so only the differing types can cause the refusal.
    BindValues mixed;
    mixed.in(kNumber, number_bytes("1")).in(kVarchar, text_bytes("a")).in(kVarchar, text_bytes("b"))
        .in(kNumber, number_bytes("2"));
    send_batch_(*client, insert, 2, 2, mixed);
    EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL);
    BindValues three;
    // Two rows of two parameters need four values; with three, the second row has no VARCHAR.
    three.in(kNumber, number_bytes("1")).in(kVarchar, text_bytes("a")).in(kNumber, number_bytes("2"));
    send_batch_(*client, insert, 2, 2, three);
    EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(check.value("select count(*) from " + table), "0");
    check.exec("drop table " + table);
}

// Deferred values the PUT_DATA exchange cannot serve as sent: more than one
// row, a second LONG, a LOB without a column to go to, a batch.
TEST_F(OracleExecute, DeferredValuesThatCannotBeServedAreRefusedBeforeAnythingRuns) {
    PgCheck check(cluster_);
    const std::string table = table_();
    check.exec("create table " + table + " (a numeric, l oracompat.long, m oracompat.long)");
    // One session takes all twelve refusals below. Each must be the direct answer to its request:
    // if the gateway asked for the deferred data instead, the expected error would not be the next
    // reply.
    auto client = logged_on_();
    const std::string insert = "insert into " + table + " (a, l) values (:1, :2)";
    for (int32_t type : {kLong, kLongRaw, kBlob, kClob}) {
        BindValues two_rows;
        two_rows.in(kNumber, number_bytes("1")).add(bind_word(type, kDeferred), {});
        two_rows.in(kNumber, number_bytes("2")).add(bind_word(type, kDeferred), {});
        send_batch_(*client, insert, 2, 2, two_rows);
        EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL) << type;
        BindValues one_row;
        one_row.in(kNumber, number_bytes("1")).add(bind_word(type, kDeferred), {});
        // A single row sent as a batch is refused as well, so it is the batch form that rules out
        // a deferred value and not only the number of rows.
        send_batch_(*client, insert, 1, 1, one_row);
        EXPECT_EQ(error_code(client->receive()), ERROR_GW_INVALID_PROTOCOL) << type;
    }
    for (int32_t type : {kBlob, kClob}) {
        BindValues values;
        values.in(kNumber, number_bytes("1")).add(bind_word(type, kDeferred), {});
        // Without a column list the statement does not name the column that the LOB's data would
        // go to. The insert used above does name its columns.
        EXPECT_EQ(error_code(prepare_execute_(*client, "insert into " + table + " values (:1, :2)", values)),
                  ERROR_GW_INVALID_PROTOCOL)
            << type;
    }
    // One deferred LONG in a statement can be served; it is the second one that makes this request
    // fail.
    BindValues two_longs;
    two_longs.in(kNumber, number_bytes("1")).add(bind_word(kLong, kDeferred), {}).add(bind_word(kLong, kDeferred), {});
    EXPECT_EQ(error_code(prepare_execute_(*client, "insert into " + table + " (a, l, m) values (:1, :2, :3)",
                                          two_longs)),
              ERROR_GW_INVALID_PROTOCOL);
    // A CLOB as an OUT value is not deferred at all. It is refused for its data type, hence the
    // different error code.
    BindValues out_lob;
    out_lob.out(kClob);
    EXPECT_EQ(error_code(prepare_execute_(*client, "BEGIN :1 := 'x'; END;", out_lob)),
              ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
    EXPECT_EQ(check.value("select count(*) from " + table), "0");
    check.exec("drop table " + table);
}

// Used with and without IGNORE_WARNING=Y, so the two tests differ only in the gateway's setting.
constexpr const char* kWarningBlock =
    "BEGIN RAISE WARNING 'ORA-24347: Warning of a NULL column in an aggregate function'; END;";

TEST_F(OracleExecute, WarningIsAnErrorUnlessIgnored) {
    auto client = logged_on_();
    const Reply warned = execdir_(*client, kWarningBlock);
    ASSERT_TRUE(warned.is_error());
    EXPECT_NE(warned.errors().at(0).message.find("ORA-24347"), std::string::npos) << warned.errors().at(0).message;
    ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
}

class OracleExecuteIgnoringWarnings : public OracleStatement {
protected:
    OracleExecuteIgnoringWarnings() : OracleStatement("IGNORE_WARNING=Y\n") {}
};

TEST_F(OracleExecuteIgnoringWarnings, WarningIsSuccess) {
    auto client = logged_on_();
    const Reply reply = execdir_(*client, kWarningBlock);
    // Once the warning is ignored the block gets the normal reply of a block; it has no OUT
    // values, so the list is empty.
    EXPECT_EQ(reply.as<zrmsg_execute_psm_reply_t>(ZRMSG_EXECUTE_PSM_REPLY).f1.count, 0);
}

class OracleExecuteUtf8 : public OracleStatement {
protected:
    OracleExecuteUtf8() : OracleStatement("CHARACTER_SET=UTF8\n") {}
};

// The session's text is UTF-8: bound as sent, NCHAR still from UTF-16.
TEST_F(OracleExecuteUtf8, TextIsBoundInTheSessionSet) {
    PgCheck check(cluster_);
    const std::string table = table_();
    check.exec("create table " + table + " (v varchar(20), c char(4), l oracompat.long, n oracompat.nvarchar2)");
    auto client = logged_on_();
    BindValues values;
    // The emoji needs four bytes in UTF-8 and a surrogate pair in UTF-16, so both routes are tried
    // beyond the three-byte characters.
    values.in(kVarchar, text_bytes("\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80"))
        .in(kChar, text_bytes("\xC3\xA9"))
        .in(kLong, text_bytes("\xE2\x82\xAC long"))
        .in(kNvarchar, utf16be(u"\u20AC\U0001F600"));
    EXPECT_EQ(count_of_(prepare_execute_(*client, "insert into " + table + " values (:1, :2, :3, :4)", values)), 1);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    // The char(4) value shows no padding between the bars, because `||` turns it into text and
    // that drops the trailing blanks.
    EXPECT_EQ(check.value("select v || '|' || c || '|' || l || '|' || n from " + table),
              "\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80|\xC3\xA9|\xE2\x82\xAC long|\xE2\x82\xAC\xF0\x9F\x98\x80");
    check.exec("drop table " + table);
}

// Each EXECUTE binds a table of values and frees it at the release: the
// gateway's memory stays where the warm-up left it.
TEST_F(OracleExecute, ManyExecutesOfOneCursorKeepMemoryFlat) {
    PgCheck check(cluster_);
    const std::string table = table_();
    check.exec("create table " + table + " (n numeric, t timestamp(6), v varchar(40))");
    auto client = logged_on_();
    const std::string insert = "insert into " + table + " values (:1, :2, :3)";
    // Keeps every field valid for each i used: the seconds wrap at 60, and the fraction is i
    // microseconds given in nanoseconds, at most 9999000, which timestamp(6) holds exactly.
    auto values_of = [](int i) {
        BindValues values;
        values.in(kNumber, number_bytes(std::to_string(i)))
            .in(kTimestamp, timestamp_bytes(2024, 1, 1, 0, 0, i % 60, 1000 * i))
            .in(kVarchar, text_bytes("row " + std::to_string(i)));
        return values;
    };
    BindValues first = values_of(0);
    const uint32_t cursor = cursor_of_(prepare_execute_(*client, insert, first));
    // An ASSERT in a lambda returns from the lambda only, so a failed count ends that run while
    // the test itself goes on.
    auto run = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            BindValues values = values_of(i);
            ASSERT_EQ(count_of_(execute_(*client, cursor, values)), 1) << i;
        }
    };
    // Lets caches and pools grow to their working size before the first measurement, so that later
    // growth can be put down to the executes.
    run(1, 1000);
    const long warm = gateway_.resident_kib();
    run(1000, 10000);
    const long after = gateway_.resident_kib();
    if (kResidentMemoryMeasures) {
        // The 512 KiB are spread over 9000 executes, about 58 bytes each: a leak of 64 bytes per
        // execute would add 562 KiB and fail.
        EXPECT_LE(after, warm + 512) << "KiB before " << warm << ", after " << after;
    }
    // The rows are not needed, but the transaction must end: its lock on the table would keep the
    // drop on the other connection waiting.
    ASSERT_FALSE(execdir_(*client, "rollback").is_error());
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
