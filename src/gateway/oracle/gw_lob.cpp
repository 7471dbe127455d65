/*
 * LOB_LENGTH and LOB_READ: a fetched LOB's length and its bytes by ranges,
 * through the locator its reference names (gw_lob.h).
 *
 * Character LOBs travel as UTF-16BE unless SKIP_CHAR_CONV is on: their
 * length is then counted in bytes (twice the code units Oracle counts) and
 * a read's offset and count name bytes of that UTF-16BE text, odd ones
 * included: the whole units covering them are read and the reply carries
 * exactly the bytes asked for. A read asks
 * for at most kReadMax (16 MiB) bytes; a larger count is cut to it, and the
 * reply carries what was read, as a read at the LOB's end does (a read past
 * the end answers no bytes). A reference that names no live locator, or a
 * byte count of 0 or less, is a protocol violation (-130001).
 *
 * The locator is opened read-only for the call and closed on every path.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/alloc/allocator.h"
#include "common/err/gw_raise.h"
#include "common/log/client_log.h"
#include "common/sys/zr_err_codes.h"
#include "gateway/config/gw_option.h"
#include "gateway/session/gw_backend.h"
#include "gw_open_lob.h"
#include "gw_oracle/gw_handle.h"
#include "gw_oracle/gw_lob.h"

namespace {

// The most bytes one LOB_READ answers.
constexpr int32_t kReadMax = 16 << 20;
// Oracle's AL16UTF16: UTF-16 in big-endian order.
constexpr ub2 kUtf16BigEndian = 2000;

[[noreturn]] void refuse_(const char* function, const char* why) {
    client_log_print(CLIENT_LOG_ERROR, __FILE__, __LINE__, "%s: %s", function, why);
    gw_throw_err(__FILE__, __LINE__, function, nullptr, 0, ERROR_GW_INVALID_PROTOCOL);
    __builtin_unreachable();
}

OCILobLocator* locator_of_(gw_dblink_t* dblink, const zrmsg_str_t& ref, const char* function) {
    OCILobLocator* locator =
        gw_lob_ref_find(&dblink->cpool, reinterpret_cast<const uint8_t*>(ref.ptr), ref.len);
    if (locator == nullptr) refuse_(function, "no live LOB locator for the reference");
    return locator;
}

// The LOB's character-set id: 0 for a BLOB.
sword charset_of_(gw_handle* handle, OCILobLocator* locator, ub2* csid) {
    client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobCharSetId");
    const sword status = OCILobCharSetId(handle->env, handle->err, locator, csid);
    return status != OCI_SUCCESS ? gw_ora_call_failed("OCILobCharSetId", status) : OCI_SUCCESS;
}

}  // namespace

extern "C" int32_t gw_lob_get_length(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply) {
    const auto* msg = reinterpret_cast<const zrmsg_lob_length_t*>(request->record);
    OCILobLocator* locator = locator_of_(dblink, msg->f0, "gw_lob_get_length");
    gw_handle* handle = dblink->handle;
    oraub8 length = 0;
    {
        gw_open_lob lob(handle, locator);
        if (const sword status = lob.open(OCI_LOB_READONLY); status != OCI_SUCCESS) return status;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobGetLength2");
        if (const sword status = OCILobGetLength2(handle->svc, handle->err, locator, &length); status != OCI_SUCCESS)
            return gw_ora_call_failed("OCILobGetLength2", status);
    }
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__, "LOB: length=%llu", static_cast<unsigned long long>(length));
    if (!gw_option.skip_char_conv) {
        ub2 csid = 0;
        if (const sword status = charset_of_(handle, locator, &csid); status != OCI_SUCCESS) return status;
        if (csid != 0) length *= 2;
    }
    reply->record->tsn = 0;
    zrmsg_set_lob_length_reply(reply->record, static_cast<int32_t>(length >> 32),
                               static_cast<int32_t>(length & 0xFFFFFFFFu));
    reply->ready = 1;
    return 0;
}

extern "C" int32_t gw_lob_read(gw_dblink_t* dblink, gw_msgbuf_t* request, gw_msgbuf_t* reply) {
    const auto* msg = reinterpret_cast<const zrmsg_lob_read_t*>(request->record);
    OCILobLocator* locator = locator_of_(dblink, msg->f3, "gw_lob_read");
    if (msg->f2 <= 0) refuse_("gw_lob_read", "byte count of 0 or less");
    gw_handle* handle = dblink->handle;
    const int32_t count = std::min(msg->f2, kReadMax);
    uint64_t offset = (uint64_t{static_cast<uint32_t>(msg->f0)} << 32) | static_cast<uint32_t>(msg->f1);

    ub2 csid = 0;
    if (const sword status = charset_of_(handle, locator, &csid); status != OCI_SUCCESS) return status;
    // A character LOB converted to UTF-16 is read in whole code units: an odd
    // byte offset starts one byte into the first unit read, and the units
    // read cover every byte asked for; the reply is cut to those bytes.
    const bool in_units = !gw_option.skip_char_conv && csid > 0;
    const uint32_t skip = in_units ? static_cast<uint32_t>(offset & 1) : 0;
    const ub2 read_csid = in_units ? kUtf16BigEndian : csid;
    const oraub8 room = in_units ? (skip + static_cast<oraub8>(count) + 1) & ~oraub8{1} : static_cast<oraub8>(count);
    if (in_units) offset /= 2;
    oraub8 byte_amount = room;
    oraub8 char_amount = in_units ? room / 2 : room;
    auto* buffer = static_cast<char*>(allocator_calloc(reply->msg.allocator, room, __FILE__, __LINE__));
    oraub8 read = 0;
    // An offset no LOB reaches: no bytes.
    if (offset != UINT64_MAX) {
        gw_open_lob lob(handle, locator);
        if (const sword status = lob.open(OCI_LOB_READONLY); status != OCI_SUCCESS) {
            allocator_free(reply->msg.allocator, buffer, __FILE__, __LINE__);
            return status;
        }
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobRead2");
        const sword status = OCILobRead2(handle->svc, handle->err, locator, &byte_amount, &char_amount, offset + 1,
                                         buffer, room, OCI_ONE_PIECE, nullptr, nullptr, read_csid, SQLCS_IMPLICIT);
        if (status != OCI_SUCCESS && status != OCI_NEED_DATA && status != OCI_NO_DATA) {
            allocator_free(reply->msg.allocator, buffer, __FILE__, __LINE__);
            return gw_ora_call_failed("OCILobRead2", status);
        }
        const oraub8 got = status == OCI_NO_DATA ? 0 : std::min(byte_amount, room);
        read = got > skip ? std::min<oraub8>(got - skip, static_cast<oraub8>(count)) : 0;
        if (skip != 0 && read != 0) std::memmove(buffer, buffer + skip, read);
    }
    client_log_print(CLIENT_LOG_TRACE, __FILE__, __LINE__,
                     "LOB read: charset_id=%d, offset=%llu, length=%llu, char_sz=%llu, byte_sz=%llu", read_csid,
                     static_cast<unsigned long long>(offset), static_cast<unsigned long long>(count),
                     static_cast<unsigned long long>(char_amount), static_cast<unsigned long long>(read));
    reply->record->tsn = 0;
    zrmsg_set_lob_read_reply_owned(reply->record, static_cast<int32_t>(read), buffer);
    reply->ready = 1;
    return 0;
}
