/*
 * Error records: creation, copy, comparison and dump.
 *
 * A record is built in one place, zr_err_inst_fill, whether in a fresh block
 * (zr_err_inst_new) or in storage the caller already holds (the raise path's
 * reserve record, the wire reader). The fill starts from a zeroed record, so
 * every text field is terminated and its tail is zero whatever the input was:
 * texts are cut to their field (message 711, SQLSTATE 5, file and function 79
 * characters) and never read beyond that many bytes, which also makes the fill
 * safe on unterminated fields pointing into a received buffer (but for the
 * file, which must be terminated: a record keeps the part of its path behind
 * the last separator).
 *
 * A new record is on no stack (next NULL, sequence -1) and carries -1 in its
 * reserved number; zr_err_stack_push gives it its sequence.
 */
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/err/zr_err_stack.h"
#include "common/sys/zr_assert.h"
#include "common/sys/zr_err_codes.h"
#include "common/sys/zr_err_info.h"
#include "common/text/zr_dump.h"

extern "C" const zr_err_pos_t zr_err_default_pos = {{0, 0, -1, 0, 0, -1}};

namespace {

// Copies at most size - 1 characters of text into a zeroed field of `size`
// bytes; reads no byte of text beyond the first size - 1.
void copy_text_(char* field, size_t size, const char* text) {
    std::memcpy(field, text, strnlen(text, size - 1));
}

// The catalogue name of a code for dumps. Codes read from the wire may be
// unknown to this catalogue; they must not end the process in a dump.
const char* code_name_(int32_t code) {
    zr_err_info_t usr_info;
    const zr_err_info_t* info = zr_err_row_find(code, &usr_info);
    return info != nullptr ? info->name : "UNKNOWN";
}

}  // namespace

extern "C" {

void zr_err_inst_fill(zr_err_inst_t* errinst, const zr_err_src_t* src, const zr_err_info_t* info,
                      const char* msg) {
    ZR_ASSERT(errinst != NULL && src != NULL && msg != NULL);
    std::memset(errinst, 0, sizeof *errinst);
    errinst->seq = -1;
    errinst->code = info != nullptr ? info->code : src->code;
    errinst->exc_no1 = src->exc_no1;
    errinst->exc_no2 = src->exc_no2;
    errinst->is_usrerr = zr_err_code_is_usrerr(errinst->code) ? 1 : 0;
    if (info != nullptr)
        copy_text_(errinst->sqlstate, sizeof errinst->sqlstate, info->sqlstate);
    copy_text_(errinst->msg, sizeof errinst->msg, msg);
    errinst->reserved_neg1 = -1;
    errinst->pos = *src->pos;
    // The file's own name only: the build's directories mean nothing to a
    // peer, and a long path would cut the name itself off.
    copy_text_(errinst->file, sizeof errinst->file, zr_path_basename(src->file));
    errinst->line = static_cast<int32_t>(src->line);
    copy_text_(errinst->function, sizeof errinst->function, src->function);
}

// The record belongs to `allocator`; give it back with zr_err_inst_free.
zr_err_inst_t* zr_err_inst_new(allocator_t* allocator, const zr_err_src_t* src,
                               const zr_err_info_t* info, const char* msg) {
    auto* errinst = static_cast<zr_err_inst_t*>(
        allocator_alloc(allocator, sizeof(zr_err_inst_t), __FILE__, __LINE__));
    zr_err_inst_fill(errinst, src, info, msg);
    return errinst;
}

void zr_err_inst_free(zr_err_inst_t* errinst, allocator_t* allocator) {
    ZR_ASSERT(errinst != NULL);
    allocator_free(allocator, errinst, __FILE__, __LINE__);
}

zr_err_inst_t* zr_err_inst_copy(allocator_t* allocator, const zr_err_inst_t* errinst) {
    auto* copy = static_cast<zr_err_inst_t*>(
        allocator_alloc(allocator, sizeof(zr_err_inst_t), __FILE__, __LINE__));
    zr_err_inst_assign(copy, errinst);
    return copy;
}

void zr_err_inst_assign(zr_err_inst_t* dst, const zr_err_inst_t* src) {
    ZR_ASSERT(dst != NULL && src != NULL);
    if (dst != src)
        std::memcpy(dst, src, sizeof *dst);
    dst->next = nullptr;
}

bool zr_err_inst_match(const zr_err_inst_t* errinst, int32_t code, int32_t exc_no1,
                       int32_t exc_no2) {
    ZR_ASSERT(errinst != NULL);
    if (errinst->code != code)
        return false;
    // User-defined exceptions share one code and differ by their numbers.
    if (code == ERROR_PSM_USER_DEFINED)
        return errinst->exc_no1 == exc_no1 && errinst->exc_no2 == exc_no2;
    return true;
}

const char* zr_err_inst_get_msg(const zr_err_inst_t* errinst) {
    ZR_ASSERT(errinst != NULL);
    return errinst->msg;
}

void zr_err_inst_copy_msg(char* buf, const zr_err_inst_t* errinst, int32_t n) {
    ZR_ASSERT(buf != NULL && errinst != NULL);
    if (n <= 0)
        return;
    // The message field is fully initialised (zero tail), so copying whole
    // bytes up to its size never reads undefined memory.
    size_t bytes =
        static_cast<size_t>(n) < sizeof errinst->msg ? static_cast<size_t>(n) : sizeof errinst->msg;
    std::memcpy(buf, errinst->msg, bytes);
    buf[n - 1] = '\0';
}

void zr_err_inst_dump(zr_dump_t* dump, const zr_err_inst_t* errinst) {
    ZR_ASSERT(errinst != NULL);
    zr_dump_printf(dump, "code = %d (", errinst->code);
    zr_dump_printf(dump, "%s)\n", code_name_(errinst->code));
    zr_dump_printf(dump, "is_usrerr = %d\n", errinst->is_usrerr);
    zr_dump_printf(dump, "(desc = \"%s\")\n", errinst->msg);
    zr_dump_printf(dump, "first line = %d, first col = %d\n", errinst->pos.v[0], errinst->pos.v[1]);
    zr_dump_printf(dump, "last line = %d, last col = %d\n", errinst->pos.v[3], errinst->pos.v[4]);
    zr_dump_printf(dump, "file = <%s>\n", errinst->file);
    zr_dump_printf(dump, "line = %d\n", errinst->line);
    zr_dump_printf(dump, "func = <%s>\n", errinst->function);
    zr_dump_printf(dump, "-------------------------------\n");
}

}  // extern "C"
