/*
 * The wire form of an error stack, carried by the gateway's error reply.
 *
 * Layout (integers big-endian): a 16-byte header (next sequence, count,
 * usrcount, 4 reserved bytes) and then 936-byte records, the newest first.
 * The buffer is always 16 + count * 936 bytes; when only user errors are
 * written they follow one another from offset 16 and the rest stays zero.
 *
 * The writer zeroes the whole buffer before filling it, so reserved bytes,
 * the unwritten tail and the bytes behind each text are zero and no stale
 * heap contents leave the process.
 *
 * The reader treats the buffer as hostile: it checks the announced counts
 * against the length (in 64-bit arithmetic) and the user-error flags before
 * it builds anything, so a refused buffer leaves the stack empty; texts are
 * copied with forced termination inside their fields, never trusting a NUL.
 * It rebuilds the records from the last one on the wire to the first, so the
 * first wire record ends on top again. The header's next sequence is stored
 * first and each push numbers its record from it, so the rebuilt records take
 * the sequences next, next + 1, ... from the bottom up.
 */
#include <cstdint>
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"

namespace {

// Header offsets.
constexpr size_t kHdrNextSeq = 0;
constexpr size_t kHdrCount = 4;
constexpr size_t kHdrUsrCount = 8;

// Record offsets.
constexpr size_t kRecSeq = 8;
constexpr size_t kRecCode = 12;
constexpr size_t kRecExcNo1 = 16;
constexpr size_t kRecExcNo2 = 20;
constexpr size_t kRecUsrFlag = 24;
constexpr size_t kRecSqlstate = 25;
constexpr size_t kRecMsg = 31;
constexpr size_t kRecNeg1 = 744;
constexpr size_t kRecPos = 748;
constexpr size_t kRecFile = 772;
constexpr size_t kRecLine = 852;
constexpr size_t kRecFunction = 856;

static_assert(kRecMsg + ZR_ERR_MSG_SIZE == 743 &&
                  kRecFunction + ZR_ERR_NAME_SIZE == ZR_ERR_WIRE_RECORD_SIZE,
              "record fields must tile the 936-byte wire record");

void put_be32_(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t get_be32_(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

int32_t get_be32s_(const unsigned char* p) {
    return static_cast<int32_t>(get_be32_(p));
}

// Writes one record into a zeroed 936-byte slot.
void write_record_(unsigned char* rec, const zr_err_inst_t* errinst) {
    put_be32_(rec + kRecSeq, static_cast<uint32_t>(errinst->seq));
    put_be32_(rec + kRecCode, static_cast<uint32_t>(errinst->code));
    put_be32_(rec + kRecExcNo1, static_cast<uint32_t>(errinst->exc_no1));
    put_be32_(rec + kRecExcNo2, static_cast<uint32_t>(errinst->exc_no2));
    rec[kRecUsrFlag] = errinst->is_usrerr ? '1' : '0';
    std::memcpy(rec + kRecSqlstate, errinst->sqlstate, ZR_ERR_SQLSTATE_SIZE);
    std::memcpy(rec + kRecMsg, errinst->msg, ZR_ERR_MSG_SIZE);
    put_be32_(rec + kRecNeg1, static_cast<uint32_t>(errinst->reserved_neg1));
    for (size_t i = 0; i < 6; ++i)
        put_be32_(rec + kRecPos + 4 * i, static_cast<uint32_t>(errinst->pos.v[i]));
    std::memcpy(rec + kRecFile, errinst->file, ZR_ERR_NAME_SIZE);
    put_be32_(rec + kRecLine, static_cast<uint32_t>(errinst->line));
    std::memcpy(rec + kRecFunction, errinst->function, ZR_ERR_NAME_SIZE);
}

// Builds a record from one wire record. The texts point into the buffer and
// may lack a NUL: zr_err_inst_fill reads at most field size - 1 bytes of each
// and terminates the copy; the file, whose last separator it looks for, is
// terminated here first.
void read_record_(zr_err_inst_t* errinst, const unsigned char* rec) {
    zr_err_pos_t pos;
    for (size_t i = 0; i < 6; ++i)
        pos.v[i] = get_be32s_(rec + kRecPos + 4 * i);
    char file[ZR_ERR_NAME_SIZE] = {};
    std::memcpy(file, rec + kRecFile, ZR_ERR_NAME_SIZE - 1);
    const zr_err_src_t src = {
        get_be32s_(rec + kRecCode),
        get_be32s_(rec + kRecExcNo2),
        get_be32s_(rec + kRecExcNo1),
        &pos,
        file,
        get_be32_(rec + kRecLine),
        reinterpret_cast<const char*>(rec + kRecFunction),
    };
    // The SQLSTATE travels in a row, as for a raise; the row's field is
    // larger than the wire field, so the copy is terminated.
    zr_err_info_t row{};
    row.code = src.code;
    std::memcpy(row.sqlstate, rec + kRecSqlstate, ZR_ERR_SQLSTATE_SIZE);
    zr_err_inst_fill(errinst, &src, &row, reinterpret_cast<const char*>(rec + kRecMsg));
    errinst->reserved_neg1 = get_be32s_(rec + kRecNeg1);
}

// A record's user-error flag must be "0" or "1" and agree with its code: the
// record's flag, and so the stack's usrcount, always follows from the code.
bool flag_is_sound_(const unsigned char* rec, bool usr_only) {
    unsigned char flag = rec[kRecUsrFlag];
    if (flag != '0' && flag != '1')
        return false;
    bool is_usrerr = flag == '1';
    if (is_usrerr != zr_err_code_is_usrerr(get_be32s_(rec + kRecCode)))
        return false;
    return is_usrerr || !usr_only;
}

// Whether the buffer holds the header and the `n` records it announces with
// sound flags (user errors only, in user-only mode).
bool wire_is_sound_(const unsigned char* wire, int32_t len, bool usr_only, uint32_t* n) {
    if (len < ZR_ERR_WIRE_HEADER_SIZE)
        return false;
    uint32_t count = get_be32_(wire + kHdrCount);
    uint32_t usrcount = get_be32_(wire + kHdrUsrCount);
    if (usrcount > count)
        return false;
    *n = usr_only ? usrcount : count;
    int64_t need = ZR_ERR_WIRE_HEADER_SIZE + static_cast<int64_t>(*n) * ZR_ERR_WIRE_RECORD_SIZE;
    if (need > len)
        return false;
    for (uint32_t i = 0; i < *n; ++i) {
        const unsigned char* rec = wire + ZR_ERR_WIRE_HEADER_SIZE + size_t{i} * ZR_ERR_WIRE_RECORD_SIZE;
        if (!flag_is_sound_(rec, usr_only))
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

void zr_err_stack_serialize(const zr_err_stack_t* errstack, bool usr_only, allocator_t* allocator,
                            char** out, int32_t* out_len) {
    ZR_ASSERT(errstack != NULL && out != NULL && out_len != NULL);
    *out = nullptr;
    *out_len = 0;
    int64_t len =
        ZR_ERR_WIRE_HEADER_SIZE + static_cast<int64_t>(errstack->count) * ZR_ERR_WIRE_RECORD_SIZE;
    ZR_ASSERT(len <= INT32_MAX);
    auto* wire = static_cast<unsigned char*>(allocator_alloc(allocator, len, __FILE__, __LINE__));
    std::memset(wire, 0, static_cast<size_t>(len));

    put_be32_(wire + kHdrNextSeq, errstack->next_seq);
    put_be32_(wire + kHdrCount, errstack->count);
    put_be32_(wire + kHdrUsrCount, errstack->usrcount);
    unsigned char* rec = wire + ZR_ERR_WIRE_HEADER_SIZE;
    for (const zr_err_inst_t* errinst = errstack->top; errinst != nullptr;
         errinst = errinst->next) {
        if (usr_only && !errinst->is_usrerr)
            continue;
        write_record_(rec, errinst);
        rec += ZR_ERR_WIRE_RECORD_SIZE;
    }
    *out = reinterpret_cast<char*>(wire);
    *out_len = static_cast<int32_t>(len);
}

int32_t zr_err_stack_deserialize(const char* buf, int32_t len, allocator_t* allocator,
                                 bool usr_only, zr_err_stack_t* errstack) {
    ZR_ASSERT(buf != NULL && errstack != NULL);
    zr_err_stack_init(errstack, allocator);
    const auto* wire = reinterpret_cast<const unsigned char*>(buf);
    uint32_t n = 0;
    if (!wire_is_sound_(wire, len, usr_only, &n))
        return ERROR_GW_INVALID_PROTOCOL;

    errstack->next_seq = get_be32_(wire + kHdrNextSeq);
    for (uint32_t i = n; i-- > 0;) {
        auto* errinst = static_cast<zr_err_inst_t*>(
            allocator_alloc(allocator, sizeof(zr_err_inst_t), __FILE__, __LINE__));
        read_record_(errinst, wire + ZR_ERR_WIRE_HEADER_SIZE + size_t{i} * ZR_ERR_WIRE_RECORD_SIZE);
        zr_err_stack_push(errstack, errinst);
    }
    return 0;
}

}  // extern "C"
