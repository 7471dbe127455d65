// Deferred values whose pieces go on to the database as they come: LONG,
// LONG RAW, BLOB and CLOB values four times the session's budget
// (MAX_SESSION_MEMORY=4M) are stored whole, text in the session's set cut
// inside characters included, while the gateway's memory rises by a
// fraction of the value; values that fail in the middle (a piece past the
// budget, a piece the database refuses, a peer that goes, a SESSKILL)
// leave no row and no large object behind.

#include "common/sys/zr_err_codes.h"
#include "iconv_converter.h"
#include "oracle_lob_requests.h"

namespace zr_test {
namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kValueBytes = 16 * kMiB;
// Pieces of an odd size: with the first MiB the layer gathers, twice, well
// within the budget.
constexpr size_t kPieceBytes = 256 * 1024 + 1;
// The text's unit: Hangul (two bytes each in the session's MSWIN949) and an
// ASCII letter, so pieces of an odd size cut inside characters.
constexpr char kUnitUtf8[] = "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4" "a";   // 가나다a
constexpr size_t kUnitSessionBytes = 7;

class OracleDeferredStream : public OracleLobRequests {
protected:
    OracleDeferredStream() : OracleLobRequests("MAX_SESSION_MEMORY=4M\n") {}

    // kValueBytes of the unit in the session's set, and the count of units.
    static Bytes text_value_(size_t& units) {
        Iconv to_session("CP949", "UTF-8");
        Bytes unit;
        EXPECT_TRUE(to_session.convert(text_bytes(kUnitUtf8), &unit));
        EXPECT_EQ(unit.size(), kUnitSessionBytes);
        units = kValueBytes / kUnitSessionBytes;
        Bytes value;
        value.reserve(units * unit.size());
        for (size_t i = 0; i < units; ++i) value.insert(value.end(), unit.begin(), unit.end());
        return value;
    }
    // Bytes 00 and FF in turn.
    static Bytes byte_value_() {
        Bytes value(kValueBytes);
        for (size_t i = 0; i < value.size(); ++i) value[i] = i % 2 ? 0xFF : 0x00;
        return value;
    }
    // `value` in pieces of `piece` bytes.
    static std::vector<Bytes> pieces_(const Bytes& value, size_t piece) {
        std::vector<Bytes> pieces;
        for (size_t at = 0; at < value.size(); at += piece)
            pieces.emplace_back(value.begin() + static_cast<long>(at),
                                value.begin() + static_cast<long>(std::min(value.size(), at + piece)));
        return pieces;
    }
};

// The large objects the database holds.
std::string objects_(PgCheck& check) { return check.value("select count(*) from pg_largeobject_metadata"); }

struct Column {
    const char* name;
    const char* type;
    int32_t bind;
};

constexpr Column kLongColumn{"l", "oracompat.long", kLong};
constexpr Column kLongRawColumn{"r", "oracompat.long_raw", kLongRaw};
constexpr Column kBlobColumn{"b", "oracompat.blob", kBlob};
constexpr Column kClobColumn{"c", "oracompat.clob", kClob};

std::string insert_(const std::string& table, const Column& column) {
    return "insert into " + table + " (id, " + column.name + ") values (:1, :2)";
}

BindValues values_(const char* id, const Column& column) {
    BindValues values;
    values.in(kNumber, number_bytes(id)).add(bind_word(column.bind, kDeferred), {});
    return values;
}

// Each value is four times the session's budget, in pieces of 256 KiB and
// one byte: stored whole, the gateway's resident memory rising by less than
// half of it (gathered, it rose by twice the value).
TEST_F(OracleDeferredStream, ValuesPastTheSessionsBudgetAreStoredWhole) {
    size_t units = 0;
    const Bytes text = text_value_(units), bytes = byte_value_();
    const std::string repeated_text = "repeat('" + std::string(kUnitUtf8) + "', " + std::to_string(units) + ")";
    const std::string repeated_bytes = "decode(repeat('00ff', " + std::to_string(kValueBytes / 2) + "), 'hex')";
    const struct {
        Column column;
        const Bytes& value;
        std::string expected;
    } cases[] = {
        {kLongColumn, text, repeated_text},
        {kLongRawColumn, bytes, repeated_bytes},
        {kBlobColumn, bytes, repeated_bytes},
        {kClobColumn, text, repeated_text},
    };
    PgCheck check(cluster_);
    const std::string table = table_("stream");
    // lz4 keeps the server's share of the test's time small.
    check.exec("create table " + table + " (id int, l oracompat.long compression lz4, r oracompat.long_raw "
               "compression lz4, b oracompat.blob compression lz4, c oracompat.clob compression lz4)");
    auto client = logged_on_(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column.type);
        // The same statement with a small value first, so what stays for it is there before.
        BindValues warm = values_("0", c.column);
        ASSERT_EQ(count_of_(execute_deferred_(*client, insert_(table, c.column), warm, 1, {Bytes(10, 'a')})), 1);
        const long before = gateway_.resident_kib();
        ASSERT_TRUE(gateway_.reset_peak_resident());
        BindValues values = values_("1", c.column);
        const Reply inserted =
            execute_deferred_(*client, insert_(table, c.column), values, 1, pieces_(c.value, kPieceBytes));
        ASSERT_EQ(count_of_(inserted), 1) << error_code(inserted);
        if (kResidentMemoryMeasures) {
            const long peak = gateway_.peak_resident_kib();
            EXPECT_LT(peak - before, static_cast<long>(kValueBytes / 2 / 1024))
                << "KiB before " << before << ", peak " << peak;
        }
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select (" + std::string(c.column.name) + " = " + c.expected + ")::text from " + table +
                              " where id = 1"),
                  "true");
        check.exec("delete from " + table);
    }
    EXPECT_EQ(objects_(check), "0");
    client.reset();
    check.exec("drop table " + table);
}

