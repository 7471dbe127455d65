/*
 * OCIAttrSet and OCIAttrGet for the attributes the backend uses.
 *
 * Scalars are passed by address with the published C type of each
 * attribute (ub1 charset form, ub2 charset id and statement type, ub4
 * counts, sb2 precision, sb1 scale); handles are passed as the handle
 * pointer itself; text as a pointer and a byte count, 0 meaning
 * zero-terminated. An attribute not listed for a handle type is refused
 * with ORA-24315.
 *
 * The client identifier is what v$session is searched by, and the server
 * keeps it as application_name, which holds at most 63 bytes of printable
 * ASCII (anything else it would silently cut or turn into '?'). An
 * identifier outside that is refused, so a lookup never misses.
 */
#include <cstring>

#include "oci_boundary.h"
#include "oci_internal.h"

namespace {

// The template argument is what fixes the width: just sizeof(T) bytes are written at the caller's
// address, so each call names T outright rather than letting it follow the member's type.
// put_<ub2> changes two bytes and reports 2, whatever the size of the caller's variable. The copy
// goes through memcpy because a void pointer promises no alignment. A null sizep means the caller
// does not want the size.
template <class T>
void put_(void* attributep, ub4* sizep, T value) {
    std::memcpy(attributep, &value, sizeof value);
    if (sizep) *sizep = sizeof value;
}

// The counterpart of put_: it reads sizeof(T) bytes without looking at the size given to
// OCIAttrSet, so the caller's variable must have at least the width of T.
template <class T>
T read_(const void* attributep) {
    T value;
    std::memcpy(&value, attributep, sizeof value);
    return value;
}

// Copies the text, so the caller may reuse its buffer once the call returns. With a size given,
// exactly that many bytes are taken, zero bytes included; with 0 the text ends at its first zero
// byte. A null pointer gives an empty string.
std::string text_of_(const void* attributep, ub4 size) {
    const char* text = static_cast<const char*>(attributep);
    if (text == nullptr) return {};
    return size == 0 ? std::string(text) : std::string(text, size);
}

// The shared ending of both entry points: a case that does not know the attribute breaks out of
// the switch and arrives here, with the numbers the caller passed put into the message.
sword illegal_(oci::ErrorRecords& err, ub4 attribute, ub4 type) {
    return err.set(oci::ora::kInvalidHandleType,
                   "illegal attribute " + std::to_string(attribute) + " for handle type " + std::to_string(type));
}

// The value slots of a bind or define handle (checked by the caller).
oci::ValueSlots& slots_of_(oci::Handle* target) {
    // The cast rests on the type tag alone, and anything that is not a bind is taken for a define,
    // so a call for another handle type would read the wrong object.
    if (target->type == OCI_HTYPE_BIND) return *static_cast<OCIBind*>(target);
    return *static_cast<OCIDefine*>(target);
}

// XA limits the two parts of a transaction id to 64 bytes each.
bool xid_valid_(const XID& xid) {
    // The lengths in an XID are signed, hence the lower bounds. The first part must not be empty
    // while the second may be: lengths 64 and 0 pass, 0 and 10 do not.
    return xid.gtrid_length >= 1 && xid.gtrid_length <= MAXGTRIDSIZE && xid.bqual_length >= 0 &&
           xid.bqual_length <= MAXBQUALSIZE;
}

constexpr size_t kMaxClientIdentifier_ = 63;
// ORA-12703, whose text opens the message given for an identifier that is not printable ASCII.
constexpr sb4 kUnrepresentable_ = 12703;

// Converts the identifier to the server's character set, checks it, keeps it in the session handle
// and, if there is a connection, sends it on. The checks come after the conversion because the
// limits concern the bytes the server receives.
sword set_client_identifier_(oci::ErrorRecords& err, OCISession* session, std::string_view given) {
    std::string id;
    // A UTF-8 client's bytes are used as they are; any other character set goes through a
    // converter, and a failed conversion ends the call with the session unchanged.
    if (!oci::charset_is_utf8(session->env->charset)) {
        oci::CharsetConverters converters;
        if (!converters.convert(session->env->charset, oci::kServerCharsetId, given, id))
            return err.set(oci::ora::kUnknownCharset, "unsupported character set");
    } else {
        id.assign(given);
    }
    // Counted in converted bytes: 40 ASCII letters that took 80 bytes in a two-byte client
    // character set are 40 here and pass.
    if (id.size() > kMaxClientIdentifier_)
        return err.set(oci::ora::kAttributeTooLong,
                       "the attribute OCI_ATTR_CLIENT_IDENTIFIER is greater than the maximum allowable length of " +
                           std::to_string(kMaxClientIdentifier_));
    // Testing single bytes is enough, since every byte of a multi-byte UTF-8 character is 0x80 or
    // above: an e with an acute accent is C3 A9 and is refused at C3. An empty identifier passes.
    for (unsigned char c : id)
        if (c < 0x20 || c > 0x7E)
            return err.set(kUnrepresentable_,
                           "this character set conversion is not supported: the client identifier must be "
                           "printable ASCII");
    // Stored only after all the checks, so a refused identifier leaves the earlier one in place.
    session->client_identifier = id;
    // Without a server handle or a link there is nobody to tell yet, and keeping the value in the
    // handle counts as success.
    if (session->server == nullptr || !session->server->link) return OCI_SUCCESS;
    return session->server->link->set_client_identifier(err, id);
}

}  // namespace

