/*
 * One-line helpers shared by the gateway's own files: a raise of a bare code
 * and the log line that names a request. Both report the caller's source file
 * and line (std::source_location), as if the caller had written the call out.
 *
 * Internal to src/gateway; not part of the library's C interface.
 */
#pragma once

#include <cstdint>
#include <source_location>

#include "common/client_log.h"
#include "common/gw_raise.h"

/* Raises `code` with no message arguments, recorded as raised in `function`. */
[[noreturn]] inline void gw_raise_code(const char* function, int32_t code,
                                       std::source_location at = std::source_location::current()) {
    gw_throw_err(at.file_name(), at.line(), function, nullptr, 0, code);
    __builtin_unreachable();
}

/* Logs the line that names the request being served ("PING REQUESTED"). */
inline void gw_log_request(const char* line, std::source_location at = std::source_location::current()) {
    client_log_print(CLIENT_LOG_INFO, at.file_name(), static_cast<int>(at.line()), "%s", line);
}
