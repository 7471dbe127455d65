/*
 * The locator's side of fetch and bind: a slot of an SQLT_CLOB or SQLT_BLOB
 * define or bind holds a pointer to an OCI_DTYPE_LOB descriptor.
 */
#pragma once

#include <string_view>

#include "oci_handles.h"

namespace oci {

// The row a query FOR UPDATE read the value from: its ctid (empty for any
// other query), its table and the transaction holding the lock.
struct LobRow {
    std::string_view ctid;
    Oid table = InvalidOid;
    ub8 generation = 0;
};

// The locator whose pointer is in `slot`, or nullptr.
OCILobLocator* lob_in_slot(const void* slot, sb4 slot_size);

// Makes the locator hold its value again after an append that streamed
// (LobValue::held), reading it from its row through `link` within the
// transaction that locked it (else ORA-22920; no link: not logged on).
// OCI_SUCCESS at once for a value it holds.
sword lob_read_back(ErrorRecords& err, Link* link, OCILobLocator& locator);

// Fetches one value into the locator of row `row` of a LOB define.
sword lob_fetch(ErrorRecords& err, const ColumnDesc& column, const ValueSlots& define, ub4 row, std::string_view text,
                bool is_null, const LobRow& locked);

}  // namespace oci