// Checks the handles, then picks the case by handle type and the attribute within it. A case that
// recognises the attribute returns by itself; leaving the switch means refusal.
extern "C" sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                            OCIError* errhp) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        auto* target = static_cast<oci::Handle*>(trgthndlp);
        // The null tests must come before magic is read. The type has to equal the one the caller
        // names because the static_casts below rely on it. A failure here records no error text
        // and leaves earlier records alone.
        if (error == nullptr || target == nullptr || target->magic != oci::kHandleMagic || target->type != trghndltyp)
            return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = error->records;
        err.clear();
        // Null is let through for the transaction attribute, where it has a meaning. The handle
        // type is not looked at yet, so the same attribute on another handle type ends in the
        // general refusal below.
        if (attributep == nullptr && attrtype != OCI_ATTR_TRANS) return err.set(oci::ora::kInvalidHandleType, "attribute value missing");

        switch (trghndltyp) {
            case OCI_HTYPE_SVCCTX: {
                auto* svc = static_cast<OCISvcCtx*>(target);
                // For the three handle attributes the context keeps the pointer itself, not a
                // copy, so the handle set must stay alive as long as the context uses it.
                if (attrtype == OCI_ATTR_SERVER) {
                    svc->server = oci::handle_cast<OCIServer>(attributep, OCI_HTYPE_SERVER);
                    return svc->server ? OCI_SUCCESS : OCI_INVALID_HANDLE;
                }
                if (attrtype == OCI_ATTR_SESSION) {
                    svc->session = oci::handle_cast<OCISession>(attributep, OCI_HTYPE_SESSION);
                    return svc->session ? OCI_SUCCESS : OCI_INVALID_HANDLE;
                }
                if (attrtype == OCI_ATTR_TRANS) {
                    svc->trans = oci::handle_cast<OCITrans>(attributep, OCI_HTYPE_TRANS);
                    // A null attribute detaches the transaction and succeeds; a pointer that is
                    // not a transaction handle also yields null here but is reported as invalid.
                    return svc->trans || attributep == nullptr ? OCI_SUCCESS : OCI_INVALID_HANDLE;
                }
                if (attrtype == OCI_ATTR_CALL_TIMEOUT) {
                    svc->call_timeout_ms = read_<ub4>(attributep);
                    return OCI_SUCCESS;
                }
                break;
            }
            case OCI_HTYPE_SERVER: {
                auto* server = static_cast<OCIServer*>(target);
                if (attrtype == OCI_ATTR_EXTERNAL_NAME) {
                    server->external_name = text_of_(attributep, size);
                    return OCI_SUCCESS;
                }
                if (attrtype == OCI_ATTR_INTERNAL_NAME) {
                    server->internal_name = text_of_(attributep, size);
                    return OCI_SUCCESS;
                }
                break;
            }
            case OCI_HTYPE_SESSION: {
                auto* session = static_cast<OCISession*>(target);
                if (attrtype == OCI_ATTR_USERNAME) {
                    session->username = text_of_(attributep, size);
                    return OCI_SUCCESS;
                }
                if (attrtype == OCI_ATTR_PASSWORD) {
                    session->password = text_of_(attributep, size);
                    return OCI_SUCCESS;
                }
                // The temporary string lives until the call has returned, so the string_view made
                // from it stays valid throughout.
                if (attrtype == OCI_ATTR_CLIENT_IDENTIFIER) return set_client_identifier_(err, session, text_of_(attributep, size));
                break;
            }
            case OCI_HTYPE_STMT: {
                auto* stmt = static_cast<OCIStmt*>(target);
                if (attrtype == OCI_ATTR_PREFETCH_ROWS) {
                    stmt->prefetch_rows = read_<ub4>(attributep);
                    return OCI_SUCCESS;
                }
                if (attrtype == OCI_ATTR_PREFETCH_MEMORY) {
                    stmt->prefetch_memory = read_<ub4>(attributep);
                    return OCI_SUCCESS;
                }
                break;
            }
            case OCI_HTYPE_TRANS: {
                auto* trans = static_cast<OCITrans*>(target);
                if (attrtype == OCI_ATTR_XID) {
                    // Copied to a local and checked first, so that a refused id leaves the
                    // transaction's previous xid and has_xid as they were.
                    XID xid;
                    std::memcpy(&xid, attributep, sizeof xid);
                    if (!xid_valid_(xid))
                        return err.set(oci::ora::kTransactionIdTooLong, "transaction id parts must be 1-64 and 0-64 bytes");
                    trans->xid = xid;
                    trans->has_xid = true;
                    return OCI_SUCCESS;
                }
                break;
            }
            case OCI_DTYPE_LOB: {
                if (attrtype == OCI_ATTR_LOBEMPTY) {
                    // Any value makes the locator an empty LOB, to be written once stored.
                    auto* locator = static_cast<OCILobLocator*>(target);
                    // The reset drops whatever the locator held, and the flag must be set after it
                    // or the reset would overwrite it.
                    locator->lob = oci::LobValue{};
                    locator->lob.initialized = true;
                    return OCI_SUCCESS;
                }
                break;
            }
            case OCI_HTYPE_BIND:
            case OCI_HTYPE_DEFINE: {
                oci::ValueSlots& slots = slots_of_(target);
                if (attrtype == OCI_ATTR_CHARSET_FORM) {
                    slots.charset_form = read_<ub1>(attributep);
                    return OCI_SUCCESS;
                }
                if (attrtype == OCI_ATTR_CHARSET_ID) {
                    // Zero is stored without a lookup. Any other id must be a known one, and an
                    // unknown id leaves the slot as it was.
                    ub2 value = read_<ub2>(attributep);
                    if (value != 0 && oci::charset_find(value) == nullptr)
                        return err.set(oci::ora::kUnknownCharset, "unsupported character set id " + std::to_string(value));
                    slots.charset_id = value;
                    return OCI_SUCCESS;
                }
                break;
            }
            default: break;
        }
        return illegal_(err, attrtype, trghndltyp);
    });
}

