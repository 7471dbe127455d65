/*
 * The row block that follows a FETCH reply, parsed.
 *
 * Layout of a block of L bytes (offsets from its first byte): the mark 'G';
 * rows back to back from offset 1 up to the write offset; a gap of no
 * meaning; the row offset index, whose entry for row i (u16, the row's offset
 * in the byte order the logon asked for) lies at L - 16 - 2 * (i + 1); and a
 * 16-byte trailer of little-endian words: row count (u16), zero (u16), write
 * offset (u32), eight zero bytes.
 * A row is the mark ',', the column count (u16 big-endian) and per column a
 * value. A NUMBER value (Zorvan type 1) is its own length byte followed by
 * that many bytes; every other value has a length prefix: one byte 0-250, or
 * 0xFE and a big-endian u16 above 250.
 *
 * The parser walks the rows from offset 1 and refuses the block unless every
 * row starts where its index entry says, every value lies before the write
 * offset, the walk ends exactly at the write offset, the index and the rows do
 * not overlap and the trailer's zero words are zero. A value length that a
 * shorter prefix could carry is refused too, since the packer never writes
 * one.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zr_test {

// The Zorvan type code of NUMBER, the one column type without a length prefix.
constexpr int32_t kZorvanTypeNumber = 1;

// One column value as the block holds it. For a NUMBER, bytes is the whole
// number_t (its length byte first) and a NULL is the single byte 0; for any
// other type, bytes follows the prefix and a NULL is a value of length 0.
struct ColumnValue {
    std::span<const uint8_t> bytes;
    bool is_null = false;

    std::string_view text() const {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
};

using Row = std::vector<ColumnValue>;

// A parsed block. The values point into `bytes`, so a RowBlock moves but is
// never copied.
struct RowBlock {
    RowBlock() = default;
    RowBlock(RowBlock&&) = default;
    RowBlock& operator=(RowBlock&&) = default;
    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    std::vector<uint8_t> bytes;  // the block as received, gap included
    std::vector<Row> rows;       // in fetch order
};

// Parses `bytes` for a result set whose columns have the Zorvan type codes
// `column_types`; index entries are read big-endian when
// `big_endian_offsets`, else little-endian. Throws DblinkError (bad row
// block) naming the first fault.
RowBlock parse_row_block(std::vector<uint8_t> bytes, std::span<const int32_t> column_types,
                         bool big_endian_offsets);

}  // namespace zr_test
