// Deferred LOB values written over real tables: on tables where one row
// position names rows of several tables (a partitioned table, inheritance)
// the value reaches the inserted row only; large values are stored whole; a
// CLOB sent in pieces cut inside a character is stored whole in the Korean,
// Japanese and Chinese session sets.
#include "common/sys/zr_err_codes.h"
#include "iconv_converter.h"
#include "oracle_lob_requests.h"

namespace zr_test {
namespace {

using OracleDeferredLob = OracleLobRequests;

// Every row of `root` and the tables under it, each as
// "table id blob-in-hex clob note", in one line.
std::string rows_of_(PgCheck& check, const std::string& root) {
    return check.value("select string_agg(concat_ws(' ', tableoid::regclass, id, encode(b, 'hex'), c, note), ',' "
                       "order by id) from " + root);
}

// Each case makes tables under the test's table (named "%t" below) where
// the row the gateway inserts into `target` lands at the first position of
// `lands_in`, and `other`, which `target` reaches too, already holds a row
// at that position.
TEST_F(OracleDeferredLob, ValuesReachTheInsertedRowOnly) {
    struct Case {
        const char* name;
        std::vector<const char*> ddl;
        const char* target;
        const char* lands_in;
        const char* other;
    };
    const Case cases[] = {
        {"partitioned table",
         {"create table %t (id int, b oracompat.blob, c oracompat.clob, note text) partition by list (id)",
          "create table %t_p1 partition of %t for values in (1)",
          "create table %t_p2 partition of %t for values in (2)"},
         "%t", "%t_p1", "%t_p2"},
        {"inheritance parent",
         {"create table %t (id int, b oracompat.blob, c oracompat.clob, note text)",
          "create table %t_child () inherits (%t)"},
         "%t", "%t", "%t_child"},
        {"inheritance child",
         {"create table %t (id int, b oracompat.blob, c oracompat.clob, note text)",
          "create table %t_child () inherits (%t)", "create table %t_grandchild () inherits (%t_child)"},
         "%t_child", "%t_child", "%t_grandchild"},
    };
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    const auto named = [&](std::string text) {
        for (size_t at; (at = text.find("%t")) != std::string::npos;) text.replace(at, 2, table);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* ddl : c.ddl) check.exec(named(ddl));
        check.exec("insert into " + named(c.other) + " values (2, '\\x0102', 'other row, must not change', 'other')");
        const std::string before = rows_of_(check, table);

        auto client = logged_on_();
        BindValues values;
        values.in(kNumber, number_bytes("1")).add(bind_word(kBlob, kDeferred), {}).add(bind_word(kClob, kDeferred), {});
        send_prepare_execute_(*client, "insert into " + named(c.target) + " (id, b, c, note) values (:1, :2, :3, 'new')",
                              values);
        send_value_(*client, 1, {Bytes{0x00, 0xFF}, Bytes{0x10}});
        send_value_(*client, 2, {text_bytes("NEW-"), text_bytes("LOB-DATA")});
        const Reply answer = client->receive();
        ASSERT_FALSE(answer.is_error()) << answer.errors().at(0).message;
        EXPECT_EQ(count_of_(answer), 1);
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        client.reset();
        EXPECT_EQ(rows_of_(check, table), named(c.lands_in) + " 1 00ff10 NEW-LOB-DATA new," + before);
        check.exec("drop table " + table + " cascade");
    }
}

// Values large enough to go to the server ahead of their append (5 MiB in
// 1 MiB pieces) are stored whole, and no large object stays behind.
TEST_F(OracleDeferredLob, LargeValuesAreStoredWholeAndLeaveNoObject) {
    constexpr size_t kMiB = size_t{1} << 20;
    Bytes text_mib, bytes_mib;
    for (size_t i = 0; i < kMiB / 2; ++i) text_mib.insert(text_mib.end(), {'a', 'b'});
    for (size_t i = 0; i < kMiB / 2; ++i) bytes_mib.insert(bytes_mib.end(), {0x00, 0xFF});
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (id int, b oracompat.blob, c oracompat.clob)");
    auto client = logged_on_();
    BindValues values;
    values.in(kNumber, number_bytes("1")).add(bind_word(kBlob, kDeferred), {}).add(bind_word(kClob, kDeferred), {});
    send_prepare_execute_(*client, "insert into " + table + " (id, b, c) values (:1, :2, :3)", values);
    send_value_(*client, 1, std::vector<Bytes>(5, bytes_mib));
    send_value_(*client, 2, std::vector<Bytes>(5, text_mib));
    EXPECT_EQ(count_of_(client->receive()), 1);
    ASSERT_FALSE(execdir_(*client, "commit").is_error());
    EXPECT_EQ(check.value("select (b = decode(repeat('00ff', 5 * 524288), 'hex') and c = repeat('ab', 5 * 524288))"
                          "::text from " + table),
              "true");
    EXPECT_EQ(check.value("select count(*) from pg_largeobject_metadata"), "0");
    client.reset();
    check.exec("drop table " + table);
}

// A value cut at `cut` bytes into two PUT_DATA pieces, for each cut within
// its first 12 bytes, is stored as the text it encodes.
TEST_F(OracleDeferredLob, ClobCutInsideACharacterIsStoredWhole) {
    struct Case {
        const char* charset;   // the gateway's CHARACTER_SET
        const char* iconv;     // the same set for iconv
        std::string utf8;
    };
    const Case cases[] = {
        {"MSWIN949", "CP949", "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC\xEB\xA7\x88"   // 가나다라마
                              "a\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC\xEB\xA7\x88"},
        {"JA16SJIS", "CP932", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB6\xEF\xBE\x85"   // 日本語ｶﾅ
                              "a\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE6\xBC\xA2\xE5\xAD\x97"},   // テキスト漢字
        {"GBK", "GBK", "\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93" "a\xE7\xBD\x91\xE5\x85\xB3"   // 数据库a网关
                       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6"},                // 中文字符
    };
    PgCheck check(cluster_);
    const std::string table = table_("lob");
    check.exec("create table " + table + " (charset text, cut int, c oracompat.clob)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        Iconv to_session(c.iconv, "UTF-8");
        ASSERT_TRUE(to_session.ok());
        Bytes value;
        ASSERT_TRUE(to_session.convert(text_bytes(c.utf8), &value));
        GatewayProcess gateway(GatewayOptions{}
                                   .pool(2, 4)
                                   .cfg(std::string("CHARACTER_SET=") + c.charset + "\n")
                                   .set_env("PGHOST", cluster_.host)
                                   .set_env("PGPORT", cluster_.port));
        auto client = gateway.connect();
        logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
        for (size_t cut = 1; cut <= 12; ++cut) {
            BindValues values;
            values.in(kVarchar, text_bytes(c.charset)).in(kNumber, number_bytes(std::to_string(cut)));
            values.add(bind_word(kClob, kDeferred), {});
            const Reply answer = execute_deferred_(
                *client, "insert into " + table + " (charset, cut, c) values (:1, :2, :3)", values, 2,
                {Bytes(value.begin(), value.begin() + static_cast<long>(cut)),
                 Bytes(value.begin() + static_cast<long>(cut), value.end())});
            ASSERT_FALSE(answer.is_error()) << cut << ": " << answer.errors().at(0).message;
        }
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select string_agg(cut::text, ',' order by cut) from " + table + " where charset = '" +
                              c.charset + "' and c = '" + c.utf8 + "'"),
                  "1,2,3,4,5,6,7,8,9,10,11,12");
    }
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
