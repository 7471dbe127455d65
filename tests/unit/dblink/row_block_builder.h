// Builds row blocks as the gateway packs them, so that the client's parser
// can be fed well-formed blocks and blocks broken on purpose. The gap between
// the rows and the index is filled with 0xEE: its bytes have no meaning and
// the parser must not read them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dblink/row_block.h"
#include "zrmsg_test_util.h"

namespace dblink_test {

using zrmsg_test::Bytes;

class RowBlockBuilder {
  public:
    static constexpr size_t kBlockSize = 65536;

    explicit RowBlockBuilder(std::vector<int32_t> column_types, bool big_endian_offsets = false)
        : types_(std::move(column_types)), big_endian_(big_endian_offsets) {}

    // One row. A NUMBER value is given as its whole number_t (length byte
    // first); any other value as its data, which gets its length prefix here.
    RowBlockBuilder& row(const std::vector<Bytes>& values) {
        rows_.push_back(values);
        return *this;
    }

    Bytes build() const {
        Bytes block(kBlockSize, 0xEE);
        size_t write = 0;
        block[write++] = 'G';
        for (size_t r = 0; r < rows_.size(); ++r) {
            const size_t entry = kBlockSize - 16 - 2 * (r + 1);
            block[entry + (big_endian_ ? 1 : 0)] = static_cast<uint8_t>(write);
            block[entry + (big_endian_ ? 0 : 1)] = static_cast<uint8_t>(write >> 8);
            block[write++] = ',';
            block[write++] = static_cast<uint8_t>(types_.size() >> 8);
            block[write++] = static_cast<uint8_t>(types_.size());
            for (size_t c = 0; c < types_.size(); ++c) {
                const Bytes& value = rows_[r][c];
                if (types_[c] != zr_test::kZorvanTypeNumber) {
                    if (value.size() > 250) {
                        block[write++] = 0xFE;
                        block[write++] = static_cast<uint8_t>(value.size() >> 8);
                    }
                    block[write++] = static_cast<uint8_t>(value.size());
                }
                for (uint8_t byte : value)
                    block[write++] = byte;
            }
        }
        uint8_t* trailer = &block[kBlockSize - 16];
        for (int i = 0; i < 16; ++i)
            trailer[i] = 0;
        trailer[0] = static_cast<uint8_t>(rows_.size());
        trailer[1] = static_cast<uint8_t>(rows_.size() >> 8);
        for (int i = 0; i < 4; ++i)
            trailer[4 + i] = static_cast<uint8_t>(write >> (8 * i));
        return block;
    }

  private:
    std::vector<int32_t> types_;
    bool big_endian_;
    std::vector<std::vector<Bytes>> rows_;
};

}  // namespace dblink_test
