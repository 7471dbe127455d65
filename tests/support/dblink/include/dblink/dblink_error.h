/*
 * How the dblink test client fails.
 *
 * The client reads what the gateway sends as hostile input: anything that is
 * not a well-formed reply (a cut or lying header, a body that does not hold
 * its fields, a broken row block or error stack), a closed or silent
 * connection, and a reply of another type than the test expected all end in
 * a DblinkError. Uncaught, GoogleTest reports it as a failed test with the
 * text of what(); a test that provokes a fault on purpose checks fault().
 * The client never ends the process on input it received.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace zr_test {

enum class DblinkFault {
    kConnect,        // the connect failed or did not finish in time
    kNotConnected,   // used after close() or after a fault that closed it
    kTimeout,        // nothing arrived within the client's time-out
    kClosed,         // the peer closed the connection between messages
    kCut,            // the peer closed inside a message or row block
    kIo,             // a socket call failed
    kBadHeader,      // type word outside the catalogue, or a body size over the limit
    kBadBody,        // the body does not hold the fields of its type
    kBadRowBlock,    // the row block behind a FETCH reply breaks its layout
    kBadErrorStack,  // the error stack of an ERROR reply is not sound
    kUnexpected,     // a well-formed reply that the test did not expect
    kEncode,         // the request cannot be put on the wire
};

// The fault's name in lower case ("cut", "bad row block", ...).
const char* dblink_fault_name(DblinkFault fault);

class DblinkError : public std::runtime_error {
  public:
    // what() is "dblink client: <fault name>: <detail>".
    DblinkError(DblinkFault fault, const std::string& detail);
    DblinkFault fault() const noexcept { return fault_; }

  private:
    DblinkFault fault_;
};

}  // namespace zr_test
