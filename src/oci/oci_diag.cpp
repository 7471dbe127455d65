/*
 * OCIErrorGet and OCINlsNumericInfoGet.
 *
 * Error records are read one by one from 1; past the last one the answer is
 * OCI_NO_DATA. The text is given in the environment's character set,
 * zero-terminated and cut to the caller's buffer.
 */
#include <cstring>

#include "oci_internal.h"

extern "C" sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp, ub4 bufsiz,
                             ub4 type) {
    (void)sqlstate;   // kept for compatibility, as in OCI: not filled
    const oci::ErrorRecords* records = nullptr;
    const OCIEnv* env = nullptr;
    if (type == OCI_HTYPE_ERROR) {
        if (OCIError* error = oci::handle_cast<OCIError>(hndlp, OCI_HTYPE_ERROR)) {
            records = &error->records;
            env = error->env;
        }
    } else if (type == OCI_HTYPE_ENV) {
        if (OCIEnv* owner = oci::handle_cast<OCIEnv>(hndlp, OCI_HTYPE_ENV)) {
            records = &owner->records;
            env = owner;
        }
    }
    if (records == nullptr) return OCI_INVALID_HANDLE;
    if (recordno == 0 || recordno > records->records().size()) return OCI_NO_DATA;
    const oci::ErrorRecord& record = records->records()[recordno - 1];
    if (errcodep) *errcodep = record.code;
    if (bufp == nullptr || bufsiz == 0) return OCI_SUCCESS;

    std::string text;
    oci::CharsetConverters converters;
    if (!converters.convert(oci::kServerCharsetId, env->charset, record.text, text)) text = record.text;
    size_t n = text.size() < bufsiz - 1 ? text.size() : bufsiz - 1;
    std::memcpy(bufp, text.data(), n);
    bufp[n] = '\0';
    return OCI_SUCCESS;
}

extern "C" sword OCINlsNumericInfoGet(void* envhp, OCIError* errhp, sb4* val, ub2 item) {
    OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    if (error == nullptr || val == nullptr) return OCI_INVALID_HANDLE;
    ub2 charset, ncharset;
    if (OCIEnv* env = oci::handle_cast<OCIEnv>(envhp, OCI_HTYPE_ENV)) {
        charset = env->charset;
        ncharset = env->ncharset;
    } else if (oci::handle_cast<OCISession>(envhp, OCI_HTYPE_SESSION) != nullptr) {
        charset = ncharset = oci::kServerCharsetId;   // the database's sets
    } else {
        return OCI_INVALID_HANDLE;
    }
    error->records.clear();
    const oci::CharsetInfo* info = oci::charset_find(charset);
    switch (item) {
        case OCI_NLS_CHARSET_MAXBYTESZ: *val = info ? info->max_bytes : 1; return OCI_SUCCESS;
        case OCI_NLS_CHARSET_FIXEDWIDTH: *val = info && info->max_bytes == 1 ? 1 : 0; return OCI_SUCCESS;
        case OCI_NLS_CHARSET_ID: *val = charset; return OCI_SUCCESS;
        case OCI_NLS_NCHARSET_ID: *val = ncharset; return OCI_SUCCESS;
        default: return error->records.set(oci::ora::kInvalidHandleType, "unknown NLS item " + std::to_string(item));
    }
}
