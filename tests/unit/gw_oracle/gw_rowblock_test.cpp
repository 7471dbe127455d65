// The row block packer over a hand-filled result set: the bytes of one
// row, length prefixes, offsets in both byte orders, a block filled over two
// batches, a full block leaving its row for the next, an oversized row in a
// block of its own, and a gap that carries nothing of an earlier block.
// Every block is also read back with the dblink client's parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/region/region_alloc.h"
#include "common/sys/zr_err_codes.h"
#include "dblink/row_block.h"
#include "gateway/session/gw_conn.h"
#include "gw_oracle/gw_csr.h"
#include "gw_oracle/gw_rowblock.h"
#include "gw_oracle/gw_type.h"

namespace {

constexpr uint32_t kBlock = GW_ROW_BLOCK_SIZE;

class RowBlock : public ::testing::Test {
protected:
    void SetUp() override {
        allocator_ = real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__);
        conn_ = gw_zrconn_new(allocator_);
    }
    void TearDown() override {
        gw_zrconn_free(allocator_, conn_);
        region_alloc_delete(allocator_);
    }

    // A result set of columns of `types` and slot `width`, `nrows` slots each.
    void make_rset_(std::vector<int32_t> types, uint64_t width, uint32_t nrows) {
        types_ = std::move(types);
        rset_ = gw_rset_create(allocator_, static_cast<int32_t>(types_.size()));
        for (size_t c = 0; c < types_.size(); ++c) {
            rset_->desc[c].f1 = types_[c];
            rset_->tab->colwid[c] = width;
        }
        gw_rset_set_rows(rset_, nrows);
        gw_rset_alloc_data(rset_);
    }
    void set_(uint32_t col, uint32_t row, const std::string& value) {
        gw_tab_t* tab = rset_->tab;
        std::memcpy(tab->data[col] + tab->colwid[col] * row, value.data(), value.size());
        tab->datlen[col][row] = static_cast<uint16_t>(value.size());
    }
    // A new batch of `rows` rows, every column `value`.
    void batch_(uint32_t rows, const std::string& value) {
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < types_.size(); ++c) set_(c, r, value);
        rset_->row_pos = 0;
        rset_->row_cnt = static_cast<int32_t>(rows);
    }
    uint8_t pack_() { return gw_rset_pack_rows(conn_, rset_, &conn_->send, &rows_); }

    const gw_array_t& block_() const { return conn_->send.extra; }
    const uint8_t* trailer_() const { return block_().data + block_().capacity - 16; }
    uint32_t le16_(const uint8_t* p) const { return p[0] | uint32_t{p[1]} << 8; }
    uint32_t write_offset_() const { return le16_(trailer_() + 4) | le16_(trailer_() + 6) << 16; }
    zr_test::RowBlock parsed_() const {
        return zr_test::parse_row_block({block_().data, block_().data + block_().used}, types_,
                                        conn_->big_endian_offsets != 0);
    }

    allocator_t* allocator_ = nullptr;
    gw_zrconn_t* conn_ = nullptr;
    gw_rset_t* rset_ = nullptr;
    std::vector<int32_t> types_;
    uint32_t rows_ = 0;
};

TEST_F(RowBlock, OneVarcharRowByteByByte) {
    make_rset_({ZR_TYPE_VARCHAR}, 8, 1);
    batch_(1, "abc");
    EXPECT_EQ(pack_(), 0);
    EXPECT_EQ(rows_, 1u);
    EXPECT_EQ(conn_->send.extra_flag, 1);
    ASSERT_EQ(block_().used, kBlock);
    ASSERT_EQ(block_().capacity, kBlock);
    const uint8_t expected[] = {'G', ',', 0x00, 0x01, 0x03, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(block_().data, expected, sizeof expected), 0);
    EXPECT_EQ(block_().data[kBlock - 18], 1);
    EXPECT_EQ(block_().data[kBlock - 17], 0);
    EXPECT_EQ(le16_(trailer_()), 1u);
    EXPECT_EQ(write_offset_(), 8u);
    const uint8_t zeros[10] = {};
    EXPECT_EQ(std::memcmp(trailer_() + 2, zeros, 2), 0);
    EXPECT_EQ(std::memcmp(trailer_() + 8, zeros, 8), 0);
    EXPECT_EQ(rset_->row_pos, 1);
}

