// The row block parser: a block made by hand byte for byte, blocks from the
// builder in both index byte orders, and a table of broken blocks that must be
// refused with a message naming the fault.
#include "dblink/row_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dblink/dblink_error.h"
#include "row_block_builder.h"

namespace {

using dblink_test::Bytes;
using dblink_test::RowBlockBuilder;
using zr_test::DblinkError;
using zr_test::DblinkFault;
using zr_test::parse_row_block;
using zrmsg_test::repeat;
using zrmsg_test::text;

// In the builder, any type code other than kNumber makes a value get a length prefix.
constexpr int32_t kVarchar = 3;
constexpr int32_t kNumber = zr_test::kZorvanTypeNumber;
// The broken blocks patch fixed offsets, so changing this column order or the base rows moves
// every byte they aim at.
const std::vector<int32_t> kTwoColumns = {kVarchar, kNumber};
// A NUMBER carries its own length byte: 02 counts the two bytes after it. A lone 00 is the null.
const Bytes kNumberOne = {0x02, 0xC1, 0x02};
const Bytes kNumberNull = {0x00};

// The builder is not used here, so a layout mistake shared by builder and parser would still show.
TEST(DblinkRowBlock, HandMadeBlockOfOneVarcharRowParses) {
    const size_t size = 65536;
    Bytes block(size, 0);
    const Bytes rows = {'G', ',', 0x00, 0x01, 0x03, 'a', 'b', 'c'};
    std::copy(rows.begin(), rows.end(), block.begin());
    // The index grows down from the 16-byte trailer, two bytes a row: row 0's entry is at 65536 -
    // 16 - 2 = 65518. Its high byte is already zero.
    block[size - 18] = 1;  // row 0 at offset 1, little-endian
    block[size - 16] = 1;  // row count
    // One mark byte and seven row bytes end the rows at offset 8.
    block[size - 12] = 8;  // write offset
    const std::vector<int32_t> varchar = {kVarchar};

    const zr_test::RowBlock parsed = parse_row_block(block, varchar, false);
    ASSERT_EQ(parsed.rows.size(), 1u);
    ASSERT_EQ(parsed.rows[0].size(), 1u);
    EXPECT_EQ(parsed.rows[0][0].text(), "abc");
    EXPECT_FALSE(parsed.rows[0][0].is_null);
    EXPECT_EQ(parsed.bytes, block);
}

TEST(DblinkRowBlock, BuiltRowsReadBackInEitherIndexByteOrder) {
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian index" : "little-endian index");
        // 251 is the shortest length the builder writes with the three-byte prefix, here FE 00 FB;
        // up to 250 a single byte does.
        const Bytes long_text = repeat('x', 251);
        const Bytes block = RowBlockBuilder(kTwoColumns, big_endian)
                                .row({text("abc"), kNumberOne})
                                .row({{}, kNumberNull})
                                .row({long_text, kNumberOne})
                                .build();
        const zr_test::RowBlock parsed = parse_row_block(block, kTwoColumns, big_endian);
        ASSERT_EQ(parsed.rows.size(), 3u);
        EXPECT_EQ(parsed.rows[0][0].text(), "abc");
        // A parsed NUMBER still includes its length byte, so it is compared with all three bytes.
        EXPECT_EQ(Bytes(parsed.rows[0][1].bytes.begin(), parsed.rows[0][1].bytes.end()),
                  kNumberOne);
        EXPECT_FALSE(parsed.rows[0][1].is_null);
        EXPECT_TRUE(parsed.rows[1][0].is_null);
        EXPECT_TRUE(parsed.rows[1][0].bytes.empty());
        EXPECT_TRUE(parsed.rows[1][1].is_null);
        // A null NUMBER keeps its 00 length byte, while the null VARCHAR above has no bytes at
        // all.
        EXPECT_EQ(parsed.rows[1][1].bytes.size(), 1u);
        EXPECT_EQ(Bytes(parsed.rows[2][0].bytes.begin(), parsed.rows[2][0].bytes.end()), long_text);

        // Read in the other byte order, row 0's entry no longer says offset 1.
        EXPECT_THROW(parse_row_block(block, kTwoColumns, !big_endian), DblinkError);
    }
}

