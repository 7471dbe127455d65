/*
 * Decoding one reply: the body through the codec, the error stack of an
 * ERROR reply through the error-stack reader, both inside run_guarded since
 * their allocations may raise. The decoded arrays and the rebuilt stack
 * records live on the Reply's own region allocator.
 */
#include "dblink/dblink_reply.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/err/zr_err_stack.h"
#include "common/region/region_alloc.h"
#include "dblink_internal.h"

namespace zr_test {

using dblink_internal::fail;
using dblink_internal::run_guarded;

// Runs when the Reply lets go of its allocator. The decoded arrays go with it, so references into
// the record must not outlive the Reply.
void Reply::AllocatorDeleter::operator()(allocator_t* allocator) const {
    region_alloc_delete(allocator);
}

Reply::Reply(const zrmsg_header_t& header, std::vector<uint8_t> body) : body_(std::move(body)) {
    // Rounds the largest record size up to whole 8-byte words, so a record of whichever type fits
    // and is aligned for 64-bit fields: 20 bytes give (20 + 7) / 8 = 3 words. The trailing ()
    // zeroes them.
    const size_t words = (static_cast<size_t>(zrmsg_get_max_msg_size()) + 7) / 8;
    record_.reset(new uint64_t[words]());
    zrmsg_t* msg = record();
    // The decoder is handed just the record and the bytes, so the type and body size must be in
    // the record before it runs.
    msg->type = header.type;
    msg->body_size = header.body_size;
    msg->tsn = header.tsn;
    // The decoder wants a buffer even for an empty body.
    static const uint8_t kNoBody[1] = {0};
    const uint8_t* bytes = body_.empty() ? kNoBody : body_.data();
    int32_t decoded = 0;
    run_guarded(DblinkFault::kBadBody, "decoding the reply body", [&] {
        allocator_.reset(
            real_sys_region_allocator_new_clnt(&_system_allocator, __FILE__, __LINE__));
        decoded = zrmsg_deserialize_body(allocator_.get(), msg, bytes);
    });
    if (!decoded)
        fail(DblinkFault::kBadBody,
             "%s body of %u bytes does not hold its fields (the decoder's report is on standard "
             "error)",
             type_name(), header.body_size);
    if (is_error())
        read_error_stack_();
}

void Reply::read_error_stack_() {
    const auto& ereply = as<zrmsg_ereply_t>(ZRMSG_EREPLY);
    const int32_t len = ereply.f1.len;
    // The reader initialises the stack itself.
    zr_err_stack_t stack;
    int32_t rc = 0;
    run_guarded(DblinkFault::kBadErrorStack, "rebuilding the error stack", [&] {
        rc = zr_err_stack_deserialize(ereply.f1.ptr != nullptr ? ereply.f1.ptr : "", len,
                                      allocator_.get(), false, &stack);
    });
    // The walk starts at the top, so errors_.front() is the top record, the one describe_ quotes.
    // It is skipped after a failed rebuild, and has to finish before the stack is destroyed.
    for (const zr_err_inst_t* e = stack.top; rc == 0 && e != nullptr; e = e->next)
        errors_.push_back({e->code, e->sqlstate, e->msg, e->function});
    // Taken while the stack still exists, and in 64 bits so that the product cannot overflow an
    // int. It is compared after the checks for a malformed and an empty stack; a length with extra
    // bytes behind the last record fails there.
    const int64_t expected =
        ZR_ERR_WIRE_HEADER_SIZE + int64_t{stack.count} * ZR_ERR_WIRE_RECORD_SIZE;
    zr_err_stack_destroy(&stack);
    if (rc != 0)
        fail(DblinkFault::kBadErrorStack, "ERROR reply's error stack of %d bytes is malformed",
             len);
    if (errors_.empty())
        fail(DblinkFault::kBadErrorStack, "ERROR reply carries no error");
    // The whole stack is sent, so its length is exactly that of its records.
    if (len != expected)
        fail(DblinkFault::kBadErrorStack, "error stack of %u records takes %lld bytes, not %d",
             static_cast<unsigned>(errors_.size()), static_cast<long long>(expected), len);
}

const char* Reply::type_name() const {
    return zrmsg_get_type_name(static_cast<int32_t>(type()));
}

std::string Reply::describe_() const {
    std::string text = std::string(type_name()) + " (" + std::to_string(type()) + ")";
    if (is_error() && !errors_.empty()) {
        const ErrorRecord& top = errors_.front();
        text += " with error " + std::to_string(top.code) + " [" + top.sqlstate + "]" + top.message;
    }
    return text;
}

// The first check catches a reply of another type. The second catches a caller that names the
// right type but reads it through a struct of a different size than the catalogue gives.
void Reply::require_type_(uint32_t expected_type, size_t record_size) const {
    if (type() != expected_type)
        fail(DblinkFault::kUnexpected, "expected %s (%u), received %s",
             zrmsg_get_type_name(static_cast<int32_t>(expected_type)), expected_type,
             describe_().c_str());
    if (static_cast<int32_t>(record_size) !=
        zrmsg_get_msg_size(static_cast<int32_t>(expected_type)))
        fail(DblinkFault::kUnexpected, "a record of %zu bytes is not the record of %s", record_size,
             type_name());
}

// The list returned has at least one entry, since construction fails for an ERROR reply without
// records.
const std::vector<ErrorRecord>& Reply::errors() const {
    if (!is_error())
        fail(DblinkFault::kUnexpected, "expected an ERROR reply, received %s", describe_().c_str());
    return errors_;
}

// rows_ is filled by the client after construction, once the block behind the message is read. A
// FETCH reply without a block still has an empty RowBlock, so this throws just when none was
// attached.
const RowBlock& Reply::rows() const {
    if (!rows_)
        fail(DblinkFault::kUnexpected, "expected a FETCH reply, received %s", describe_().c_str());
    return *rows_;
}

}  // namespace zr_test