TEST(RowBlockPrefix, ShortUpTo250LongAbove) {
    struct Case {
        uint16_t len;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {{0, {0x00}}, {250, {0xFA}}, {251, {0xFE, 0x00, 0xFB}}, {65535, {0xFE, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        ASSERT_EQ(gw_rset_put_len_prefix(out, c.len), c.prefix.size()) << c.len;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.prefix.size()), c.prefix) << c.len;
    }
}

// In a row: a 251-byte value gets the three-byte prefix, a NUMBER none.
TEST_F(RowBlock, NumberHasNoPrefixLongValueHasThreeBytes) {
    make_rset_({ZR_TYPE_NUMBER, ZR_TYPE_VARCHAR}, 300, 1);
    set_(0, 0, std::string("\x02\xC1\x02", 3));
    set_(1, 0, std::string(251, 'x'));
    rset_->row_cnt = 1;
    EXPECT_EQ(pack_(), 0);
    const uint8_t head[] = {'G', ',', 0x00, 0x02, 0x02, 0xC1, 0x02, 0xFE, 0x00, 0xFB, 'x'};
    EXPECT_EQ(std::memcmp(block_().data, head, sizeof head), 0);
    EXPECT_EQ(write_offset_(), 10u + 251u);
    const zr_test::RowBlock parsed = parsed_();
    ASSERT_EQ(parsed.rows.size(), 1u);
    EXPECT_EQ(parsed.rows[0][1].bytes.size(), 251u);
}

TEST_F(RowBlock, OffsetsFollowTheConnectionsByteOrder) {
    for (const uint8_t big_endian : {0, 1}) {
        conn_->big_endian_offsets = big_endian;
        gw_msgbuf_reset(&conn_->send);
        make_rset_({ZR_TYPE_VARCHAR}, 8, 2);
        batch_(2, "abc");
        EXPECT_EQ(pack_(), 0);
        const uint8_t* row0 = block_().data + kBlock - 18;
        const uint8_t* row1 = block_().data + kBlock - 20;
        if (big_endian) {
            EXPECT_EQ(row0[0], 0x00);
            EXPECT_EQ(row0[1], 0x01);
            EXPECT_EQ(row1[0], 0x00);
            EXPECT_EQ(row1[1], 0x08);
        } else {
            EXPECT_EQ(row0[0], 0x01);
            EXPECT_EQ(row0[1], 0x00);
            EXPECT_EQ(row1[0], 0x08);
            EXPECT_EQ(row1[1], 0x00);
        }
        EXPECT_EQ(parsed_().rows.size(), 2u);
    }
}

// A second batch of the same FETCH goes on in the block the first began.
TEST_F(RowBlock, SecondBatchContinuesTheBlock) {
    make_rset_({ZR_TYPE_VARCHAR, ZR_TYPE_CHAR}, 8, 2);
    batch_(2, "ab");
    EXPECT_EQ(pack_(), 0);
    batch_(2, "cd");
    EXPECT_EQ(pack_(), 0);
    EXPECT_EQ(rows_, 4u);
    EXPECT_EQ(le16_(trailer_()), 4u);
    const zr_test::RowBlock parsed = parsed_();
    ASSERT_EQ(parsed.rows.size(), 4u);
    EXPECT_EQ(parsed.rows[1][1].text(), "ab");
    EXPECT_EQ(parsed.rows[2][0].text(), "cd");
    EXPECT_EQ(write_offset_(), 1u + 4u * 9u);
}

// Rows of 256 bytes with their index entry: 255 fit the 65519 bytes an empty
// block offers, the 256th stays at row_pos for the next block.
TEST_F(RowBlock, FullBlockLeavesTheRowForTheNext) {
    make_rset_({ZR_TYPE_VARCHAR}, 256, 300);
    batch_(300, std::string(250, 'v'));
    EXPECT_EQ(pack_(), 1);
    EXPECT_EQ(rows_, 255u);
    EXPECT_EQ(rset_->row_pos, 255);
    EXPECT_EQ(parsed_().rows.size(), 255u);
    gw_msgbuf_reset(&conn_->send);
    EXPECT_EQ(pack_(), 0);
    EXPECT_EQ(rows_, 45u);
    EXPECT_EQ(rset_->row_pos, 300);
}

// A row no empty 65536-byte block takes gets a block of (need + 24) & ~7
// bytes to itself; after it the next row waits for the next block, which is
// a 65536-byte one again.
TEST_F(RowBlock, OversizedRowGetsABlockOfItsOwn) {
    make_rset_({ZR_TYPE_VARCHAR}, 65536, 3);
    set_(0, 0, "small");
    set_(0, 1, std::string(65535, 'L'));
    set_(0, 2, "after");
    rset_->row_cnt = 3;
    EXPECT_EQ(pack_(), 1);  // the big row does not fit behind the first
    EXPECT_EQ(rows_, 1u);
    EXPECT_EQ(rset_->row_pos, 1);

    gw_msgbuf_reset(&conn_->send);
    EXPECT_EQ(pack_(), 1);
    const uint64_t need = 5 + 3 + 65535;
    EXPECT_EQ(block_().capacity, (need + 24) & ~uint64_t{7});
    EXPECT_EQ(block_().used, block_().capacity);
    EXPECT_EQ(rows_, 1u);
    EXPECT_EQ(rset_->row_pos, 2);
    EXPECT_EQ(write_offset_(), 1u + 3u + 3u + 65535u);
    const zr_test::RowBlock parsed = parsed_();
    ASSERT_EQ(parsed.rows.size(), 1u);
    EXPECT_EQ(parsed.rows[0][0].bytes.size(), 65535u);

    gw_msgbuf_reset(&conn_->send);
    EXPECT_EQ(pack_(), 0);
    EXPECT_EQ(block_().capacity, kBlock);
    EXPECT_EQ(parsed_().rows[0][0].text(), "after");
}

// The bytes between the rows and the index are zero, whatever the block's
// memory held before.
TEST_F(RowBlock, GapCarriesNothingOfAnEarlierBlock) {
    make_rset_({ZR_TYPE_VARCHAR}, 256, 1);
    std::memset(conn_->send.extra.data, 0xAA, conn_->send.extra.capacity);
    batch_(1, std::string(200, 's'));
    EXPECT_EQ(pack_(), 0);
    const uint32_t index_start = kBlock - 16 - 2;
    for (uint32_t at = write_offset_(); at < index_start; ++at) ASSERT_EQ(block_().data[at], 0) << at;
}

// Values of every length up to past the one-byte prefix, each byte distinct,
// come back whole from a block that also fills up to its last row.
TEST_F(RowBlock, EveryValueLengthComesBackWhole) {
    constexpr uint32_t kLongest = 260;
    make_rset_({ZR_TYPE_VARCHAR, ZR_TYPE_CHAR}, kLongest, kLongest + 1);
    std::vector<std::string> values;
    for (uint32_t len = 0; len <= kLongest; ++len) {
        std::string value(len, '\0');
        for (uint32_t i = 0; i < len; ++i) value[i] = static_cast<char>('!' + (i * 7 + len) % 90);
        set_(0, len, value);
        set_(1, len, std::string(value.rbegin(), value.rend()));
        values.push_back(std::move(value));
    }
    rset_->row_pos = 0;
    rset_->row_cnt = static_cast<int32_t>(kLongest + 1);
    uint32_t next = 0;
    while (next <= kLongest) {
        gw_msgbuf_reset(&conn_->send);
        pack_();
        const zr_test::RowBlock parsed = parsed_();
        ASSERT_EQ(parsed.rows.size(), rows_);
        ASSERT_GT(rows_, 0u);
        for (const auto& row : parsed.rows) {
            ASSERT_EQ(row[0].text(), values[next]) << next;
            ASSERT_EQ(row[1].text(), std::string(values[next].rbegin(), values[next].rend())) << next;
            ++next;
        }
    }
    EXPECT_EQ(rset_->row_pos, static_cast<int32_t>(kLongest + 1));
}

// A length beyond the slot's width is held to the width: the packer never
// reads past a slot.
TEST_F(RowBlock, LengthIsHeldToTheSlot) {
    make_rset_({ZR_TYPE_VARCHAR}, 4, 2);
    batch_(2, "abcd");
    rset_->tab->datlen[0][0] = 60000;
    EXPECT_EQ(pack_(), 0);
    const zr_test::RowBlock parsed = parsed_();
    ASSERT_EQ(parsed.rows.size(), 2u);
    EXPECT_EQ(parsed.rows[0][0].text(), "abcd");
}

// FETCH on an executed cursor without a result set (a DML statement's) is a
// protocol error that fails the cursor, not a null dereference.
TEST(Fetch, CursorWithoutResultSetIsRefused) {
    gw_csr_t csr{};
    csr.state = CSR_STATE_EXECUTED;
    csr.stype = GW_STYPE_DML;
    EXPECT_EQ(gw_csr_fetch(nullptr, &csr, nullptr, nullptr, nullptr), ERROR_GW_INVALID_PROTOCOL);
    EXPECT_EQ(csr.state, uint32_t{CSR_STATE_FETCH_FAILED});
}

}  // namespace
