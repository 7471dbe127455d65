// A NUL character inside a value. The database's text cannot hold one, so a
// text value with a NUL, inline or deferred, in the session's set or in
// UTF-16, is refused with ORA-01460 naming the value, never stored cut; the
// statement undoes only itself and the transaction's earlier rows commit.
// Binary values hold zero bytes like any other and are stored whole.
#include "common/sys/zr_err_codes.h"
#include "oracle_lob_requests.h"

namespace zr_test {
namespace {

using OracleNul = OracleLobRequests;

struct NulCase {
    const char* name;
    const char* sql;     // %t the table, %c the column
    const char* column;  // of type `type`
    int32_t type;
    bool deferred;
    std::vector<Bytes> pieces;  // an inline value is its one piece
    // What the refusal names, or, for a value stored whole, empty and
    // `stored` its bytes in hex.
    const char* named;
    const char* stored;
};

constexpr char kInsert[] = "insert into %t (id, %c) values (:1, :2)";
const Bytes kAbNulCd = {'a', 'b', 0x00, 'c', 'd'};
const std::vector<Bytes> kAbNulCdPieces = {{'a', 'b'}, {0x00, 'c', 'd'}};

TEST_F(OracleNul, TextWithANulIsRefusedAndBinaryIsStoredWhole) {
    const std::vector<NulCase> cases = {
        {"CHAR", kInsert, "c", kChar, false, {kAbNulCd}, "position 2", ""},
        {"VARCHAR", kInsert, "v", kVarchar, false, {kAbNulCd}, "position 2", ""},
        {"NVARCHAR, a UTF-16 NUL", kInsert, "n", kNvarchar, false, {utf16be(std::u16string(u"ab\0cd", 5))},
         "position 2", ""},
        {"LONG", kInsert, "l", kLong, false, {kAbNulCd}, "position 2", ""},
        {"LONG deferred", kInsert, "l", kLong, true, kAbNulCdPieces, "position 2", ""},
        {"CLOB", kInsert, "k", kClob, false, {kAbNulCd}, "position 2", ""},
        {"CLOB deferred", kInsert, "k", kClob, true, kAbNulCdPieces, "column k", ""},
        // A value of nothing but a NUL is no unset buffer to a block.
        {"CHAR of a NUL into a block", "begin insert into %t (id, %c) values (:1, :2); end;", "c", kChar, false,
         {Bytes{0x00}}, "position 2", ""},
        {"LONG RAW into RAW", kInsert, "r", kLongRaw, false, {kAbNulCd}, "", "6162006364"},
        {"BLOB deferred", kInsert, "b", kBlob, true, kAbNulCdPieces, "", "6162006364"},
    };
    PgCheck check(cluster_);
    const std::string table = table_("nul");
    check.exec("create table " + table +
               " (id int primary key, c char(10), v varchar(10), n oracompat.nvarchar2, l oracompat.long, "
               "k oracompat.clob, r bytea, b oracompat.blob)");
    auto client = logged_on_();
    int id = 0;
    for (const NulCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sql = c.sql;
        sql.replace(sql.find("%t"), 2, table);
        sql.replace(sql.find("%c"), 2, c.column);
        // A row of the same transaction before the value.
        BindValues before;
        before.in(kNumber, number_bytes(std::to_string(++id)));
        ASSERT_EQ(count_of_(prepare_execute_(*client, "insert into " + table + " (id) values (:1)", before)), 1);
        const int value_id = ++id;
        const Reply answer = [&] {
            BindValues values;
            values.in(kNumber, number_bytes(std::to_string(value_id)));
            if (!c.deferred) return prepare_execute_(*client, sql, values.in(c.type, c.pieces.at(0)));
            values.add(bind_word(c.type, kDeferred), {});
            return execute_deferred_(*client, sql, values, 1, c.pieces);
        }();
        if (*c.named != '\0') {
            EXPECT_TRUE(answer.is_error());
            if (answer.is_error()) {
                EXPECT_EQ(error_code(answer), ERROR_GW_ORA_EXECUTE_ERROR);
                const std::string message = answer.errors().at(0).message;
                EXPECT_NE(message.find("ORA-01460"), std::string::npos) << message;
                EXPECT_NE(message.find(c.named), std::string::npos) << message;
            }
        } else {
            EXPECT_FALSE(answer.is_error()) << error_code(answer);
        }
        ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        const std::string where = " from " + table + " where id = ";
        EXPECT_EQ(check.value("select count(*)" + where + std::to_string(value_id - 1)), "1");
        if (*c.named != '\0') {
            EXPECT_EQ(check.value("select count(*)" + where + std::to_string(value_id)), "0");
        } else {
            EXPECT_EQ(check.value("select encode(" + std::string(c.column) + ", 'hex')" + where +
                                  std::to_string(value_id)),
                      c.stored);
        }
    }
    client.reset();
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
