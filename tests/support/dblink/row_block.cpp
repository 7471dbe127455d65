/*
 * The row block parser (layout in dblink/row_block.h).
 *
 * The block is hostile: every offset is computed in 64-bit arithmetic from
 * words that were checked against the block length first, and every read is
 * tested against the end of the rows (the write offset) before it is made.
 * The rows are walked front to back; the index is only compared with the
 * walk, never used to jump, so a lying index cannot lead a read astray.
 */
#include "dblink/row_block.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "dblink_internal.h"

namespace zr_test {
namespace {

using dblink_internal::fail;

// Parsing happens in two stages. parse_row_block first takes ownership of the bytes and checks the
// mark, the trailer and the room for the index, which fixes where the rows must end. A RowWalker
// then moves one shared position through the rows, and before each step the caller compares that
// position with the row's index entry. The values handed out are views into the block's own
// buffer, so nothing is copied per column. The first check that fails ends the parse with an
// exception, and no partial result gets out.
constexpr uint8_t kBlockMark = 'G';
constexpr uint8_t kRowMark = ',';
constexpr uint64_t kTrailerSize = 16;
constexpr uint8_t kMaxShortPrefix = 250;
constexpr uint8_t kLongPrefix = 0xFE;

// Widening to uint32_t before the shift matters to le32_, which moves a 16-bit half up by 16 and
// would overflow a signed int when the top bit is set. The bytes 01 00 02 00 read by le32_ give
// 0x00020001, or 131073.
uint32_t le16_(const uint8_t* p) {
    return p[0] | uint32_t{p[1]} << 8;
}
uint32_t be16_(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t le32_(const uint8_t* p) {
    return le16_(p) | le16_(p + 2) << 16;
}

// Walks the rows between offset 1 and the write offset.
class RowWalker {
  public:
    // Needs 1 <= rows_end <= block.size(). The walker keeps pos_ <= end_ from then on, so the
    // unsigned differences end_ - pos_ below cannot wrap.
    RowWalker(std::span<const uint8_t> block, uint64_t rows_end, std::span<const int32_t> types)
        : block_(block), end_(rows_end), types_(types) {}

    uint64_t offset() const { return pos_; }

    // Reads the three-byte row header, then one value per column. For the bytes 2C 00 01 02 61 62
    // at offset 1, the value's prefix is at 4, its text at 5 and 6, and the next row starts at 7.
    Row next_row(uint32_t row) {
        if (end_ - pos_ < 3)
            fail(DblinkFault::kBadRowBlock,
                 "row %u at offset %llu does not fit before the rows' end %llu", row, ull_(pos_),
                 ull_(end_));
        if (block_[pos_] != kRowMark)
            fail(DblinkFault::kBadRowBlock,
                 "row %u at offset %llu begins with 0x%02x, not the row mark ','", row, ull_(pos_),
                 block_[pos_]);
        const uint32_t columns = be16_(&block_[pos_ + 1]);
        // Besides catching a wrong result set, this equality keeps types_[column] in bounds in
        // next_value_.
        if (columns != types_.size())
            fail(DblinkFault::kBadRowBlock, "row %u has %u columns; the cursor has %zu", row,
                 columns, types_.size());
        pos_ += 3;
        Row values;
        values.reserve(columns);
        for (uint32_t c = 0; c < columns; ++c)
            values.push_back(next_value_(row, c));
        return values;
    }

  private:
    // Matches the %llu format, since uint64_t may be unsigned long on some platforms.
    static unsigned long long ull_(uint64_t v) { return v; }

    ColumnValue next_value_(uint32_t row, uint32_t column) {
        if (pos_ >= end_)
            fail(DblinkFault::kBadRowBlock, "row %u column %u starts at the rows' end %llu", row,
                 column, ull_(end_));
        const uint8_t first = block_[pos_];
        uint64_t start;
        uint64_t length;
        if (types_[column] == kZorvanTypeNumber) {
            // The value is the number_t itself: its length byte and that many bytes.
            start = pos_;
            // A NUMBER's first byte is not a prefix, so 0xFE has no special meaning here. The
            // value keeps that byte, and a NULL is therefore one byte long, not zero.
            length = 1 + uint64_t{first};
        } else if (first <= kMaxShortPrefix) {
            start = pos_ + 1;
            length = first;
        } else if (first == kLongPrefix) {
            if (end_ - pos_ < 3)
                fail(DblinkFault::kBadRowBlock,
                     "row %u column %u: length prefix cut by the rows' end", row, column);
            start = pos_ + 3;
            length = be16_(&block_[pos_ + 1]);
            // FE 00 FA (250) is refused and FE 00 FB (251) is the smallest long form accepted, so
            // each length has one encoding.
            if (length <= kMaxShortPrefix)
                fail(DblinkFault::kBadRowBlock,
                     "row %u column %u: three-byte prefix for a value of %llu bytes", row, column,
                     ull_(length));
        } else {
            fail(DblinkFault::kBadRowBlock, "row %u column %u: length prefix 0x%02x", row, column,
                 first);
        }
        // In each branch start is at most end_, so the subtraction cannot wrap, and comparing the
        // remainder avoids adding an unchecked length to an offset.
        if (end_ - start < length)
            fail(
                DblinkFault::kBadRowBlock,
                "row %u column %u: value of %llu bytes at offset %llu runs past the rows' end %llu",
                row, column, ull_(length), ull_(start), ull_(end_));
        pos_ = start + length;
        const bool is_null = types_[column] == kZorvanTypeNumber ? first == 0 : length == 0;
        return {block_.subspan(start, length), is_null};
    }

    std::span<const uint8_t> block_;
    uint64_t end_;
    std::span<const int32_t> types_;
    uint64_t pos_ = 1;
};

}  // namespace

RowBlock parse_row_block(std::vector<uint8_t> bytes, std::span<const int32_t> column_types,
                         bool big_endian_offsets) {
    RowBlock block;
    // The move comes before any view is taken. Returning the block later moves the vector but
    // keeps its heap buffer, so the spans in rows stay valid.
    block.bytes = std::move(bytes);
    const std::span<const uint8_t> b(block.bytes);
    const uint64_t size = b.size();
    if (size < 1 + kTrailerSize)
        fail(DblinkFault::kBadRowBlock, "block of %llu bytes cannot hold its mark and trailer",
             static_cast<unsigned long long>(size));
    if (b[0] != kBlockMark)
        fail(DblinkFault::kBadRowBlock, "block begins with 0x%02x, not the block mark 'G'", b[0]);

    const uint8_t* trailer = &b[size - kTrailerSize];
    const uint32_t row_count = le16_(trailer);
    const uint64_t rows_end = le32_(trailer + 4);
    bool zero_words = le16_(trailer + 2) == 0;
    for (int i = 8; i < 16; ++i)
        zero_words = zero_words && trailer[i] == 0;
    if (!zero_words)
        fail(DblinkFault::kBadRowBlock, "trailer words that must be zero are not");
    // This can wrap when the row count is too large for the block, but the first test below then
    // refuses it before index_start is used. A 20-byte block claiming 65535 rows fails because
    // 131070 > 3.
    const uint64_t index_start = size - kTrailerSize - 2 * uint64_t{row_count};
    if (2 * uint64_t{row_count} > size - kTrailerSize - 1 || rows_end < 1 || rows_end > index_start)
        fail(DblinkFault::kBadRowBlock,
             "%u rows ending at offset %llu do not fit a block of %llu bytes with their index",
             row_count, static_cast<unsigned long long>(rows_end),
             static_cast<unsigned long long>(size));

    RowWalker walker(b, rows_end, column_types);
    block.rows.reserve(row_count);
    for (uint32_t row = 0; row < row_count; ++row) {
        // The index grows downwards from the trailer. In a block of 65536 bytes the trailer is at
        // 65520, row 0's entry at 65518 and row 1's at 65516.
        const uint8_t* entry = trailer - 2 * (uint64_t{row} + 1);
        const uint32_t indexed = big_endian_offsets ? be16_(entry) : le16_(entry);
        // An entry has 16 bits, so only the low half of the offset can be compared: a row at 65540
        // has the entry 4. This must come before next_row, which moves the offset on.
        if (indexed != (walker.offset() & 0xFFFF))
            fail(DblinkFault::kBadRowBlock,
                 "row %u: index entry %u, but the row starts at %llu (%s)", row, indexed,
                 static_cast<unsigned long long>(walker.offset()),
                 big_endian_offsets ? "big-endian index" : "little-endian index");
        block.rows.push_back(walker.next_row(row));
    }
    // With no rows the walker is still at 1, so an empty block must give a write offset of 1.
    if (walker.offset() != rows_end)
        fail(DblinkFault::kBadRowBlock,
             "the %u rows end at offset %llu, but the write offset is %llu", row_count,
             static_cast<unsigned long long>(walker.offset()),
             static_cast<unsigned long long>(rows_end));
    return block;
}

}  // namespace zr_test
