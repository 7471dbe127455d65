/*
 * The handles and descriptors behind the opaque OCI types.
 *
 * Every handle starts with oci::Handle: a magic word and its OCI type, so a
 * call can refuse a pointer of the wrong kind with OCI_INVALID_HANDLE
 * instead of trusting it. The environment owns every handle and descriptor
 * allocated under it and frees what is left when it is freed itself; a
 * statement owns its binds, defines and column parameters.
 *
 * Ownership of the server session: OCISessionBegin opens the Link and hangs
 * it on the server handle; OCISessionEnd (or OCIServerDetach) closes it.
 * Statements keep only a weak reference, so a statement outliving its
 * session finds it gone instead of dangling. The service context only
 * points at server, session and transaction. OCIBreak, the one call made
 * from another thread (or a signal handler), reads only the server's
 * cancel slot, never the link itself.
 */
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "oci/oci.h"
#include "oci_datetime.h"
#include "oci_error.h"
#include "oci_link.h"
#include "oci_lob.h"
#include "oci_param_types.h"
#include "oci_piece.h"
#include "oci_sql.h"
#include "oci_typemap.h"

namespace oci {

inline constexpr ub4 kHandleMagic = 0x5A52474Fu;

struct Handle {
    Handle(ub4 type_, OCIEnv* env_) : type(type_), env(env_) {}
    virtual ~Handle() { magic = 0; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    ub4 magic = kHandleMagic;
    ub4 type;
    OCIEnv* env;
};

// The handle behind `pointer` when it is a live handle of `type`, else nullptr.
template <class T>
T* handle_cast(const void* pointer, ub4 type) {
    auto* handle = static_cast<Handle*>(const_cast<void*>(pointer));
    if (handle == nullptr || handle->magic != kHandleMagic || handle->type != type) return nullptr;
    return static_cast<T*>(handle);
}

}  // namespace oci

struct OCIError : oci::Handle {
    using Handle::Handle;
    oci::ErrorRecords records;
};

struct OCIEnv : oci::Handle {
    OCIEnv() : Handle(OCI_HTYPE_ENV, this) {}
    ~OCIEnv() override;
    ub4 mode = OCI_DEFAULT;
    ub2 charset = oci::kServerCharsetId;
    ub2 ncharset = oci::kServerCharsetId;
    oci::ErrorRecords records;   // failures of calls that had no error handle

    // Children, owned here until freed by type.
    std::mutex children_lock;
    std::unordered_map<oci::Handle*, std::unique_ptr<oci::Handle>> children;
};

struct OCIServer : oci::Handle {
    using Handle::Handle;
    std::string connect_string;
    std::string internal_name, external_name;
    bool attached = false;
    // Declared before `link`: a link takes its key back from the slot as it
    // is destroyed.
    oci::CancelSlot cancel_slot;
    // The session's link; statements hold weak references. Used by the
    // owning thread only.
    std::shared_ptr<oci::Link> link;
    // The savepoint the caller set or rolled back to last, when no other
    // savepoint statement came since, and the generation of its block.
    std::string newest_savepoint;
    ub8 newest_savepoint_generation = 0;
};

struct OCISession : oci::Handle {
    using Handle::Handle;
    std::string username, password, client_identifier;
    OCIServer* server = nullptr;   // set while the session is begun
};

struct OCITrans : oci::Handle {
    using Handle::Handle;
    XID xid{};
    bool has_xid = false;
};

struct OCISvcCtx : oci::Handle {
    using Handle::Handle;
    OCIServer* server = nullptr;
    OCISession* session = nullptr;
    OCITrans* trans = nullptr;
    ub4 call_timeout_ms = 0;   // OCI_ATTR_CALL_TIMEOUT: bounds the logon's connect
};

struct OCIDateTime : oci::Handle {
    using Handle::Handle;
    oci::DateTime value;
    bool constructed = false;
};

// An interval of the descriptor's kind (OCI_DTYPE_INTERVAL_YM or _DS).
struct OCIInterval : oci::Handle {
    using Handle::Handle;
    oci::Interval value;
};

struct OCIParam : oci::Handle {
    using Handle::Handle;
    oci::ColumnDesc column;
};

// A LOB locator: the value as it was fetched (or made empty) and, for one
// fetched FOR UPDATE, the row it appends to (oci_lob.h).
struct OCILobLocator : oci::Handle {
    using Handle::Handle;
    oci::LobValue lob;
};

// A ROWID: the row's ctid and its table.
struct OCIRowid : oci::Handle {
    using Handle::Handle;
    oci::RowId row;
};

namespace oci {

// Where the caller keeps the values of one bind or define position: the
// value buffer and, per row, the indicator, length and return code.
struct ValueSlots {
    ub4 position = 0;
    void* value = nullptr;
    sb4 value_size = 0;
    ub2 dty = 0;
    void* indicators = nullptr;
    ub2* lengths = nullptr;
    ub2* return_codes = nullptr;
    ub1 charset_form = SQLCS_IMPLICIT;
    ub2 charset_id = 0;   // 0: the environment's set for the form
};

// The character set of the slots' text.
inline ub2 slots_charset(const OCIEnv& env, const ValueSlots& slots) {
    if (slots.charset_id != 0) return slots.charset_id;
    return slots.charset_form == SQLCS_NCHAR ? env.ncharset : env.charset;
}

}  // namespace oci

struct OCIBind : oci::Handle, oci::ValueSlots {
    using Handle::Handle;
    // Row strides (OCIBindArrayOfStruct); a value skip of 0 means the value size.
    ub4 value_skip = 0, indicator_skip = sizeof(sb2), length_skip = sizeof(ub2), code_skip = sizeof(ub2);
    OCIStmt* stmt = nullptr;   // the statement that owns it
    // OCI_DATA_AT_EXEC: the value comes in pieces (oci_piece.h), gathered here.
    bool at_exec = false;
    oci::GatheredValue gathered;
};

struct OCIDefine : oci::Handle, oci::ValueSlots {
    using Handle::Handle;
    OCIStmt* stmt = nullptr;   // the statement that owns it
    bool dynamic = false;      // OCI_DYNAMIC_FETCH: the value goes out in pieces
};

struct OCIStmt : oci::Handle {
    using Handle::Handle;
    oci::SqlText sql;
    bool prepared = false;
    ub4 prefetch_rows = 1, prefetch_memory = 0;

    std::vector<std::unique_ptr<OCIBind>> binds;       // index = position - 1
    std::vector<std::unique_ptr<OCIDefine>> defines;   // index = position - 1
    std::vector<std::unique_ptr<OCIParam>> columns;    // the described select list

    // The session the statement last ran on, and the open server cursor of
    // its last executed query.
    std::weak_ptr<oci::Link> link;
    std::string cursor;
    ub8 cursor_generation = 0;
    bool cursor_open = false;
    bool cursor_exhausted = false;

    // A query run FOR UPDATE carries the rows' ctid and tableoid as its last,
    // hidden columns, so its LOB locators can append to their rows.
    static constexpr int kHiddenRowColumns = 2;
    bool hidden_rowid = false;

    size_t row_bytes = 0;   // measured size of a row of the open cursor; 0 unknown
    ub4 row_count = 0;      // rows processed (DML) or fetched so far (query)
    ub4 rows_fetched = 0;   // rows of the last fetch call
    oci::RowId last_rowid;  // the row of the last one-row INSERT

    oci::PieceState piece;  // the piecewise bind or fetch in progress
    // The server types of the parameters for the binds' types, worked out
    // at the first execute after a prepare (oci_param_types.h).
    oci::ParamTypes param_types;
};
