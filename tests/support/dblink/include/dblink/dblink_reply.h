/*
 * One reply received by the dblink test client.
 *
 * A Reply owns everything the decoded message refers to: the body that its
 * strings point into, a region allocator of its own that holds the decoded
 * arrays (deleting it with the Reply frees them all), the row block of a FETCH
 * reply and the records of an ERROR reply's error stack. It moves but is never
 * copied.
 *
 * Only the client makes Replies, and only from messages that passed every
 * check: a known type, a well-formed body, and for an ERROR reply a sound,
 * non-empty error stack whose length is exactly its records'.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/alloc/allocator.h"
#include "dblink/row_block.h"
#include "zrmsg/zrmsg.h"

namespace zr_test {

// One record of an ERROR reply's error stack.
struct ErrorRecord {
    int32_t code = 0;
    std::string sqlstate;
    std::string message;
    std::string function;  // the function that raised or set the error
};

class Reply {
  public:
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept = default;
    ~Reply() = default;

    uint32_t type() const { return message().type; }
    const char* type_name() const;
    const zrmsg_t& message() const { return *reinterpret_cast<const zrmsg_t*>(record_.get()); }

    // The decoded record as the generated structure T of `expected_type`
    // (zrmsg_ok_reply_t for ZRMSG_OK_REPLY, ...). A reply of another type
    // throws DblinkError (unexpected) naming both types and, for an ERROR
    // reply, its newest error.
    template <class T>
    const T& as(uint32_t expected_type) const {
        static_assert(std::is_standard_layout_v<T> && offsetof(T, hdr) == 0,
                      "T must be a generated message record");
        require_type_(expected_type, sizeof(T));
        return *reinterpret_cast<const T*>(record_.get());
    }

    bool is_error() const { return type() == ZRMSG_EREPLY; }
    // The error stack of an ERROR reply, newest first; throws (unexpected)
    // for any other reply.
    const std::vector<ErrorRecord>& errors() const;
    // The rows behind a FETCH reply (none when it sent no block); throws
    // (unexpected) for any other reply.
    const RowBlock& rows() const;

  private:
    friend class DblinkClient;
    struct AllocatorDeleter {
        void operator()(allocator_t* allocator) const;
    };

    // Decodes `body`, whose type and size `header` gives; throws DblinkError.
    Reply(const zrmsg_header_t& header, std::vector<uint8_t> body);
    zrmsg_t* record() { return reinterpret_cast<zrmsg_t*>(record_.get()); }
    void read_error_stack_();
    void require_type_(uint32_t expected_type, size_t record_size) const;
    std::string describe_() const;

    std::unique_ptr<uint64_t[]> record_;  // zrmsg_get_max_msg_size bytes, 8-aligned
    std::unique_ptr<allocator_t, AllocatorDeleter> allocator_;
    std::vector<uint8_t> body_;  // what the record's strings point into
    std::vector<ErrorRecord> errors_;
    std::optional<RowBlock> rows_;
};

}  // namespace zr_test
