/*
 * Connect strings, read the way an Oracle client reads them.
 *
 * Two forms are accepted and nothing else:
 *   - a plain name: the database of that name on the server that PGHOST and
 *     PGPORT name (libpq's defaults otherwise);
 *   - the easy-connect form [//]host[:port][/database], host a DNS name, an
 *     IPv4 address or a bracketed IPv6 address.
 * The result is handed to libpq keyword by keyword with keyword expansion
 * off, so no text from a peer can become a connection string of its own
 * (another host, a password file, TLS settings).
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace oci {

struct ConnectTarget {
    std::string host;       // empty: libpq's default (PGHOST)
    std::string port;       // empty: libpq's default (PGPORT)
    std::string database;   // empty: libpq's default (the user's name)
};

// The target of `text`; false when it is neither form (ORA-12154 for the caller).
bool connect_target_parse(std::string_view text, ConnectTarget& out);

// Connects with libpq's keyword arrays (keyword expansion off: a database
// name is a name, never a connection string) within `timeout_ms` in all,
// every host and address libpq tries included: the connection, whose
// status is CONNECTION_OK once it is made (past the bound it is given back
// as it stands, still connecting), or NULL without memory. Unlike libpq's
// connect_timeout, which counts whole seconds (two at least) per address,
// the bound is the caller's to the millisecond.
PGconn* connect_within(const char* const* keywords, const char* const* values, unsigned timeout_ms);

}  // namespace oci
