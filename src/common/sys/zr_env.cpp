/*
 * The environment snapshot: the names and values of the process environment
 * at the first lookup, in environment order, copied so that later setenv and
 * putenv calls neither change nor invalidate them.
 *
 * Publication: snapshot_ is written once, under the lazily created mutex, and
 * then published by a release store of ready_; readers that see ready_ set
 * (acquire) see the whole snapshot. It is never freed: values handed out must
 * outlive every thread, including threads still running at exit.
 */
#include "common/sys/zr_env.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct EnvEntry {
    std::string name;
    std::optional<std::string> value;  // none: an entry without "="
};

std::atomic<bool> ready_{false};
zr_mutex_t* snapshot_mutex_ = nullptr;            // created by zr_mutex_lock_lazy
const std::vector<EnvEntry>* snapshot_ = nullptr;  // published through ready_

// Splits "NAME=value" at its first "=" after the name; "=" at the very start
// of an entry belong to no name and are passed over.
EnvEntry split_entry_(std::string_view entry) {
    const size_t name_start = std::min(entry.find_first_not_of('='), entry.size());
    entry.remove_prefix(name_start);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return {std::string(entry), std::nullopt};
    return {std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1))};
}

const std::vector<EnvEntry>* copy_environment_() {
    auto* entries = new std::vector<EnvEntry>;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries->push_back(split_entry_(*entry));
    return entries;
}

}  // namespace

extern "C" {

int zr_env_snapshot(void) {
    if (ready_.load(std::memory_order_acquire)) return 0;
    if (zr_mutex_lock_lazy(&snapshot_mutex_) != 0) {
        // Without a mutex the snapshot cannot be built safely: lookups answer
        // none until a later call gets one.
        return -1;
    }
    if (!ready_.load(std::memory_order_relaxed)) {
        snapshot_ = copy_environment_();
        ready_.store(true, std::memory_order_release);
    }
    zr_mutex_unlock(snapshot_mutex_);
    return 0;
}

const char* zr_env_lookup(const char* name) {
    if (name == nullptr || zr_env_snapshot() != 0) return nullptr;
    for (const EnvEntry& entry : *snapshot_) {
        if (entry.name == name) return entry.value ? entry.value->c_str() : nullptr;
    }
    return nullptr;
}

int zr_mutex_lock_lazy(zr_mutex_t** handle) {
    std::atomic_ref<zr_mutex_t*> slot(*handle);
    zr_mutex_t* mutex = slot.load(std::memory_order_acquire);
    if (mutex == nullptr) {
        zr_mutex_t* created = zr_mutex_create();
        if (created == nullptr) return -1;
        if (slot.compare_exchange_strong(mutex, created, std::memory_order_acq_rel)) {
            mutex = created;
        } else {
            zr_mutex_destroy(created);  // another thread installed its own first
        }
    }
    zr_mutex_lock(mutex);
    return 0;
}

const char* zr_getenv_alt(const char* name, const char* alt_name, const char* dflt) {
    const char* value = zr_env_lookup(name);
    if (value == nullptr && alt_name != nullptr) value = zr_env_lookup(alt_name);
    return value != nullptr ? value : dflt;
}

}  // extern "C"
