// The catalogue as the library holds it: the counts its definition promises,
// the record sizes, the names, and what the setters store.
#include <gtest/gtest.h>

#include <cstring>

#include "common/err/client_try.h"
#include "common/sys/zr_err_codes.h"
#include "session_stack.h"
#include "zrmsg/zrmsg.h"
#include "zrmsg/zrmsg_meta.h"
#include "zrmsg_test_util.h"

namespace {

using zrmsg_test::Record;

// The counts are pinned so that a type or field added, lost or given another kind shows up here.
// Whoever changes the catalogue on purpose must change these numbers with it.
TEST(ZrmsgCatalogue, HoldsEveryTypeAndStructureWithTheirFieldCounts) {
    EXPECT_EQ(ZRMSG_TYPE_COUNT, 346);
    EXPECT_EQ(ZRMSG_STRUCT_COUNT, 42);
    int without_fields = 0;
    // Indexed by the field's kind code, so the five codes must stay within 0 to 4.
    int code_rows[5] = {};
    for (const zrmsg_meta_t& meta : zrmsg_meta_table) {
        without_fields += meta.field_cnt == 0;
        for (int32_t i = 0; i < meta.field_cnt; ++i) code_rows[meta.fields[i].type]++;
    }
    EXPECT_EQ(without_fields, 35);
    EXPECT_EQ(code_rows[ZRMSG_FIELD_INT], 651);
    EXPECT_EQ(code_rows[ZRMSG_FIELD_STR], 273);
    // No row of this table holds variable bytes directly; the setter test further down reaches
    // them through an element structure.
    EXPECT_EQ(code_rows[ZRMSG_FIELD_VBYTES], 0);
    EXPECT_EQ(code_rows[ZRMSG_FIELD_FIXED], 34);
    EXPECT_EQ(code_rows[ZRMSG_FIELD_ARRAY], 69);
}

// These are sizes of the records in memory, not of the encoded messages. The maximum is checked
// against every type, so a larger record fails here with its name.
TEST(ZrmsgCatalogue, LargestRecordIsTheLogonRequestAt176Bytes) {
    EXPECT_EQ(zrmsg_get_max_msg_size(), 176);
    EXPECT_EQ(zrmsg_get_msg_size(ZRMSG_AUTH_REQ), 176);
    for (int32_t type = 0; type < ZRMSG_TYPE_COUNT; ++type)
        EXPECT_LE(zrmsg_get_msg_size(type), 176) << zrmsg_get_type_name(type);
    // Records begin with the header; a type without fields is the header alone.
    EXPECT_EQ(zrmsg_get_msg_size(ZRMSG_COMMIT), static_cast<int32_t>(sizeof(zrmsg_t)));
    // The tests' own Record must have room for the largest type, or a setter would write past its
    // storage.
    EXPECT_LE(zrmsg_get_max_msg_size(), static_cast<int32_t>(Record::kSize));
}

// Valid types run from 0 to 345. The last case has 3 in its low 16 bits, which is a valid type:
// the whole number must be checked, not a shortened one.
TEST(ZrmsgCatalogue, NamesEndAtTypeThreeHundredFortyFiveAndAreInvalidBeyond) {
    EXPECT_STREQ(zrmsg_get_type_name(0), "ZRMSG_CONNECT_REPLY");
    EXPECT_STREQ(zrmsg_get_type_name(345), "ZRMSG_CM_TIME");
    EXPECT_STREQ(zrmsg_get_type_name(346), "INVALID");
    EXPECT_STREQ(zrmsg_get_type_name(-1), "INVALID");
    EXPECT_STREQ(zrmsg_get_type_name(0x10003), "INVALID");
}

// For a field of fixed bytes type_or_len is the length. Only the first field of the open request
// differs, and its 64 must equal the size of the array in the record.
TEST(ZrmsgCatalogue, FixedBytesAreEightLongExceptTheFileName) {
    for (int32_t type = 0; type < ZRMSG_TYPE_COUNT; ++type) {
        const zrmsg_meta_t& meta = zrmsg_meta_table[type];
        for (int32_t i = 0; i < meta.field_cnt; ++i) {
            if (meta.fields[i].type != ZRMSG_FIELD_FIXED) continue;
            const bool file_name = type == ZRMSG_VKRP_OPEN_REQUEST && i == 0;
            EXPECT_EQ(meta.fields[i].type_or_len, file_name ? 64 : 8) << type << " field " << i;
        }
    }
    EXPECT_EQ(sizeof(zrmsg_vkrp_open_request_t::filename), 64u);
}

TEST(ZrmsgSetters, PlainAndOwnedRecordsDifferOnlyInStringOwnership) {
    Record plain, owned;
    zrmsg_set_dblink_logon_reply(plain.get(), 4242, "zrgw", 7, "SID1");
    zrmsg_set_dblink_logon_reply_owned(owned.get(), 4242, "zrgw", 7, "SID1");
    EXPECT_EQ(plain.get()->str_auto_free, 0);
    EXPECT_EQ(owned.get()->str_auto_free, 1);
    // The flag is the one intended difference. It is made equal here so that the comparison of the
    // whole record speaks for everything else.
    owned.get()->str_auto_free = 0;
    const size_t size = static_cast<size_t>(zrmsg_get_msg_size(ZRMSG_DBLINK_LOGON_REPLY));
    EXPECT_EQ(std::memcmp(plain.storage, owned.storage, size), 0);

    const auto* rec = plain.as<zrmsg_dblink_logon_reply_t>();
    EXPECT_EQ(rec->hdr.type, uint32_t{ZRMSG_DBLINK_LOGON_REPLY});
    // A setter fills the fields but encodes nothing, so there is no body size and no raw buffer
    // yet.
    EXPECT_EQ(rec->hdr.body_size, 0u);
    EXPECT_EQ(rec->hdr.tsn, 0u);
    EXPECT_EQ(rec->hdr.raw, nullptr);
    EXPECT_EQ(rec->f0, 4242);
    EXPECT_EQ(rec->f1.len, 4);
    EXPECT_STREQ(rec->f1.ptr, "zrgw");
    EXPECT_EQ(rec->f2, 7);
}

TEST(ZrmsgSetters, NullTextIsStoredAsEmptyAndEncodesAsZeroLengthAndFourZeros) {
    Record r;
    zrmsg_set_sesskey_reply(r.get(), nullptr);
    EXPECT_EQ(r.as<zrmsg_sesskey_reply_t>()->f0.len, 0);
    EXPECT_EQ(r.as<zrmsg_sesskey_reply_t>()->f0.ptr, nullptr);
    const zrmsg_test::Bytes wire = zrmsg_test::encode(r.get());
    // The 16 bytes skipped are the header. The 8 left are a length word of zero and four zero
    // bytes, so even an empty text takes a padded word.
    EXPECT_EQ(zrmsg_test::Bytes(wire.begin() + 16, wire.end()), zrmsg_test::Bytes(8, 0));
}

TEST(ZrmsgSetters, FixedBytesAreCopiedAndArraysReferred) {
    Record r;
    const uint8_t ppid[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    zrmsg_struct1_t columns[2];
    zrmsg_set_struct1(&columns[0], "ID", 2, 10, 0, 0, 22);
    zrmsg_set_struct1(&columns[1], "NAME", 12, 0, 0, 1, 40);
    zrmsg_set_execute_rset_reply(r.get(), ppid, 1, 2, 3, 4, 2, columns);
    const auto* rec = r.as<zrmsg_execute_rset_reply_t>();
    EXPECT_EQ(std::memcmp(rec->ppid, ppid, 8), 0);
    EXPECT_EQ(rec->f5.count, 2);
    // The record holds the caller's own array, not a copy, so `columns` must live as long as the
    // record is read. The fixed bytes above are compared by content because they were copied in.
    EXPECT_EQ(rec->f5.elems, columns);
    EXPECT_STREQ(rec->f5.elems[1].f0.ptr, "NAME");
    EXPECT_EQ(rec->f5.elems[1].f5, 40);
}

TEST(ZrmsgSetters, VariableBytesOverTheirPrefixLimitAreRefused) {
    zr_test::ScopedSessionStack session;
    static uint8_t data[ZRMSG_VBYTES_MAX + 1];
    zrmsg_struct3_t bind;
    zrmsg_set_struct3(&bind, 1, ZRMSG_VBYTES_MAX, data);
    // The limit itself is still accepted; one byte more is refused below.
    EXPECT_EQ(bind.f1.len, ZRMSG_VBYTES_MAX);
    int32_t raised = 0;
    // The setter raises instead of returning a code, so the call runs under client_try and the
    // handler keeps the code. `raised` starts at 0, so a setter that accepted the length would
    // fail the check.
    client_try([&] { zrmsg_set_struct3_owned(&bind, 1, ZRMSG_VBYTES_MAX + 1, data); },
               [&](int32_t code) { raised = code; });
    EXPECT_EQ(raised, ERROR_TCI_MSG_SERIALIZE_FAILED);
}

}  // namespace

namespace {

// A type of integers and fixed bytes has one body size, the one its encoder
// writes; any string, variable bytes or array leaves it open.
TEST(ZrmsgCatalogue, FixedBodySizeIsWhatTheEncoderWritesForIntegerOnlyTypes) {
    struct Case {
        uint32_t type;
        int32_t size;
    };
    // An integer takes four bytes, so the two fields of a fetch make 8. A commit has a known size
    // of 0, which is not the same as -1, the answer for an open size or an unknown type.
    // UINT32_MAX would be -1 as a signed number and must not index the table.
    for (const Case& c : {Case{ZRMSG_ZR_PING, 4}, Case{ZRMSG_FETCH, 8}, Case{ZRMSG_COMMIT, 0},
                          Case{ZRMSG_SESSKILL, 12}, Case{ZRMSG_EXECUTE, -1}, Case{ZRMSG_PREPARE, -1},
                          Case{ZRMSG_TYPE_COUNT, -1}, Case{UINT32_MAX, -1}})
        EXPECT_EQ(zrmsg_get_fixed_body_size(c.type), c.size) << c.type;
    Record fetch;
    zrmsg_set_fetch(fetch.get(), 1, 2);
    // Checks the table's answer against the size of a real record: 16 bytes of header and 8 of
    // body.
    EXPECT_EQ(zrmsg_get_msg_raw_size(fetch.get()), ZRMSG_HEADER_SIZE + zrmsg_get_fixed_body_size(ZRMSG_FETCH));
}

}  // namespace
