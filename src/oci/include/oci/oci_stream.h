/*
 * How much of a value sent in pieces the OCI layer holds: a LOB's, and a
 * LONG's of a DML statement, gather their first kStreamBytes; past that each
 * piece goes on to the server as it comes. The gateway reckons its memory
 * budgets with the same figure.
 */
#pragma once

#include <cstddef>

namespace oci {

inline constexpr size_t kStreamBytes = size_t{1} << 20;

}  // namespace oci
