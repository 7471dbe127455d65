/*
 * The records of a call whose body threw (see oci_boundary.h).
 */
#include "oci_boundary.h"

#include <string>

namespace oci {

sword boundary_out_of_memory(ErrorRecords* records) noexcept {
    if (records == nullptr) return OCI_ERROR;
    try {
        records->set(ora::kOutOfMemory, "out of process memory");
    } catch (...) {
        records->clear();   // not even the record fits: the status alone tells
    }
    return OCI_ERROR;
}

sword boundary_internal_error(ErrorRecords* records, const char* what) noexcept {
    if (records == nullptr) return OCI_ERROR;
    try {
        records->set(ora::kInternal, std::string("internal error code, arguments: [") + what + "]");
    } catch (...) {
        records->clear();
    }
    return OCI_ERROR;
}

}  // namespace oci
