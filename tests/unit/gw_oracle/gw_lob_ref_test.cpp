// The LOB references of fetched rows over an OCI environment without a
// database: a reference names its locator until the next fetch of its
// cursor, the cursor's end or a new result set; anything else (forged
// bytes, another cursor's id, a short reference, a NULL value's column)
// names none.
#include <gtest/gtest.h>

#include <vector>

#include "dblink_without_database.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_lob.h"

namespace {

using Ref = std::vector<uint8_t>;

class LobRefs : public zr_test::DblinkWithoutDatabase {
protected:
    LobRefs() : DblinkWithoutDatabase("select n, c, b from t") {}

    // A pooled query cursor of a NUMBER, a CLOB and a BLOB column, defined.
    gw_csr_t* query_() {
        gw_csr_t* csr = make_();
        csr->stype = GW_STYPE_SELECT;
        csr->state = CSR_STATE_EXECUTED;
        csr->rset = new_rset_(csr);
        gw_csr_release(csr, dblink_);
        return csr;
    }
    gw_rset_t* new_rset_(gw_csr_t* csr) {
        gw_rset_t* rset = gw_rset_create(csr->allocator, 3);
        const uint16_t types[] = {SQLT_VNU, SQLT_CLOB, SQLT_BLOB};
        for (int32_t c = 0; c < 3; ++c) {
            rset->define_types[c] = types[c];
            rset->tab->colwid[c] = 8;
        }
        gw_rset_set_rows(rset, 1);
        gw_rset_alloc_data(rset);
        EXPECT_EQ(gw_lob_define_locator(rset, 1, &handle_), 0);
        EXPECT_EQ(gw_lob_define_locator(rset, 2, &handle_), 0);
        return rset;
    }
    // One fetched row: the BLOB is NULL when `blob_null`.
    static void fetch_(gw_csr_t* csr, bool blob_null = false) {
        gw_rset_t* rset = csr->rset;
        gw_lob_before_fetch(rset);
        rset->row_cnt = 1;
        for (int32_t c = 0; c < 3; ++c) rset->tab->datlen[c][0] = 8;
        if (blob_null) rset->tab->datlen[2][0] = 0;
        gw_lob_publish(rset, csr->id);
    }
    static Ref ref_of_(const gw_csr_t* csr, int32_t col) {
        const uint8_t* slot = csr->rset->tab->data[col];
        return Ref(slot, slot + csr->rset->tab->datlen[col][0]);
    }
    OCILobLocator* find_(const Ref& ref) {
        return gw_lob_ref_find(&dblink_->cpool, ref.data(), static_cast<int32_t>(ref.size()));
    }
    static OCILobLocator* locator_(const gw_csr_t* csr, int32_t col) {
        return static_cast<OCILobLocator*>(csr->rset->lobs[col].locator);
    }
};

TEST_F(LobRefs, ReferenceNamesItsColumnsLocatorUntilTheNextFetch) {
    gw_csr_t* csr = query_();
    fetch_(csr);
    const Ref clob = ref_of_(csr, 1), blob = ref_of_(csr, 2);
    ASSERT_EQ(clob.size(), 8u);
    EXPECT_EQ(clob[0], csr->id);
    EXPECT_EQ(find_(clob), locator_(csr, 1));
    EXPECT_EQ(find_(blob), locator_(csr, 2));
    EXPECT_NE(find_(clob), find_(blob));

    fetch_(csr);
    EXPECT_EQ(find_(clob), nullptr);
    EXPECT_EQ(find_(blob), nullptr);
    EXPECT_EQ(find_(ref_of_(csr, 1)), locator_(csr, 1));
}

TEST_F(LobRefs, ForgedShortAndNullValueReferencesNameNothing) {
    gw_csr_t* csr = query_();
    fetch_(csr, true);
    EXPECT_TRUE(ref_of_(csr, 2).empty());
    const Ref clob = ref_of_(csr, 1);
    Ref blob_forged = clob;
    blob_forged[3] = 2;  // the NULL BLOB's column, with the live generation
    Ref number_column = clob;
    number_column[3] = 0;
    Ref other_cursor = clob;
    other_cursor[0] = static_cast<uint8_t>(csr->id + 1);
    Ref past_the_ids = clob;
    past_the_ids[0] = 200;
    const Ref cases[] = {blob_forged, number_column, other_cursor, past_the_ids, Ref(clob.begin(), clob.end() - 1),
                         Ref(9, 0), Ref(8, 0), Ref{}};
    for (const Ref& ref : cases) EXPECT_EQ(find_(ref), nullptr);
    EXPECT_EQ(gw_lob_ref_find(&dblink_->cpool, nullptr, 8), nullptr);
    EXPECT_EQ(find_(clob), locator_(csr, 1));
}

// A later cursor that takes the same id never honours the old reference.
TEST_F(LobRefs, CursorEndAndANewResultSetRetireReferences) {
    gw_csr_t* csr = query_();
    fetch_(csr);
    const Ref old = ref_of_(csr, 1);
    gw_csr_destroy(gw_csr_find(&dblink_->cpool, csr->id), &dblink_->cpool);
    EXPECT_EQ(find_(old), nullptr);

    gw_csr_t* again = query_();
    ASSERT_EQ(again->id, old[0]);
    fetch_(again);
    EXPECT_EQ(find_(old), nullptr);
    EXPECT_NE(find_(ref_of_(again, 1)), nullptr);
}

}  // namespace
