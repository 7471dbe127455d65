/*
 * OCIEnvNlsCreate, OCIHandleAlloc and OCIHandleFree.
 *
 * The environment keeps every handle allocated under it in a map owned by
 * unique_ptr; freeing a handle takes it out of the map, freeing the
 * environment destroys what is left (servers first close their sessions).
 * The map is locked because an OCI_THREADED environment may be shared.
 */
#include "oci_boundary.h"
#include "oci_internal.h"

namespace oci {

void env_adopt(OCIEnv* env, std::unique_ptr<Handle> child) {
    std::lock_guard<std::mutex> lock(env->children_lock);
    Handle* key = child.get();
    env->children.emplace(key, std::move(child));
}

bool env_release(Handle* child) {
    OCIEnv* env = child->env;
    std::unique_ptr<Handle> owned;
    {
        std::lock_guard<std::mutex> lock(env->children_lock);
        auto found = env->children.find(child);
        if (found == env->children.end()) return false;
        owned = std::move(found->second);
        env->children.erase(found);
    }
    return true;   // `owned` is destroyed outside the lock
}

}  // namespace oci

OCIEnv::~OCIEnv() {
    std::unordered_map<oci::Handle*, std::unique_ptr<oci::Handle>> left;
    {
        std::lock_guard<std::mutex> lock(children_lock);
        left.swap(children);
    }
    left.clear();   // servers close their sessions as they go
}

extern "C" sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void*, void* (*)(void*, size_t),
                                 void* (*)(void*, void*, size_t), void (*)(void*, void*), size_t xtramem_sz,
                                 void** usrmempp, ub2 charset, ub2 ncharset) {
    return oci::guarded(nullptr, [&]() -> sword {
        if (envhpp == nullptr) return OCI_INVALID_HANDLE;
        *envhpp = nullptr;
        if (xtramem_sz != 0 || usrmempp != nullptr) return OCI_ERROR;
        // 0 asks for the client's default, which here is the database's own set.
        if (charset == 0) charset = oci::kServerCharsetId;
        if (ncharset == 0) ncharset = oci::kServerCharsetId;
        if (oci::charset_find(charset) == nullptr || oci::charset_find(ncharset) == nullptr) return OCI_ERROR;
        auto* env = new (std::nothrow) OCIEnv();
        if (env == nullptr) return OCI_ERROR;
        env->mode = mode;
        env->charset = charset;
        env->ncharset = ncharset;
        *envhpp = env;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz, void** usrmempp) {
    return oci::guarded(oci::env_records_of(parenth), [&]() -> sword {
        if (hndlpp == nullptr) return OCI_INVALID_HANDLE;
        *hndlpp = nullptr;
        OCIEnv* env = oci::handle_cast<OCIEnv>(parenth, OCI_HTYPE_ENV);
        if (env == nullptr) return OCI_INVALID_HANDLE;
        if (xtramem_sz != 0 || usrmempp != nullptr) return OCI_ERROR;
        std::unique_ptr<oci::Handle> handle;
        switch (type) {
            case OCI_HTYPE_ERROR: handle.reset(new (std::nothrow) OCIError(type, env)); break;
            case OCI_HTYPE_SVCCTX: handle.reset(new (std::nothrow) OCISvcCtx(type, env)); break;
            case OCI_HTYPE_STMT: handle.reset(new (std::nothrow) OCIStmt(type, env)); break;
            case OCI_HTYPE_SERVER: handle.reset(new (std::nothrow) OCIServer(type, env)); break;
            case OCI_HTYPE_SESSION: handle.reset(new (std::nothrow) OCISession(type, env)); break;
            case OCI_HTYPE_TRANS: handle.reset(new (std::nothrow) OCITrans(type, env)); break;
            default: return env->records.set(oci::ora::kInvalidHandleType, "invalid handle type " + std::to_string(type));
        }
        if (!handle) return OCI_ERROR;
        void* made = handle.get();
        oci::env_adopt(env, std::move(handle));
        *hndlpp = made;   // published only once the environment holds it
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIHandleFree(void* hndlp, ub4 type) {
    return oci::guarded(nullptr, [&]() -> sword {
        if (type == OCI_HTYPE_ENV) {
            OCIEnv* env = oci::handle_cast<OCIEnv>(hndlp, OCI_HTYPE_ENV);
            if (env == nullptr) return OCI_INVALID_HANDLE;
            delete env;
            return OCI_SUCCESS;
        }
        auto* handle = static_cast<oci::Handle*>(hndlp);
        if (handle == nullptr || handle->magic != oci::kHandleMagic || handle->type != type ||
            type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE)
            return OCI_INVALID_HANDLE;
        if (type == OCI_HTYPE_STMT) {
            OCIStmt* stmt = static_cast<OCIStmt*>(handle);
            oci::ErrorRecords ignored;
            oci::stmt_release_cursor(ignored, *stmt);
            oci::piece_bind_abandon(*stmt);
        }
        return oci::env_release(handle) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
    });
}