// The base of the broken blocks: three rows of (VARCHAR, NUMBER).
//   row 0 at 1:  ',' 00 02 | 03 'a' 'b' 'c' | 02 C1 02
//   row 1 at 11: ',' 00 02 | 00 | 00
//   row 2 at 16: ',' 00 02 | FE 00 FB and 251 bytes | 02 C1 02; the rows end at 276.
Bytes base_block() {
    return RowBlockBuilder(kTwoColumns)
        .row({text("abc"), kNumberOne})
        .row({{}, kNumberNull})
        .row({repeat('x', 251), kNumberOne})
        .build();
}

constexpr size_t kTrailer = RowBlockBuilder::kBlockSize - 16;

// Stores the low byte first, as the trailer's write offset is laid out: 277 becomes 15 01 00 00.
void put_le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct BrokenBlock {
    const char* name;
    std::function<void(Bytes&)> breakage;
    // A part of the exception's text, enough to tell this fault from a refusal for another reason.
    const char* message;
};

// Each case changes one thing in a good block. With three rows the index starts at kTrailer - 6,
// so a write offset of kTrailer - 5 overlaps it by one byte. Row 1's entry is at kTrailer - 4,
// where 11 becomes 12. At 273, a NUMBER length of 0x30 would end at 273 + 1 + 48 = 322, past 276.
const BrokenBlock kBrokenBlocks[] = {
    {"shorter than mark and trailer", [](Bytes& b) { b.resize(16); }, "cannot hold its mark"},
    {"wrong block mark", [](Bytes& b) { b[0] = 'X'; }, "not the block mark"},
    {"trailer's zero word set", [](Bytes& b) { b[kTrailer + 2] = 1; }, "must be zero"},
    {"trailer's last byte set", [](Bytes& b) { b[kTrailer + 15] = 1; }, "must be zero"},
    {"write offset 0", [](Bytes& b) { put_le32(b, kTrailer + 4, 0); }, "do not fit"},
    {"write offset inside the index", [](Bytes& b) { put_le32(b, kTrailer + 4, kTrailer - 5); },
     "do not fit"},
    {"row count whose index fills the block",
     [](Bytes& b) {
         // 0x7FF8 is 32760 rows, whose index takes 65520 bytes: everything before the trailer,
         // leaving no room even for the block mark.
         b[kTrailer] = 0xF8;
         b[kTrailer + 1] = 0x7F;
     },
     "do not fit"},
    {"write offset past the last row", [](Bytes& b) { put_le32(b, kTrailer + 4, 277); },
     "end at offset 276, but the write offset is 277"},
    {"write offset inside the last row", [](Bytes& b) { put_le32(b, kTrailer + 4, 270); },
     "runs past the rows' end 270"},
    {"index entry off by one", [](Bytes& b) { b[kTrailer - 4] = 12; }, "index entry 12"},
    {"wrong row mark", [](Bytes& b) { b[11] = ';'; }, "not the row mark"},
    {"column count unlike the cursor's", [](Bytes& b) { b[3] = 3; }, "has 3 columns"},
    {"length prefix 0xFF", [](Bytes& b) { b[4] = 0xFF; }, "length prefix 0xff"},
    {"three-byte prefix for a short value", [](Bytes& b) { b[21] = 0xFA; },
     "three-byte prefix for a value of 250 bytes"},
    {"NUMBER length past the rows' end", [](Bytes& b) { b[273] = 0x30; },
     "runs past the rows' end"},
    {"fewer rows counted than written", [](Bytes& b) { b[kTrailer] = 2; }, "end at offset 16"},
};

TEST(DblinkRowBlock, BrokenBlocksAreRefusedNamingTheFault) {
    // The unbroken base must parse first, or the refusals below would prove nothing about the
    // breakages.
    ASSERT_EQ(parse_row_block(base_block(), kTwoColumns, false).rows.size(), 3u);
    for (const BrokenBlock& c : kBrokenBlocks) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one breakage from leaking into the next.
        Bytes block = base_block();
        c.breakage(block);
        try {
            parse_row_block(block, kTwoColumns, false);
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DblinkError& e) {
            EXPECT_EQ(e.fault(), DblinkFault::kBadRowBlock);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
