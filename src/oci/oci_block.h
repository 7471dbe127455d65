/*
 * Anonymous blocks run as PL/pgSQL procedures (oci_block.cpp).
 */
#pragma once

#include <memory>

#include "oci_handles.h"

namespace oci {

// Runs the prepared anonymous block `stmt` once with its binds and writes
// back what it changed; a REF CURSOR bind's statement comes back executed.
sword block_execute(ErrorRecords& err, OCIStmt& stmt, const std::shared_ptr<Link>& holder, ub4 iters);

}  // namespace oci
