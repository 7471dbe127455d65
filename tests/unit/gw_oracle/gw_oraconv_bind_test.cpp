// Bind values from a request: the check that refuses hostile values
// (-130001, never an assertion), the slot widths, the bytes each type is
// bound with, OUT parameters going in as NULL and coming back copied into
// reply memory, and the descriptors the conversion makes and gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/err/client_try.h"
#include "common/region/region_alloc.h"
#include "common/sys/zr_err_codes.h"
#include "datatype/datetime.h"
#include "datatype/interval.h"
#include "datatype/number.h"
#include "datatype/number_text.h"
#include "datatype/timestamp.h"
#include "gw_oracle/gw_conv.h"
#include "gw_oracle/gw_type.h"
#include "oci/oci.h"
#include "oci/oci_handles.h"
#include "session_stack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bind kind is the low byte of a type word. An input value is 0, so word(type) with the kind
// left out describes a plain IN parameter.
constexpr uint8_t kIn = 0;
constexpr uint8_t kOut = GW_BIND_KIND_OUT;
constexpr uint8_t kInOut = GW_BIND_KIND_INOUT;
constexpr uint8_t kDeferred = GW_BIND_KIND_DEFERRED;

// Runs `call` under client_try and returns the code it raised, or 0 when it came back normally. A
// status that `call` itself returns is lost here, so convert() has to carry it out through a
// captured variable.
template <typename F>
int32_t raised(F&& call) {
    int32_t code = 0;
    client_try([&] { call(); }, [&](int32_t c) { code = c; });
    return code;
}

// Packs the type above the kind: word(34) is 34 << 8 = 0x2200 with kind 0, and a kind only changes
// the last two hex digits. Going through uint32_t keeps the shift unsigned.
uint32_t word(int32_t type, uint8_t kind = kIn) { return (static_cast<uint32_t>(type) << 8) | kind; }

// Bind values as the decoder leaves them: each field's pointer on its
// length prefix, its length counting prefix and data.
class Values {
public:
    // Must be spelled out, because declaring the copy constructor below suppresses the implicit
    // default one.
    Values() = default;
    // A copy points at its own copies of the fields.
    Values(const Values& other) {
        // A memberwise copy would keep pointers into the fields of `other`, which dangle once it
        // is gone. Adding each field again takes the pointers from this object's own storage. The
        // length comes from the item and not from the field's size, since the two may differ on
        // purpose.
        for (size_t i = 0; i < other.items_.size(); ++i)
            add_field(static_cast<uint32_t>(other.items_[i].f0), other.fields_[i], other.items_[i].f1.len);
    }
    // The implicit assignment would copy the pointers as they are and leave them aimed at the
    // source's fields.
    Values& operator=(const Values&) = delete;

