/*
 * DblinkError and the client's formatted failure.
 */
#include "dblink/dblink_error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dblink_internal.h"

namespace zr_test {

// With no default label, a compiler that checks enum switches can warn when a new fault has no
// name here. The return after the switch covers values outside the enumeration.
const char* dblink_fault_name(DblinkFault fault) {
    switch (fault) {
        case DblinkFault::kConnect:
            return "connect";
        case DblinkFault::kNotConnected:
            return "not connected";
        case DblinkFault::kTimeout:
            return "timeout";
        case DblinkFault::kClosed:
            return "closed";
        case DblinkFault::kCut:
            return "cut";
        case DblinkFault::kIo:
            return "io";
        case DblinkFault::kBadHeader:
            return "bad header";
        case DblinkFault::kBadBody:
            return "bad body";
        case DblinkFault::kBadRowBlock:
            return "bad row block";
        case DblinkFault::kBadErrorStack:
            return "bad error stack";
        case DblinkFault::kUnexpected:
            return "unexpected";
        case DblinkFault::kEncode:
            return "encode";
    }
    return "unknown";
}

DblinkError::DblinkError(DblinkFault fault, const std::string& detail)
    : std::runtime_error("dblink client: " + std::string(dblink_fault_name(fault)) + ": " + detail),
      fault_(fault) {}

namespace dblink_internal {

// vsnprintf cuts a longer detail to 1023 characters and a terminator instead of overrunning the
// buffer. The exception gets its own copy of the text as a std::string, so it outlives the local
// array. With kCut and "x", what() reads "dblink client: cut: x".
void fail(DblinkFault fault, const char* format, ...) {
    char detail[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(detail, sizeof detail, format, ap);
    va_end(ap);
    throw DblinkError(fault, detail);
}

}  // namespace dblink_internal
}  // namespace zr_test
