/*
 * OCIErrorGet and OCINlsNumericInfoGet.
 *
 * Error records are read one by one from 1; past the last one the answer is
 * OCI_NO_DATA. The text is given in the environment's character set, cut
 * to the caller's buffer on a whole character and terminated by a whole
 * zero code unit (two bytes in UTF-16).
 */
#include <algorithm>
#include <cstring>

#include "oci_boundary.h"
#include "oci_internal.h"

namespace {

// Bytes of the UTF-8 character that starts with `lead`.
size_t utf8_length_(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// `utf8` in `charset`, as many whole characters as fit in `room` bytes.
std::string fitting_text_(std::string_view utf8, ub2 charset, size_t room) {
    oci::CharsetConverters converters;
    std::string out, piece;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = std::min(utf8_length_(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        piece.clear();
        if (!converters.convert(oci::kServerCharsetId, charset, utf8.substr(at, length), piece))
            piece.assign(utf8.substr(at, length));
        if (out.size() + piece.size() > room) break;
        out += piece;
        at += length;
    }
    return out;
}

}  // namespace

extern "C" sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp, ub4 bufsiz,
                             ub4 type) {
    return oci::guarded(nullptr, [&]() -> sword {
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
        const ub2 charset = env->charset;
        const size_t unit = oci::charset_unit(charset);
        const bool has_room = bufp != nullptr && bufsiz >= unit;
        // Built before anything is written: the conversion is what can fail.
        std::string text = has_room ? fitting_text_(record.text, charset, bufsiz - unit) : std::string();
        if (errcodep) *errcodep = record.code;
        if (bufp == nullptr) return OCI_SUCCESS;
        if (!has_room) {
            std::memset(bufp, 0, bufsiz);
            return OCI_SUCCESS;
        }
        std::memcpy(bufp, text.data(), text.size());
        std::memset(bufp + text.size(), 0, unit);   // a whole zero code unit
        return OCI_SUCCESS;
    });
}

extern "C" sword OCINlsNumericInfoGet(void* envhp, OCIError* errhp, sb4* val, ub2 item) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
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
    });
}
