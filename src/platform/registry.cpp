/*
 * The registry stand-in: at most one in-memory backend, a map from key path
 * to a map from value name to value text, guarded by one mutex. Handles only
 * remember their key's path, so a handle stays safe to use when the backend
 * is replaced or removed under it: its queries then find nothing.
 */
#include "platform/registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct zr_reg_key {
    std::string path;
};

namespace {

using Values = std::map<std::string, std::string, std::less<>>;
using Keys = std::map<std::string, Values, std::less<>>;

std::mutex backend_mutex_;
std::unique_ptr<Keys> backend_;  // guarded by backend_mutex_; null: no backend

}  // namespace

extern "C" {

void zr_registry_install_memory(void) {
    auto keys = std::make_unique<Keys>();
    std::lock_guard lock(backend_mutex_);
    backend_ = std::move(keys);
}

void zr_registry_uninstall(void) {
    std::unique_ptr<Keys> old;
    std::lock_guard lock(backend_mutex_);
    old = std::move(backend_);
}

int32_t zr_registry_memory_set(const char* key, const char* name, const char* value) {
    std::lock_guard lock(backend_mutex_);
    if (backend_ == nullptr) return ZR_REG_NOT_FOUND;
    (*backend_)[key][name] = value;
    return ZR_REG_OK;
}

int32_t zr_registry_open_key(const char* key, zr_reg_key_t** out) {
    {
        std::lock_guard lock(backend_mutex_);
        if (backend_ == nullptr || backend_->find(std::string_view(key)) == backend_->end())
            return ZR_REG_NOT_FOUND;
    }
    *out = new zr_reg_key{key};
    return ZR_REG_OK;
}

int32_t zr_registry_query_value(zr_reg_key_t* key, const char* name, char* buffer,
                                uint32_t* size) {
    std::lock_guard lock(backend_mutex_);
    if (backend_ == nullptr) return ZR_REG_NOT_FOUND;
    const auto values = backend_->find(key->path);
    if (values == backend_->end()) return ZR_REG_NOT_FOUND;
    const auto value = values->second.find(std::string_view(name));
    if (value == values->second.end()) return ZR_REG_NOT_FOUND;

    const auto needed = static_cast<uint32_t>(value->second.size() + 1);
    const bool fits = needed <= *size;
    *size = needed;
    if (!fits) return ZR_REG_MORE_DATA;
    std::memcpy(buffer, value->second.c_str(), needed);
    return ZR_REG_OK;
}

void zr_registry_close_key(zr_reg_key_t* key) { delete key; }

const char* zr_registry_strerror(int32_t code) {
    switch (code) {
        case ZR_REG_OK: return "The operation completed successfully.";
        case ZR_REG_NOT_FOUND: return "The key or value was not found.";
        case ZR_REG_MORE_DATA: return "The value does not fit in the buffer.";
        default: return "Unknown registry error.";
    }
}

}  // extern "C"
