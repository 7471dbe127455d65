/*
 * The C boundary: no C++ exception leaves an OCI entry point.
 *
 * Every extern "C" call runs its body through `guarded`, which turns what
 * the body throws into a status the caller can handle: running out of
 * memory becomes ORA-04030 and anything else ORA-00600 with its text, both
 * with OCI_ERROR, in the records of the call's error handle (or of its
 * environment, for the calls that have no error handle). A call whose
 * handle is not valid has no records: it only answers OCI_ERROR. Bodies
 * publish their out-parameters only once nothing can throw any more.
 */
#pragma once

#include <new>
#include <stdexcept>

#include "oci_error.h"

namespace oci {

// Records the failure of a body that threw; never throws itself.
sword boundary_out_of_memory(ErrorRecords* records) noexcept;
sword boundary_internal_error(ErrorRecords* records, const char* what) noexcept;

template <class Body>
sword guarded(ErrorRecords* records, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return boundary_out_of_memory(records);
    } catch (const std::exception& e) {
        return boundary_internal_error(records, e.what());
    } catch (...) {
        return boundary_internal_error(records, "unknown exception");
    }
}

}  // namespace oci