// Mirrors OCIAttrSet, with the same handle checks, but the two accept different attributes: a call
// timeout, for instance, can be set and not read back. sizep may be null.
extern "C" sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                            OCIError* errhp) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        auto* target = static_cast<oci::Handle*>(const_cast<void*>(trgthndlp));
        if (error == nullptr || target == nullptr || target->magic != oci::kHandleMagic || target->type != trghndltyp)
            return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = error->records;
        err.clear();
        if (attributep == nullptr) return err.set(oci::ora::kInvalidHandleType, "attribute destination missing");

        switch (trghndltyp) {
            case OCI_HTYPE_ENV: {
                auto* env = static_cast<OCIEnv*>(target);
                // put_ returns nothing; the comma operator runs it and then makes OCI_SUCCESS the
                // value returned.
                if (attrtype == OCI_ATTR_CHARSET_ID) return put_<ub2>(attributep, sizep, env->charset), OCI_SUCCESS;
                if (attrtype == OCI_ATTR_NCHARSET_ID) return put_<ub2>(attributep, sizep, env->ncharset), OCI_SUCCESS;
                break;
            }
            case OCI_HTYPE_SVCCTX: {
                auto* svc = static_cast<OCISvcCtx*>(target);
                // Null is a valid answer here, for a context with no transaction set for example,
                // so the address 1 marks an attribute this handle type does not have.
                void* handle = attrtype == OCI_ATTR_SERVER    ? static_cast<void*>(svc->server)
                               : attrtype == OCI_ATTR_SESSION ? static_cast<void*>(svc->session)
                               : attrtype == OCI_ATTR_TRANS   ? static_cast<void*>(svc->trans)
                                                              : reinterpret_cast<void*>(1);
                if (handle == reinterpret_cast<void*>(1)) break;
                return put_<void*>(attributep, sizep, handle), OCI_SUCCESS;
            }
            case OCI_HTYPE_STMT: {
                auto* stmt = static_cast<OCIStmt*>(target);
                switch (attrtype) {
                    case OCI_ATTR_STMT_TYPE: return put_<ub2>(attributep, sizep, stmt->sql.stmt_type), OCI_SUCCESS;
                    case OCI_ATTR_PARAM_COUNT:
                        // A statement with no columns described gives 0.
                        return put_<ub4>(attributep, sizep, static_cast<ub4>(stmt->columns.size())), OCI_SUCCESS;
                    case OCI_ATTR_ROW_COUNT: return put_<ub4>(attributep, sizep, stmt->row_count), OCI_SUCCESS;
                    case OCI_ATTR_ROWS_FETCHED: return put_<ub4>(attributep, sizep, stmt->rows_fetched), OCI_SUCCESS;
                    case OCI_ATTR_PREFETCH_ROWS: return put_<ub4>(attributep, sizep, stmt->prefetch_rows), OCI_SUCCESS;
                    case OCI_ATTR_PREFETCH_MEMORY: return put_<ub4>(attributep, sizep, stmt->prefetch_memory), OCI_SUCCESS;
                    case OCI_ATTR_ROWID: {
                        // The attribute is the caller's ROWID descriptor itself, which receives the row.
                        OCIRowid* rowid = oci::handle_cast<OCIRowid>(attributep, OCI_DTYPE_ROWID);
                        if (rowid == nullptr) return OCI_INVALID_HANDLE;
                        // Checked before the copy, so without a valid row the caller's descriptor
                        // keeps its content. sizep is not written for this attribute in either
                        // case.
                        if (!stmt->last_rowid.valid()) return err.set(oci::ora::kInvalidRowid, "invalid ROWID");
                        rowid->row = stmt->last_rowid;
                        return OCI_SUCCESS;
                    }
                    default: break;
                }
                break;
            }
            case OCI_DTYPE_PARAM: {
                const oci::ColumnDesc& c = static_cast<OCIParam*>(target)->column;
                switch (attrtype) {
                    case OCI_ATTR_DATA_TYPE: return put_<ub2>(attributep, sizep, c.data_type), OCI_SUCCESS;
                    case OCI_ATTR_DATA_SIZE: return put_<ub2>(attributep, sizep, c.data_size), OCI_SUCCESS;
                    case OCI_ATTR_CHAR_SIZE: return put_<ub2>(attributep, sizep, c.char_size), OCI_SUCCESS;
                    case OCI_ATTR_PRECISION: return put_<sb2>(attributep, sizep, c.precision), OCI_SUCCESS;
                    // One signed byte, unlike the two of the precision: a scale can be negative,
                    // as in NUMBER(5,-2), and the caller must read it as sb1.
                    case OCI_ATTR_SCALE: return put_<sb1>(attributep, sizep, c.scale), OCI_SUCCESS;
                    case OCI_ATTR_IS_NULL: return put_<ub1>(attributep, sizep, c.is_null), OCI_SUCCESS;
                    case OCI_ATTR_CHARSET_FORM: return put_<ub1>(attributep, sizep, c.charset_form), OCI_SUCCESS;
                    case OCI_ATTR_CHAR_USED: return put_<ub1>(attributep, sizep, c.char_used), OCI_SUCCESS;
                    case OCI_ATTR_CHARSET_ID: {
                        // The column holds only its form; the id comes from the environment, which
                        // has one character set for national columns and one for the rest.
                        const OCIEnv* env = target->env;
                        return put_<ub2>(attributep, sizep, c.charset_form == SQLCS_NCHAR ? env->ncharset : env->charset),
                               OCI_SUCCESS;
                    }
                    case OCI_ATTR_NAME:
                    case OCI_ATTR_TYPE_NAME: {
                        const std::string& text = attrtype == OCI_ATTR_NAME ? c.name : c.type_name;
                        // The caller receives a pointer into the descriptor's own string, not a
                        // copy, so it holds only while the descriptor lives. put_ gets no sizep
                        // because it would report the pointer's size; the next line reports the
                        // text's length instead, 5 for EMPNO.
                        put_<const OraText*>(attributep, nullptr, reinterpret_cast<const OraText*>(text.c_str()));
                        if (sizep) *sizep = static_cast<ub4>(text.size());
                        return OCI_SUCCESS;
                    }
                    default: break;
                }
                break;
            }
            case OCI_HTYPE_BIND:
            case OCI_HTYPE_DEFINE: {
                // Gives back what the slots hold at the moment, including a character set id of 0.
                const oci::ValueSlots& slots = slots_of_(target);
                if (attrtype == OCI_ATTR_CHARSET_FORM) return put_<ub1>(attributep, sizep, slots.charset_form), OCI_SUCCESS;
                if (attrtype == OCI_ATTR_CHARSET_ID) return put_<ub2>(attributep, sizep, slots.charset_id), OCI_SUCCESS;
                break;
            }
            default: break;
        }
        // Reached by each break above and by handle types with no case; nothing has been written
        // to the caller's variables by then.
        return illegal_(err, attrtype, trghndltyp);
    });
}