// A value that fails in the middle, once its first pieces went on to the
// database, leaves no row and no large object, LONG and LOB alike: a piece
// past the session's budget (-3003, the session goes on), text with a NUL
// (ORA-01460), a peer that goes (its session ends), a SESSKILL while the
// statement runs (ORA-01013; a trigger holds the statement once the value
// is in it).
TEST_F(OracleDeferredStream, ValueFailingInTheMiddleLeavesNoRowAndNoObject) {
    enum class Failure { past_budget, nul_in_text, peer_gone, killed };
    const Bytes piece(kPieceBytes, 'a');
    Bytes with_nul = piece;
    with_nul[100] = 0;
    const struct {
        Column column;
        Failure failure;
    } cases[] = {
        {kLongColumn, Failure::past_budget},  {kBlobColumn, Failure::past_budget}, {kLongColumn, Failure::nul_in_text},
        {kClobColumn, Failure::nul_in_text}, {kLongColumn, Failure::peer_gone}, {kBlobColumn, Failure::peer_gone},
        {kLongColumn, Failure::killed},       {kBlobColumn, Failure::killed},
    };
    PgCheck check(cluster_);
    const std::string table = table_("stream");
    check.exec("create table " + table + " (id int, l oracompat.long, b oracompat.blob, c oracompat.clob)");
    check.exec("create function " + table + "_hold() returns trigger language plpgsql as $$ begin "
               "if coalesce(octet_length(new.l), 0) + coalesce(octet_length(new.b), 0) > 1048576 then "
               "perform pg_sleep(30); end if; return new; end $$");
    check.exec("create trigger hold before insert or update on " + table + " for each row execute function " + table +
               "_hold()");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column.type) + ", failure " + std::to_string(static_cast<int>(c.failure)));
        auto client = gateway_.connect();
        const int32_t thread = logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY).f2;
        BindValues values = values_("1", c.column);
        send_prepare_execute_(*client, insert_(table, c.column), values);
        const uint32_t cursor = need_data_(*client, 1);
        for (int i = 0; i < 12; ++i) put_data_(*client, 1, cursor, piece);
        switch (c.failure) {
            case Failure::past_budget:
                // With the first MiB it holds, twice: past the 4 MiB.
                put_data_(*client, 1, cursor, Bytes(2 * kMiB, 'a'));
                put_data_(*client, 1, cursor, piece);
                put_data_(*client, 1, cursor, {});
                EXPECT_EQ(error_code(client->receive()), ERROR_OUT_OF_PHYSICAL_MEM);
                break;
            case Failure::nul_in_text: {
                put_data_(*client, 1, cursor, with_nul);
                put_data_(*client, 1, cursor, {});
                const Reply refused = client->receive();
                EXPECT_EQ(error_code(refused), ERROR_GW_ORA_EXECUTE_ERROR);
                EXPECT_NE(refused.errors().at(0).message.find("ORA-01460"), std::string::npos);
                break;
            }
            case Failure::peer_gone:
                client.reset();
                ASSERT_TRUE(wait_for_sessions_(check, 0));
                break;
            case Failure::killed: {
                put_data_(*client, 1, cursor, {});
                ASSERT_TRUE(wait_for_value(check,
                                           "select count(*) from pg_stat_activity where " + session_of_(thread) +
                                               " and wait_event = 'PgSleep'",
                                           "1"));
                DblinkClient killer("127.0.0.1", gateway_.port() + 1);
                zrmsg_test::Record kill;
                zrmsg_set_sesskill(kill.get(), thread, 0, 0);
                killer.send(*kill.get());
                const Reply killed = client->receive();
                EXPECT_NE(killed.errors().at(0).message.find("ORA-01013"), std::string::npos);
                break;
            }
        }
        if (client) {
            ASSERT_FALSE(execdir_(*client, "commit").is_error());
            ping(*client).as<zrmsg_ok_reply_t>(ZRMSG_OK_REPLY);
        }
        EXPECT_EQ(check.value("select count(*) from " + table), "0");
        EXPECT_EQ(objects_(check), "0");
    }
    check.exec("drop table " + table);
    check.exec("drop function " + table + "_hold()");
}