    // Builds a correctly framed field. The wide prefix has two length bytes, so data must be at
    // most 65535 bytes; a longer one would get a prefix that disagrees with its data.
    Values& add(uint32_t type_word, const Bytes& data) {
        Bytes field;
        if (data.size() <= 250) {
            field.push_back(static_cast<uint8_t>(data.size()));
        } else {
            // Marker 254, then the length with its high byte first: 300 bytes give 254, 1, 44, as
            // 1 * 256 + 44 = 300, and a field of 303 bytes.
            field = {254, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
        }
        field.insert(field.end(), data.begin(), data.end());
        return add_field(type_word, field, static_cast<int32_t>(field.size()));
    }
    Values& add_text(uint32_t type_word, const std::string& text) { return add(type_word, Bytes(text.begin(), text.end())); }
    // A field as given, `len` claimed for it.
    Values& add_field(uint32_t type_word, const Bytes& field, int32_t len) {
        // The field is stored first and the pointer taken from the stored copy, because the
        // caller's `field` may be a temporary. Growing a deque at its end does not move its
        // elements, so the pointers of earlier items stay valid.
        fields_.push_back(field);
        zrmsg_struct3_t value{};
        value.f0 = static_cast<int32_t>(type_word);
        // An empty field gets a null pointer together with whatever length was claimed for it.
        value.f1 = {len, fields_.back().empty() ? nullptr : fields_.back().data()};
        items_.push_back(value);
        return *this;
    }
    // The array is valid until the next add, which may reallocate it. Values lie row by row: with
    // 2 columns, items 0 and 1 are row 0, and items 2 and 3 are row 1.
    const zrmsg_struct3_t* get() const { return items_.data(); }
    int32_t count() const { return static_cast<int32_t>(items_.size()); }

private:
    std::deque<Bytes> fields_;
    std::vector<zrmsg_struct3_t> items_;
};

// Returns the number as it travels in a field, its own length byte included: a length byte of 3
// gives 4 bytes. Values::add then puts the field's prefix in front, so a NUMBER field carries two
// lengths that have to agree.
Bytes number_bytes(const char* text) {
    number_t n{};
    number_from_str_ctx(nullptr, &n, 0, text);
    return Bytes(&n.len, &n.len + n.len + 1);
}

// Returns the whole fixed-size array. A DATE has no length byte of its own, so the check can only
// compare the field's size.
Bytes date_bytes(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s) {
    zr_date_t date{};
    zr_date_from_ymdhms(&date, y, mo, d, h, mi, s);
    return Bytes(date.bytes, date.bytes + sizeof date.bytes);
}

// An OCI environment without a server, for descriptors.
class OraConvBind : public ::testing::Test {
protected:
    void SetUp() override {
        allocator_ = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
        ASSERT_EQ(OCIEnvNlsCreate(&handle_.env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0),
                  OCI_SUCCESS);
        // The error handle is allocated from the environment, so the environment has to exist
        // first. No server is attached: descriptors need only these two handles.
        void* err = nullptr;
        ASSERT_EQ(OCIHandleAlloc(handle_.env, &err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
        handle_.err = static_cast<OCIError*>(err);
    }
    void TearDown() override {
        // The error handle belongs to the environment and is freed before it. The region goes last
        // and takes every table made from it; it need not be the one SetUp made, since a test may
        // have put a new one in its place.
        OCIHandleFree(handle_.err, OCI_HTYPE_ERROR);
        OCIHandleFree(handle_.env, OCI_HTYPE_ENV);
        region_alloc_delete(allocator_);
    }

    // A bind table sized from the values, as the bind step makes it.
    gw_tab_t* table(const Values& v, uint32_t rows, uint32_t params) {
        // The order matters: gw_tab_alloc_data is given only the allocator and the table, so the
        // row count and the slot widths must already be in the table. A malformed prefix raises
        // here too, while the widths are being worked out.
        gw_tab_t* tab = gw_tab_create(allocator_, params);
        gw_tab_set_nrows(tab, allocator_, rows);
        gw_tab_set_colwid(tab, params, v.get(), rows);
        gw_tab_alloc_data(allocator_, tab);
        return tab;
    }
    // Checks, sizes and converts; the raised code, or the returned status.
    int32_t convert(const Values& v, uint32_t rows, uint32_t params, gw_tab_t** out = nullptr) {
        // Failures arrive in two ways, as a raised code or as a returned status. When something
        // raises, the assignment to `status` does not happen and it is still 0, so the raised code
        // is what the caller gets.
        int32_t status = 0;
        const int32_t code = raised([&] {
            gw_bind_values_check(rows, params, v.get(), v.count());
            gw_tab_t* tab = table(v, rows, params);
            // Handed out before the conversion, so that a test can look at the table after the
            // conversion failed. It stays unset when the check or the sizing raises.
            if (out != nullptr) *out = tab;
            status = gw_data_conv_to_tgt_type(rows, params, v.get(), tab, &handle_, &made_);
        });
        return code != 0 ? code : status;
    }
    // Slots of a column lie back to back, colwid apart, but only the first datlen bytes of a slot
    // are its value. A NULL therefore reads as an empty vector.
    static Bytes slot(const gw_tab_t* tab, uint32_t col, uint32_t row) {
        const uint8_t* at = tab->data[col] + tab->colwid[col] * row;
        return Bytes(at, at + tab->datlen[col][row]);
    }
    static void* pointer_in(const gw_tab_t* tab, uint32_t col, uint32_t row) {
        void* p;
        // Copied out rather than read through a cast, because the slot is plain bytes with no
        // promise of alignment for a pointer.
        std::memcpy(&p, tab->data[col] + tab->colwid[col] * row, sizeof p);
        return p;
    }

    zr_test::ScopedSessionStack stack_;
    allocator_t* allocator_ = nullptr;
    gw_handle handle_{};
    // Starts at a value the conversion does not store, so an expected 0 or 1 proves that the flag
    // was written.
    uint8_t made_ = 9;
};

// The claimed length is kept apart from the bytes, so a case can lie about it or give a field with
// no bytes at all.
struct HostileCase {
    const char* name;
    uint32_t type_word;
    Bytes field;
    int32_t len;  // claimed field length
};

// Puts a correct one-byte prefix before the bytes, so the framing passes and only the content can
// be refused. {0x03, 0xC1, 0x81} becomes {3, 0x03, 0xC1, 0x81} of length 4: the prefix is right,
// but the number's own length byte promises three bytes and two follow. Meant for at most 250
// bytes.
HostileCase data(const char* name, uint32_t type_word, Bytes bytes) {
    bytes.insert(bytes.begin(), static_cast<uint8_t>(bytes.size()));
    const auto len = static_cast<int32_t>(bytes.size());
    return {name, type_word, bytes, len};
}

TEST_F(OraConvBind, CheckRefusesHostileValuesWithInvalidProtocol) {
    const uint32_t number = word(ZR_TYPE_NUMBER);
    // The length byte 22 matches the 22 bytes after it, one exponent and 21 digits, and each digit
    // is valid by itself. Only the number of digits is left to refuse.
    Bytes twenty_one_digits(23, 0x81);
    twenty_one_digits[0] = 22;
    twenty_one_digits[1] = 0xC1;
    // The digit cases sit just outside the valid range. A positive digit d is stored as 0x80 + d,
    // so 0 to 99 span 0x80 to 0xE3, and 0x7F and 0xE4 are the neighbours. A negative one is 0x80 -
    // d, spanning 0x1D to 0x80, with 0x1C and 0x81 next to it. Among the framing cases, {254, 1,
    // 44, 'a'} promises 300 bytes and holds one.
    const std::vector<HostileCase> cases = {
        {"prefix 251", word(ZR_TYPE_VARCHAR), {251, 0, 0}, 3},
        {"prefix 252", word(ZR_TYPE_VARCHAR), {252, 0, 0}, 3},
        {"prefix 253", word(ZR_TYPE_VARCHAR), {253, 0, 0}, 3},
        {"prefix 255", word(ZR_TYPE_VARCHAR), {255, 0, 0}, 3},
        {"prefix past the field", word(ZR_TYPE_VARCHAR), {5, 'a', 'b'}, 3},
        {"prefix short of the field", word(ZR_TYPE_VARCHAR), {1, 'a', 'b'}, 3},
        {"wide prefix cut", word(ZR_TYPE_VARCHAR), {254, 1}, 2},
        {"wide prefix past the field", word(ZR_TYPE_VARCHAR), {254, 1, 44, 'a'}, 4},
        {"empty field", word(ZR_TYPE_VARCHAR), {}, 0},
        {"type code 34", word(34), {0}, 1},
        {"type word all ones", 0xFFFFFFFFu, {0}, 1},
        data("DATE of 7 bytes", word(ZR_TYPE_DATE), Bytes(7, 1)),
        data("TIMESTAMP of 11 bytes", word(ZR_TYPE_TIMESTAMP), Bytes(11, 1)),
        data("YEAR TO MONTH of 6 bytes", word(ZR_TYPE_ITV_YTM), Bytes(6, 1)),
        data("DAY TO SECOND of 8 bytes", word(ZR_TYPE_ITV_DTS), Bytes(8, 1)),
        data("NUMBER length byte 23", number, Bytes(24, 0xC1)),
        data("NUMBER shorter than its length byte", number, {0x03, 0xC1, 0x81}),
        data("NUMBER longer than its length byte", number, {0x02, 0xC1, 0x81, 0x81}),
        data("NUMBER positive digit 0x7F", number, {0x02, 0xC1, 0x7F}),
        data("NUMBER positive digit 0xE4", number, {0x02, 0xC1, 0xE4}),
        data("NUMBER negative digit 0x1C", number, {0x03, 0x3E, 0x1C, 0xF0}),
        data("NUMBER negative digit 0x81", number, {0x03, 0x3E, 0x81, 0xF0}),
        data("NUMBER negative without terminator", number, {0x02, 0x3E, 0x7F}),
        data("NUMBER zero of another exponent", number, {0x01, 0xC1}),
        data("NUMBER leading zero digit", number, {0x03, 0xC1, 0x80, 0x81}),
        data("NUMBER of 21 digit bytes", number, twenty_one_digits),
    };
    for (const HostileCase& c : cases) {
        Values v;
        v.add_field(c.type_word, c.field, c.len);
        // Only the check runs, with no table made, so the refusal cannot come from the sizing or
        // the conversion.
        EXPECT_EQ(raised([&] { gw_bind_values_check(1, 1, v.get(), v.count()); }), ERROR_GW_INVALID_PROTOCOL)
            << c.name;
    }
}

TEST_F(OraConvBind, CheckRefusesCountsAndTypesThatDifferFromRowZero) {
    Values two;
    two.add_text(word(ZR_TYPE_VARCHAR), "a").add_text(word(ZR_TYPE_CHAR), "b");
    // Two rows of one column need two values, so the count is right, but row 1 is a CHAR where row
    // 0 is a VARCHAR. The same two values pass below as one row of two columns, because types may
    // differ between columns.
    EXPECT_EQ(raised([&] { gw_bind_values_check(2, 1, two.get(), two.count()); }), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(raised([&] { gw_bind_values_check(0, 2, two.get(), two.count()); }), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(raised([&] { gw_bind_values_check(1, 3, two.get(), two.count()); }), ERROR_GW_INVALID_PROTOCOL);
    // A negative count must not pass as its absolute value or as a huge unsigned one.
    EXPECT_EQ(raised([&] { gw_bind_values_check(1, 2, two.get(), -2); }), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(raised([&] { gw_bind_values_check(1, 2, two.get(), two.count()); }), 0);
    Values kinds;
    // The type is the same and only the kind differs: the whole type word has to match that of row
    // 0.
    kinds.add_text(word(ZR_TYPE_VARCHAR), "a").add_text(word(ZR_TYPE_VARCHAR, kOut), "b");
    EXPECT_EQ(raised([&] { gw_bind_values_check(2, 1, kinds.get(), kinds.count()); }), ERROR_GW_INVALID_PROTOCOL);
}

TEST_F(OraConvBind, CheckAcceptsNullsOutAndDeferredValuesOfAnySize) {
    // The short OUT DATE and the INOUT NUMBER whose length byte promises nine missing bytes would
    // be refused as IN values. They pass because the content of a value that goes out is not
    // looked at. A NUMBER may be NULL in two ways, as an empty field or as a single zero length
    // byte.
    Values v;
    v.add(word(ZR_TYPE_NUMBER), {})
        .add(word(ZR_TYPE_NUMBER), {0x00})
        .add(word(ZR_TYPE_DATE), {})
        .add(word(ZR_TYPE_DATE, kOut), Bytes(3, 0))
        .add(word(ZR_TYPE_NUMBER, kInOut), {0x09})
        .add(word(ZR_TYPE_CLOB, kDeferred), {})
        .add(word(ZR_TYPE_VARCHAR), Bytes(300, 'x'))
        .add(word(ZR_TYPE_NUMBER), number_bytes("-1.0000000000000000000000000000000000001"));
    EXPECT_EQ(raised([&] { gw_bind_values_check(1, 8, v.get(), v.count()); }), 0);
}

TEST_F(OraConvBind, ConversionRefusesUncheckedHostileValuesWithoutAsserting) {
    const Bytes fields[] = {{0x02, 0xC1, 0x7F}, {0x03, 0x3E, 0x1C, 0xF0}, {0x01, 0xC1}};
    for (const Bytes& bad : fields) {
        Values v;
        v.add(word(ZR_TYPE_NUMBER), bad);
        // gw_bind_values_check is left out on purpose: the conversion has to refuse malformed
        // digits by itself, with the same code.
        int32_t code = raised([&] {
            gw_tab_t* tab = table(v, 1, 1);
            gw_data_conv_to_tgt_type(1, 1, v.get(), tab, &handle_, &made_);
        });
        EXPECT_EQ(code, ERROR_GW_INVALID_PROTOCOL);
    }
    Values prefix;
    prefix.add_field(word(ZR_TYPE_VARCHAR), {255, 0}, 2);
    // A bad prefix is already refused while the table is sized, before any conversion.
    EXPECT_EQ(raised([&] { table(prefix, 1, 1); }), ERROR_GW_INVALID_PROTOCOL);
}

struct WidthCase {
    const char* name;
    uint32_t type_word;
    std::vector<size_t> lengths;  // one value per row
    uint64_t width;
};

TEST_F(OraConvBind, SlotWidthsFollowTheLongestValueOrWhatComesBack) {
    // For text the width is twice the longest length plus one: 2 * (11 + 1) = 24 for VARCHAR and 2
    // * (3 + 1) = 8 for NVARCHAR. Inline LONG and LOB values take exactly their longest length,
    // but at least 1. OUT and INOUT text ignores the value sent, since the slot must hold what
    // comes back. 70000 - 4465 is 65535, the most a wide prefix can state.
    const WidthCase cases[] = {
        {"VARCHAR rows of different lengths", word(ZR_TYPE_VARCHAR), {3, 11, 0}, 24},
        {"NVARCHAR of 3 bytes", word(ZR_TYPE_NVARCHAR), {3}, 8},
        {"OUT VARCHAR", word(ZR_TYPE_VARCHAR, kOut), {5}, 32767},
        {"INOUT NVARCHAR", word(ZR_TYPE_NVARCHAR, kInOut), {0}, 32767},
        {"inline LONG", word(ZR_TYPE_LONG), {100, 3000}, 3000},
        {"inline LONG RAW", word(ZR_TYPE_LONG_RAW), {5}, 5},
        {"inline BLOB", word(ZR_TYPE_BLOB), {70000 - 4465}, 70000 - 4465},
        {"inline CLOB, empty", word(ZR_TYPE_CLOB), {0}, 1},
        {"deferred LONG", word(ZR_TYPE_LONG, kDeferred), {0}, 64},
        {"deferred CLOB", word(ZR_TYPE_CLOB, kDeferred), {0}, 8},
        {"NUMBER", word(ZR_TYPE_NUMBER), {0}, 23},
        {"OUT NUMBER", word(ZR_TYPE_NUMBER, kOut), {0}, 23},
        {"OUT DATE", word(ZR_TYPE_DATE, kOut), {0}, sizeof(OCIDate)},
        {"OUT TIMESTAMP", word(ZR_TYPE_TIMESTAMP, kOut), {0}, 64},
        {"OUT DAY TO SECOND", word(ZR_TYPE_ITV_DTS, kOut), {0}, 64},
        {"OUT LONG", word(ZR_TYPE_LONG, kOut), {0}, 32760},
    };
    for (const WidthCase& c : cases) {
        Values v;
        for (size_t len : c.lengths) v.add(c.type_word, Bytes(len, 'x'));
        gw_tab_t* tab = nullptr;
        ASSERT_EQ(raised([&] {
                      // Neither a row count nor data is set in the table, because the sizing takes
                      // the number of rows as an argument and only the widths are read.
                      tab = gw_tab_create(allocator_, 1);
                      gw_tab_set_colwid(tab, 1, v.get(), static_cast<uint32_t>(c.lengths.size()));
                  }),
                  0)
            << c.name;
        EXPECT_EQ(tab->colwid[0], c.width) << c.name;
        // The table keeps the whole type word, kind included. Its nout counts OUT and INOUT
        // columns; a deferred value is input and does not count.
        EXPECT_EQ(tab->types[0], c.type_word) << c.name;
        const bool out = gw_bind_kind(c.type_word) == kOut || gw_bind_kind(c.type_word) == kInOut;
        EXPECT_EQ(tab->nout, out ? 1u : 0u) << c.name;
    }
    // LOBs are taken as input, inline or deferred, but an OUT LOB is already refused when the
    // slots are sized.
    for (int32_t lob : {ZR_TYPE_BLOB, ZR_TYPE_CLOB}) {
        Values v;
        v.add(word(lob, kOut), {});
        gw_tab_t* tab = gw_tab_create(allocator_, 1);
        EXPECT_EQ(raised([&] { gw_tab_set_colwid(tab, 1, v.get(), 1); }), ERROR_GW_NOT_SUPPORTTED_DATA_TYPE);
    }
}

TEST_F(OraConvBind, OneLongValueAmongManyShortOnesCannotBlowTheTableUp) {
    // Every slot takes the widest row: 8193 rows of 128 KiB slots pass 1 GiB.
    Values v;
    v.add(word(ZR_TYPE_VARCHAR), Bytes(65535, 'x'));
    for (int row = 1; row < 8193; ++row) v.add(word(ZR_TYPE_VARCHAR), {});
    gw_tab_t* tab = gw_tab_create(allocator_, 1);
    // The slot is 2 * (65535 + 1) = 131072 bytes and 8192 of them are exactly 1 GiB, so 8193 rows
    // pass it. The 8191 rows below leave one slot's room, and the same long value is then
    // accepted.
    EXPECT_EQ(raised([&] { gw_tab_set_colwid(tab, 1, v.get(), 8193); }), ERROR_OUT_OF_PHYSICAL_MEM);
    EXPECT_EQ(raised([&] { gw_tab_set_colwid(tab, 1, v.get(), 8191); }), 0);
}

// A batch's chunk: the rows whose table, every slot as wide as its
// column's widest, stays within the bound; never fewer than one.
TEST_F(OraConvBind, ChunkEndsBeforeTheRowWhoseTableWouldPassTheBound) {
    struct Case {
        const char* name;
        uint32_t type_word;
        std::vector<size_t> lengths;  // one value per row
        uint64_t max_bytes;
        uint32_t rows;
    };
    // A VARCHAR of 11 bytes takes a 24-byte slot, an OUT VARCHAR 32767; each
    // slot has 4 bytes of length and indicator besides.
    const Case cases[] = {
        {"every row within the bound", word(ZR_TYPE_VARCHAR), std::vector<size_t>(10, 11), 10 * 28, 10},
        {"a long value widens every slot", word(ZR_TYPE_VARCHAR), {11, 11, 11, 400, 11}, 100, 3},
        {"a first row wider than the bound runs alone", word(ZR_TYPE_VARCHAR), {400, 11}, 100, 1},
        {"OUT slots take their whole width", word(ZR_TYPE_VARCHAR, kOut), std::vector<size_t>(5, 0),
         3 * (32767 + 4), 3},
    };
    // The bound itself is still allowed: ten rows of 24 + 4 bytes make exactly 280, and three OUT
    // rows make exactly 3 * 32771. The OUT values are empty, so their size comes from the slot
    // width and not from the data.
    for (const Case& c : cases) {
        Values v;
        for (size_t len : c.lengths) v.add(c.type_word, Bytes(len, 'x'));
        uint32_t rows = 0;
        ASSERT_EQ(raised([&] {
                      rows = gw_bind_rows_within(static_cast<uint32_t>(c.lengths.size()), 1, v.get(), c.max_bytes);
                  }),
                  0)
            << c.name;
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

// A NULL is written here as no bound bytes with indicator -1, as slot() reads only datlen bytes.
struct BindCase {
    const char* name;
    uint32_t type_word;
    Bytes value;
    Bytes bound;  // the slot's bytes, its length
    int16_t indicator;
};

TEST_F(OraConvBind, EachTypeIsBoundInItsOracleForm) {
    // Oracle stores a negative digit d as 101 - d: 1 is 0x64, 0 is 0x65, and the last pair, 10, is
    // 0x5B. Length byte 0x15 counts the exponent and 20 digits. With all 20 digits in use the
    // closing 0x66 is left out, while the short -1 below has it.
    const Bytes long_negative_ora = {0x15, 0x3E, 0x64, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65,
                                     0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x5B};
    // DATE takes Oracle's seven bytes: century and year plus 100, and hour, minute and second plus
    // 1, so 2024 is 120, 124 and 13:14:15 is 14, 15, 16. Before Christ the parts are subtracted:
    // 100 - 47 = 53 and 100 - 12 = 88. NVARCHAR units have their bytes swapped. The terminator of
    // VARCHAR and NVARCHAR is part of the bound length; CHAR has none.
    const std::vector<BindCase> cases = {
        {"NUMBER -1", word(ZR_TYPE_NUMBER), {0x03, 0x3E, 0x7F, 0xF0}, {0x03, 0x3E, 0x64, 0x66}, 0},
        {"NUMBER zero", word(ZR_TYPE_NUMBER), {0x01, 0x80}, {0x01, 0x80}, 0},
        {"NUMBER 20-digit negative", word(ZR_TYPE_NUMBER), number_bytes("-1.0000000000000000000000000000000000001"),
         long_negative_ora, 0},
        {"NUMBER empty", word(ZR_TYPE_NUMBER), {}, {}, -1},
        {"NUMBER length byte 0", word(ZR_TYPE_NUMBER), {0x00}, {}, -1},
        {"CHAR", word(ZR_TYPE_CHAR), {'a', 'b'}, {'a', 'b'}, 0},
        {"VARCHAR", word(ZR_TYPE_VARCHAR), {'a', 'b', 'c'}, {'a', 'b', 'c', 0}, 0},
        {"VARCHAR empty", word(ZR_TYPE_VARCHAR), {}, {}, -1},
        {"NVARCHAR", word(ZR_TYPE_NVARCHAR), {0x00, 0x41, 0xD8, 0x3D}, {0x41, 0x00, 0x3D, 0xD8, 0, 0}, 0},
        {"inline LONG", word(ZR_TYPE_LONG), {'x', 'y', 'z'}, {'x', 'y', 'z'}, 0},
        {"inline LONG RAW", word(ZR_TYPE_LONG_RAW), {0, 1, 0}, {0, 1, 0}, 0},
        {"inline CLOB", word(ZR_TYPE_CLOB), {'c'}, {'c'}, 0},
        {"DATE", word(ZR_TYPE_DATE), date_bytes(2024, 2, 29, 13, 14, 15), {120, 124, 2, 29, 14, 15, 16}, 0},
        {"DATE BC", word(ZR_TYPE_DATE), date_bytes(-4712, 1, 1, 0, 0, 0), {53, 88, 1, 1, 1, 1, 1}, 0},
        {"DATE empty", word(ZR_TYPE_DATE), {}, {}, -1},
        {"empty RAW", word(ZR_TYPE_RAW), {}, {}, -1},
    };
    for (const BindCase& c : cases) {
        Values v;
        v.add(c.type_word, c.value);
        gw_tab_t* tab = nullptr;
        ASSERT_EQ(convert(v, 1, 1, &tab), 0) << c.name;
        EXPECT_EQ(tab->indicators[0][0], c.indicator) << c.name;
        EXPECT_EQ(slot(tab, 0, 0), c.bound) << c.name;
        // None of these types needs a descriptor, so the caller is told that there is nothing to
        // free.
        EXPECT_EQ(made_, 0) << c.name;
    }
}

TEST_F(OraConvBind, NumberLengthIsEachRowsOwn) {
    Values v;
    v.add(word(ZR_TYPE_NUMBER), {0x01, 0x80})
        .add(word(ZR_TYPE_NUMBER), number_bytes("12345678901234567890123456789012345678"))
        .add(word(ZR_TYPE_NUMBER), {});
    gw_tab_t* tab = nullptr;
    ASSERT_EQ(convert(v, 3, 1, &tab), 0);
    EXPECT_EQ(tab->datlen[0][0], 2);
    // The 38 digits make 19 digit bytes, and the exponent and the length byte bring that to 21.
    // The bound length counts the length byte, which is why zero, with nothing but an exponent,
    // has 2.
    EXPECT_EQ(tab->datlen[0][1], 21);
    EXPECT_EQ(tab->datlen[0][2], 0);
    EXPECT_EQ(tab->indicators[0][2], -1);
}

TEST_F(OraConvBind, RawTimeBinaryFloatsAndZoneKindsAreRefusedAsInput) {
    // RAW is refused only when it holds a value: an empty one is bound as NULL. The timestamps
    // with a zone have a code of their own, apart from the types that are not supported.
    const std::pair<uint32_t, int32_t> cases[] = {
        {word(ZR_TYPE_RAW), ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
        {word(ZR_TYPE_TIME), ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
        {word(ZR_TYPE_BINARY_FLOAT), ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
        {word(ZR_TYPE_BINARY_DOUBLE), ERROR_GW_NOT_SUPPORTTED_DATA_TYPE},
        {word(ZR_TYPE_TIMESTAMP_TZ), ERROR_NOT_IMPLEMENTED},
        {word(ZR_TYPE_TIMESTAMP_LTZ), ERROR_NOT_IMPLEMENTED},
    };
    for (const auto& [type_word, code] : cases) {
        Values v;
        v.add(type_word, Bytes(8, 1));
        EXPECT_EQ(convert(v, 1, 1), code) << (type_word >> 8);
    }
}

// The longest text a field carries, with its terminator, is one byte more
// than a bound length can say: the length stays at its maximum, covering
// every byte before the terminator, instead of wrapping to a NULL.
TEST_F(OraConvBind, TextFillingItsFieldKeepsEveryByte) {
    struct Case {
        int32_t type;
        size_t bytes;
        size_t terminator;
    };
    // Both cases come to 65536 bytes with their terminator, one more than 16 bits hold. NVARCHAR
    // stops at 65534 because its units are two bytes wide.
    for (const Case& c : {Case{ZR_TYPE_VARCHAR, 65535, 1}, Case{ZR_TYPE_NVARCHAR, 65534, 2}}) {
        Values v;
        v.add(word(c.type), Bytes(c.bytes, 'x'));
        gw_tab_t* tab = nullptr;
        ASSERT_EQ(convert(v, 1, 1, &tab), 0) << c.bytes;
        EXPECT_EQ(tab->indicators[0][0], 0) << c.bytes;
        EXPECT_EQ(tab->datlen[0][0], 65535) << c.bytes;
        const uint8_t* at = tab->data[0];
        // The terminator is looked for behind the text itself and not by datlen, which stops at
        // 65535 and so leaves out its last byte.
        EXPECT_EQ(Bytes(at + c.bytes, at + c.bytes + c.terminator), Bytes(c.terminator, 0)) << c.bytes;
    }
}

// A terminator would end zero-terminated text at a NUL it holds: such a
// value is refused whole, with ORA-01460's code, never bound cut. In UTF-16
// only a whole zero unit is a NUL, not the zero bytes of other characters.
TEST_F(OraConvBind, TerminatedTextHoldingANulIsRefusedWhole) {
    struct Case {
        const char* name;
        int32_t type;
        Bytes value;
        int32_t code;
    };
    // In the last case the bytes 01 00 00 41 have two zeros side by side, but they belong to
    // different units, U+0100 and U+0041. A search for two zero bytes at any offset would refuse
    // this value wrongly; the units have to be compared at even offsets.
    const Case cases[] = {
        {"VARCHAR, NUL inside", ZR_TYPE_VARCHAR, {'a', 0, 'b'}, ERROR_GW_ORA_EXECUTE_ERROR},
        {"VARCHAR, NUL last", ZR_TYPE_VARCHAR, {'a', 'b', 0}, ERROR_GW_ORA_EXECUTE_ERROR},
        {"NCHAR, U+0000 first", ZR_TYPE_NCHAR, {0, 0, 0, 'a'}, ERROR_GW_ORA_EXECUTE_ERROR},
        {"NVARCHAR, U+0100 U+0041", ZR_TYPE_NVARCHAR, {0x01, 0, 0, 0x41}, 0},
    };
    for (const Case& c : cases) {
        Values v;
        v.add(word(c.type), c.value);
        EXPECT_EQ(convert(v, 1, 1), c.code) << c.name;
    }
}

TEST_F(OraConvBind, OutParametersGoInAsNullWithTheirSlotUntouched) {
    Values v;
    // The INOUT number has a digit below the valid range, which would raise if its value were
    // converted as input.
    v.add(word(ZR_TYPE_VARCHAR, kOut), {'a', 'b'}).add(word(ZR_TYPE_NUMBER, kInOut), {0x02, 0xC1, 0x7F});
    gw_tab_t* tab = nullptr;
    // An OUT value's bytes are never read: not even a malformed NUMBER.
    ASSERT_EQ(convert(v, 1, 2, &tab), 0);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(tab->indicators[c][0], -1);
        EXPECT_EQ(tab->data[c][0], 0);
    }
    EXPECT_EQ(tab->nout, 2u);
}

TEST_F(OraConvBind, TimestampsGetDescriptorsButNotWhenNull) {
    zr_timestamp_t ts{};
    zr_timestamp_from_fields(&ts, 2024, 1, 2, 3, 4, 5, 123456789);
    Values v;
    v.add(word(ZR_TYPE_TIMESTAMP), Bytes(ts.bytes, ts.bytes + sizeof ts.bytes)).add(word(ZR_TYPE_TIMESTAMP), {});
    gw_tab_t* tab = nullptr;
    // Two rows of one column, so the NULL lies in the same column as the value, and the flag is
    // set although only one of the two rows has a descriptor.
    ASSERT_EQ(convert(v, 2, 1, &tab), 0);
    EXPECT_EQ(made_, 1);
    void* descriptor = pointer_in(tab, 0, 0);
    ASSERT_NE(descriptor, nullptr);
    // The descriptor is read through the type that oci/oci_handles.h declares, which shows the
    // stored fields directly.
    const auto* datetime = static_cast<const OCIDateTime*>(descriptor);
    ASSERT_TRUE(datetime->constructed);
    const oci::DateTime& value = datetime->value;
    EXPECT_EQ((std::vector<int>{value.year, value.month, value.day, value.hour, value.minute, value.second}),
              (std::vector<int>{2024, 1, 2, 3, 4, 5}));
    EXPECT_EQ(value.nanos, 123456789u);
    EXPECT_FALSE(value.has_tz);
    EXPECT_EQ(tab->datlen[0][0], sizeof(void*));
    EXPECT_EQ(tab->indicators[0][0], 0);
    // The slot of a NULL must hold a null pointer, so that cleaning up the column does not free
    // stray bytes as a descriptor.
    EXPECT_EQ(pointer_in(tab, 0, 1), nullptr);
    EXPECT_EQ(tab->indicators[0][1], -1);
    // The test frees the descriptor itself: it is an OCI object, and deleting the region gives
    // back only the slot that points at it.
    EXPECT_EQ(OCIDescriptorFree(descriptor, OCI_DTYPE_TIMESTAMP), OCI_SUCCESS);
}

// Intervals are bound as descriptors holding the value, an OUT one as an
// empty descriptor for the value to come back in; a NULL has none.
TEST_F(OraConvBind, IntervalsGetDescriptorsHoldingTheirValue) {
    zr_itv_dts_t dts{};
    raised([&] { zr_itv_dts_from_str(&dts, "-3 04:05:06.789", 15, ZR_ITV_DAY_TO_SECOND, 9, 9); });
    Values v;
    v.add(word(ZR_TYPE_ITV_YTM), {0x40, 0, 0, 1, 13})   // +1-02
        .add(word(ZR_TYPE_ITV_DTS), Bytes(dts.bytes, dts.bytes + sizeof dts.bytes))
        .add(word(ZR_TYPE_ITV_YTM), {})
        .add(word(ZR_TYPE_ITV_DTS, kOut), {});
    gw_tab_t* tab = nullptr;
    ASSERT_EQ(convert(v, 1, 4, &tab), 0);
    EXPECT_EQ(made_, 1);
    const auto* ytm = static_cast<const OCIInterval*>(pointer_in(tab, 0, 0));
    ASSERT_NE(ytm, nullptr);
    EXPECT_EQ(ytm->type, static_cast<ub4>(OCI_DTYPE_INTERVAL_YM));
    EXPECT_EQ((std::vector<long long>{ytm->value.negative, ytm->value.years, ytm->value.months}),
              (std::vector<long long>{0, 1, 2}));
    const auto* ds = static_cast<const OCIInterval*>(pointer_in(tab, 1, 0));
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->type, static_cast<ub4>(OCI_DTYPE_INTERVAL_DS));
    // The sign is held apart from the fields, so the days are 3 and not -3, and .789 of a second
    // is 789000000 nanoseconds.
    EXPECT_EQ((std::vector<long long>{ds->value.negative, ds->value.days, ds->value.hours, ds->value.minutes,
                                      ds->value.seconds, ds->value.nanos}),
              (std::vector<long long>{1, 3, 4, 5, 6, 789000000}));
    EXPECT_EQ(tab->indicators[1][0], 0);
    EXPECT_EQ(pointer_in(tab, 2, 0), nullptr);
    EXPECT_EQ(tab->indicators[2][0], -1);
    // This column has both a descriptor and the NULL indicator, so the indicator alone does not
    // tell whether there is something to free; the pointer in the slot does.
    EXPECT_NE(pointer_in(tab, 3, 0), nullptr);
    EXPECT_EQ(tab->indicators[3][0], -1);
    gw_bind_table_free_descriptors(tab);
    // Freed slots are zeroed as well, so going over the table again finds no pointer to free
    // twice. The NULL column, which had none, passes through unharmed.
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(pointer_in(tab, c, 0), nullptr) << c;
}

TEST_F(OraConvBind, DeferredLobsGetEmptyLocatorsAndLongsAMarker) {
    Values v;
    v.add(word(ZR_TYPE_CLOB, kDeferred), {}).add(word(ZR_TYPE_LONG, kDeferred), {});
    gw_tab_t* tab = nullptr;
    ASSERT_EQ(convert(v, 1, 2, &tab), 0);
    // The flag is set for the CLOB's locator. The deferred LONG has no descriptor: its slot starts
    // with a zero byte and its indicator is 0, so it is not bound as NULL.
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(tab->datlen[0][0], 8);
    void* locator = pointer_in(tab, 0, 0);
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(OCIDescriptorFree(locator, OCI_DTYPE_LOB), OCI_SUCCESS);
    EXPECT_EQ(tab->indicators[1][0], 0);
    EXPECT_EQ(tab->data[1][0], 0);
}

// A failure after descriptors were made: they are freed, their slots
// zeroed and the flag stays 0, so the caller has nothing to free.
TEST_F(OraConvBind, FailureGivesBackTheDescriptorsMadeBeforeIt) {
    zr_timestamp_t ts{};
    zr_timestamp_from_fields(&ts, 2024, 1, 2, 3, 4, 5, 0);
    const Bytes good(ts.bytes, ts.bytes + sizeof ts.bytes);
    Bytes bad_nanos = good;  // 2^32 - 1 nanoseconds: OCIDateTimeConstruct refuses
    // The nanoseconds are the last four of the timestamp's twelve bytes, and the month is the byte
    // at index 2.
    std::memset(bad_nanos.data() + 8, 0xFF, 4);
    Bytes bad_month = good;
    bad_month[2] = 13;
    struct {
        const char* name;
        Values values;
        uint32_t params;
    } cases[] = {
        {"construct fails", Values().add(word(ZR_TYPE_TIMESTAMP), good).add(word(ZR_TYPE_TIMESTAMP), bad_nanos), 1},
        {"invalid month raises", Values().add(word(ZR_TYPE_TIMESTAMP), good).add(word(ZR_TYPE_TIMESTAMP), bad_month),
         1},
        {"later column raises",
         Values().add(word(ZR_TYPE_TIMESTAMP), good).add(word(ZR_TYPE_RAW), {1}).add(word(ZR_TYPE_TIMESTAMP), good)
             .add(word(ZR_TYPE_RAW), {2}),
         2},
    };
    for (auto& c : cases) {
        gw_tab_t* tab = nullptr;
        // Set again for each case, so that the 0 expected below was written by this conversion and
        // is not left from the one before.
        made_ = 9;
        // Compared with 0 only, because one case fails through a returned status and the others
        // raise codes of their own.
        EXPECT_NE(convert(c.values, 2, c.params, &tab), 0) << c.name;
        // convert hands out the table after the check and the sizing, so a table here means that
        // the failure came from the conversion itself.
        ASSERT_NE(tab, nullptr) << c.name;
        EXPECT_EQ(made_, 0) << c.name;
        EXPECT_EQ(pointer_in(tab, 0, 0), nullptr) << c.name;
    }
}

TEST_F(OraConvBind, OutValuesAreConvertedAndCopiedIntoReplyMemory) {
    Values v;
    // Column 1 is plain input and gives no reply value. Seven columns therefore make six values,
    // and from there on a value's index is one below its column's.
    v.add(word(ZR_TYPE_NUMBER, kOut), {})
        .add(word(ZR_TYPE_VARCHAR), {'i', 'n'})
        .add(word(ZR_TYPE_VARCHAR, kInOut), {})
        .add(word(ZR_TYPE_DATE, kOut), {})
        .add(word(ZR_TYPE_TIMESTAMP, kOut), {})
        .add(word(ZR_TYPE_NUMBER, kOut), {})
        .add(word(ZR_TYPE_NVARCHAR, kOut), {});
    gw_tab_t* tab = nullptr;
    ASSERT_EQ(convert(v, 1, 7, &tab), 0);
    // What Oracle writes back: -1; "out"; a DATE; the server's text of a
    // whole second; a NULL NUMBER whose length was left; UTF-16 "A".
    const uint8_t minus_one[] = {0x03, 0x3E, 0x64, 0x66};
    std::memcpy(tab->data[0], minus_one, sizeof minus_one);
    tab->datlen[0][0] = sizeof minus_one;
    tab->indicators[0][0] = 0;
    // Four bytes are copied but the length is 3: the terminator is in the slot and must not reach
    // the reply.
    std::memcpy(tab->data[2], "out", 4);
    tab->datlen[2][0] = 3;
    tab->indicators[2][0] = 0;
    OCIDate date{};
    date.OCIDateYYYY = 2024;
    date.OCIDateMM = 2;
    date.OCIDateDD = 29;
    std::memcpy(tab->data[3], &date, sizeof date);
    tab->datlen[3][0] = sizeof date;
    tab->indicators[3][0] = 0;
    std::memcpy(tab->data[4], "2024-01-02 03:04:05", 20);
    tab->datlen[4][0] = 19;
    tab->indicators[4][0] = 0;
    // Only the length is changed. The indicator is still the -1 that the conversion set for an OUT
    // value, and it has to win over the stale length.
    tab->datlen[5][0] = 22;
    std::memcpy(tab->data[6], "A\0", 2);
    tab->datlen[6][0] = 2;
    tab->indicators[6][0] = 0;

    allocator_t* binds = allocator_;
    // A region apart from that of the binds, so the binds can be deleted while the reply lives on.
    allocator_t* reply_memory = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    gw_msgbuf_t reply{};
    reply.msg.allocator = reply_memory;
    gw_csr_t csr{};
    csr.binds = tab;
    zrmsg_struct6_t* values = nullptr;
    int32_t count = -1;
    ASSERT_EQ(raised([&] { count = gw_type_conv_outparam_to_zr_type(&reply, &csr, &values); }), 0);
    // The bind table goes with the cursor before the reply is sent.
    region_alloc_delete(binds);
    // Gives TearDown a live region to delete; the old pointer would be deleted a second time.
    allocator_ = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
    ASSERT_EQ(count, 6);
    auto bytes = [&](int i) {
        const auto* p = reinterpret_cast<const uint8_t*>(values[i].f1.ptr);
        return Bytes(p, p + values[i].f1.len);
    };
    EXPECT_EQ(values[0].f0, ZR_TYPE_NUMBER);
    // The digit goes back from Oracle's form: 0x64 is 100, 101 - 100 = 1, and 0x80 - 1 = 0x7F. The
    // terminator changes from 0x66 to 0xF0.
    EXPECT_EQ(bytes(0), (Bytes{0x03, 0x3E, 0x7F, 0xF0}));
    EXPECT_EQ(bytes(1), (Bytes{'o', 'u', 't'}));
    EXPECT_EQ(bytes(2), (Bytes{120, 124, 2, 29, 0, 0, 0, 0}));
    // The text has no fraction, so the four bytes of nanoseconds are zero.
    EXPECT_EQ(bytes(3), (Bytes{120, 124, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values[3].f0, ZR_TYPE_TIMESTAMP);
    // A NULL number is sent as a single zero length byte and not as an empty value.
    EXPECT_EQ(bytes(4), Bytes{0x00});
    EXPECT_EQ(bytes(5), (Bytes{0x00, 'A'}));
    EXPECT_EQ(values[5].f2.count, 0);
    region_alloc_delete(reply_memory);
}

TEST_F(OraConvBind, NoOutParametersGiveNoValues) {
    Values v;
    v.add_text(word(ZR_TYPE_VARCHAR), "x");
    gw_tab_t* tab = nullptr;
    ASSERT_EQ(convert(v, 1, 1, &tab), 0);
    gw_msgbuf_t reply{};
    reply.msg.allocator = allocator_;
    gw_csr_t csr{};
    // Any pointer that is not null will do: it is not followed, and it shows that the call itself
    // sets `values` to null. The first call has a cursor without a bind table, the second a table
    // without OUT columns.
    zrmsg_struct6_t* values = reinterpret_cast<zrmsg_struct6_t*>(&csr);
    EXPECT_EQ(gw_type_conv_outparam_to_zr_type(&reply, &csr, &values), 0);
    EXPECT_EQ(values, nullptr);
    csr.binds = tab;
    EXPECT_EQ(gw_type_conv_outparam_to_zr_type(&reply, &csr, &values), 0);
    EXPECT_EQ(values, nullptr);
}

}  // namespace
