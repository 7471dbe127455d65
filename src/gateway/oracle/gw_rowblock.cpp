/*
 * Packing fetched rows into the row block (layout in gw_oracle/gw_rowblock.h).
 *
 * Sizes: a row's need (its bytes and its index entry) is summed in 64 bits
 * from the fetch table's lengths, each held to its slot's width, so no
 * length can make the packer read past a slot or wrap the sum; a row is
 * written only after its need was compared with the room left between the
 * write offset and the index, so the rows never reach the index or the
 * trailer. Values are at most 65535 bytes (the lengths are u16), so every
 * prefix describes its value exactly.
 *
 * A new block is zeroed whole, so the gap between the rows and the index
 * carries no bytes of an earlier block or of another session's memory.
 *
 * Speed: while the room left takes the widest row the slots can make, a row
 * is written without summing its need first; only near the end of a block is
 * each row's need summed, so a block holds the same rows either way.
 */
#include "gw_oracle/gw_rowblock.h"

#include <cstring>

#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gw_oracle/gw_type.h"

namespace {

// The ',' and the column count of a row, and its index entry.
constexpr uint64_t kRowOverhead = 1 + 2 + 2;

void put_le16_(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_le32_(uint8_t* at, uint32_t value) {
    put_le16_(at, value & 0xFFFF);
    put_le16_(at + 2, value >> 16);
}

void put_be16_(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint32_t le16_(const uint8_t* at) { return at[0] | uint32_t{at[1]} << 8; }

uint32_t le32_(const uint8_t* at) { return le16_(at) | le16_(at + 2) << 16; }

uint8_t* trailer_(gw_array_t* extra) { return extra->data + extra->capacity - GW_ROW_BLOCK_TRAILER; }

// The bytes of a value as the block carries them: never more than its slot holds.
uint16_t value_len_(const gw_tab_t* tab, uint32_t col, uint32_t row) {
    const uint16_t len = tab->datlen[col][row];
    return tab->colwid[col] < len ? static_cast<uint16_t>(tab->colwid[col]) : len;
}

uint32_t prefix_size_(bool number, uint16_t len) {
    if (number) return 0;
    return len <= GW_LEN_PREFIX_SHORT_MAX ? 1 : 3;
}

bool is_number_(const gw_rset_t* rset, uint32_t col) { return rset->desc[col].f1 == ZR_TYPE_NUMBER; }

// The most bytes a row can take, whatever its lengths: every value as wide
// as its slot with the longest prefix.
uint64_t widest_row_(const gw_rset_t* rset) {
    const gw_tab_t* tab = rset->tab;
    uint64_t need = kRowOverhead;
    for (uint32_t c = 0; c < tab->ncols; ++c) need += (is_number_(rset, c) ? 0 : 3) + tab->colwid[c];
    return need;
}

// A value's length prefix (gw_rset_put_len_prefix), apart from the exported
// function so the packer inlines it: an exported function of
// position-independent code is not.
uint32_t put_len_prefix_(uint8_t* dest, uint16_t len) {
    if (len <= GW_LEN_PREFIX_SHORT_MAX) {
        dest[0] = static_cast<uint8_t>(len);
        return 1;
    }
    dest[0] = GW_LEN_PREFIX_LONG;
    put_be16_(dest + 1, len);
    return 3;
}

// Copies sizeof(Word) .. 2 * sizeof(Word) bytes as two words that may
// overlap: the first and the last of the value.
template <typename Word>
void copy_ends_(uint8_t* to, const uint8_t* from, uint32_t count) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Copies a value: short ones, the common case, without a call.
void copy_value_(uint8_t* to, const uint8_t* from, uint32_t count) {
    if (count >= 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        copy_ends_<uint64_t>(to, from, count);
    } else if (count >= 4) {
        copy_ends_<uint32_t>(to, from, count);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

uint64_t row_need_(const gw_rset_t* rset, uint32_t row) {
    const gw_tab_t* tab = rset->tab;
    uint64_t need = kRowOverhead;
    for (uint32_t c = 0; c < tab->ncols; ++c) {
        const uint16_t len = value_len_(tab, c, row);
        need += prefix_size_(is_number_(rset, c), len) + uint64_t{len};
    }
    return need;
}

// Gives the array a zeroed block of `size` bytes holding only the mark, its
// data replaced when it is of another size.
void start_block_(gw_array_t* extra, uint64_t size) {
    if (extra->data == nullptr || extra->capacity != size) {
        gw_array_free_data(extra);
        if (size > UINT32_MAX) gw_throw_err(__FILE__, __LINE__, __func__, nullptr, 0, ERROR_OUT_OF_PHYSICAL_MEM);
        extra->data = static_cast<uint8_t*>(
            allocator_alloc(extra->allocator, static_cast<int64_t>(size), __FILE__, __LINE__));
        extra->capacity = static_cast<uint32_t>(size);
    }
    std::memset(extra->data, 0, extra->capacity);
    extra->data[0] = GW_BLOCK_MARK;
}

bool log_values_() {
    const client_log_hdl_t* log = client_log_hdl_current();
    return log != nullptr && log->level >= CLIENT_LOG_INTERNAL;
}

}  // namespace

extern "C" uint32_t gw_rset_put_len_prefix(uint8_t* dest, uint16_t len) { return put_len_prefix_(dest, len); }

extern "C" void gw_rset_append_len_prefix(gw_array_t* extra, uint16_t len, uint32_t* write_offset) {
    *write_offset += put_len_prefix_(extra->data + *write_offset, len);
}

extern "C" void gw_rset_append_bytes(gw_array_t* extra, const void* bytes, uint32_t count, uint32_t* write_offset) {
    if (count != 0) std::memcpy(extra->data + *write_offset, bytes, count);
    *write_offset += count;
}

extern "C" uint8_t gw_rset_pack_rows(const gw_zrconn_t* conn, gw_rset_t* rset, gw_msgbuf_t* reply,
                                     uint32_t* rows_in_block) {
    gw_array_t* extra = &reply->extra;
    const gw_tab_t* tab = rset->tab;
    uint32_t rows = 0;
    uint32_t write_offset = 1;
    if (extra->used == 0) {
        start_block_(extra, GW_ROW_BLOCK_SIZE);
    } else {
        rows = le16_(trailer_(extra));
        write_offset = le32_(trailer_(extra) + 4);
    }
    const bool log_values = log_values_();
    const uint64_t widest = widest_row_(rset);
    bool lone = false;
    while (rset->row_pos < rset->row_cnt && !lone) {
        const auto row = static_cast<uint32_t>(rset->row_pos);
        const uint64_t used = uint64_t{GW_ROW_BLOCK_TRAILER} + 2 * uint64_t{rows} + write_offset;
        const uint64_t room = extra->capacity - used;
        if (widest > room) {
            const uint64_t need = row_need_(rset, row);
            if (need > room) {
                if (rows != 0) break;
                // No empty block of the usual size takes the row: one of its own.
                start_block_(extra, (need + 24) & ~uint64_t{7});
                write_offset = 1;
                lone = true;
            }
        }
        uint8_t* entry = trailer_(extra) - 2 * (uint64_t{rows} + 1);
        if (conn->big_endian_offsets) {
            put_be16_(entry, write_offset & 0xFFFF);
        } else {
            put_le16_(entry, write_offset & 0xFFFF);
        }
        uint8_t* out = extra->data + write_offset;
        out[0] = GW_ROW_MARK;
        put_be16_(out + 1, tab->ncols & 0xFFFF);
        out += 3;
        for (uint32_t c = 0; c < tab->ncols; ++c) {
            const uint16_t len = value_len_(tab, c, row);
            if (log_values)
                client_log_print(CLIENT_LOG_INTERNAL, __FILE__, __LINE__, "rowindex = [%u] colindex = [%u] datlen=[%u]",
                                 row, c, len);
            if (!is_number_(rset, c)) out += put_len_prefix_(out, len);
            copy_value_(out, tab->data[c] + tab->colwid[c] * row, len);
            out += len;
        }
        write_offset = static_cast<uint32_t>(out - extra->data);
        ++rows;
        ++rset->row_pos;
    }
    uint8_t* trailer = trailer_(extra);
    put_le16_(trailer, rows);
    put_le32_(trailer + 4, write_offset);
    extra->used = extra->capacity;
    reply->extra_flag = 1;
    *rows_in_block = rows;
    return rset->row_pos < rset->row_cnt || lone ? 1 : 0;
}