// At the default settings, a 512 MiB LONG and a 256 MiB BLOB in 1 MiB
// pieces (16 MiB under the address sanitizer, where memory is not measured)
// are stored whole while the gateway's resident memory rises by less than
// 64 MiB; gathered, each needed twice its size within MAX_SESSION_MEMORY
// (128M) and was refused. Label e2e-long: the database takes its time.
class OracleDeferredStreamLarge : public OracleLobRequests {};

TEST_F(OracleDeferredStreamLarge, LongOf512MiBAndBlobOf256MiBAreStoredAtTheDefaults) {
    constexpr char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+";
    constexpr size_t kPatternBytes = sizeof kPattern - 1;
    Bytes piece;
    while (piece.size() < kMiB) piece.insert(piece.end(), kPattern, kPattern + kPatternBytes);
    const struct {
        Column column;
        size_t pieces;
        std::string read_back;
    } cases[] = {
        {kLongColumn, kResidentMemoryMeasures ? 512u : 16u, "l"},
        {kBlobColumn, kResidentMemoryMeasures ? 256u : 16u, "convert_from(b, 'UTF8')"},
    };
    PgCheck check(cluster_);
    const std::string table = table_("stream");
    check.exec("create table " + table +
               " (id int, l oracompat.long compression lz4, b oracompat.blob compression lz4)");
    // Room for the value's round trip on a busy machine.
    auto client = gateway_.connect(300);
    logon_(*client).as<zrmsg_dblink_logon_reply_t>(ZRMSG_DBLINK_LOGON_REPLY);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column.type);
        BindValues warm = values_("0", c.column);
        ASSERT_EQ(count_of_(execute_deferred_(*client, insert_(table, c.column), warm, 1, {piece})), 1);
        const long before = gateway_.resident_kib();
        ASSERT_TRUE(gateway_.reset_peak_resident());
        BindValues values = values_("1", c.column);
        send_prepare_execute_(*client, insert_(table, c.column), values);
        const uint32_t cursor = need_data_(*client, 1);
        for (size_t i = 0; i < c.pieces; ++i) put_data_(*client, 1, cursor, piece);
        put_data_(*client, 1, cursor, {});
        ASSERT_EQ(count_of_(client->receive()), 1);
        if (kResidentMemoryMeasures) {
            const long peak = gateway_.peak_resident_kib();
            EXPECT_LT(peak - before, 64 * 1024) << "KiB before " << before << ", peak " << peak;
        }
        ASSERT_FALSE(execdir_(*client, "commit").is_error());
        EXPECT_EQ(check.value("select count(*) from " + table + " where id = 1 and " + c.read_back + " = repeat('" +
                              kPattern + "', " + std::to_string(c.pieces * piece.size() / kPatternBytes) + ")"),
                  "1");
        check.exec("delete from " + table);
    }
    EXPECT_EQ(objects_(check), "0");
    client.reset();
    check.exec("drop table " + table);
}

}  // namespace
}  // namespace zr_test
