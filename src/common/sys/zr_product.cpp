/*
 * Product and build information, and the registry environment.
 *
 * The two products differ only in the strings of one row each; a getter
 * picks the row by kind (product_) and reads its field. Build strings come
 * from the compiler's own macros and from definitions the build system may
 * pass (ZRGW_BUILD_SYSTEM, ZRGW_BUILD_REVISION, ZRGW_BUILD_FLAGS); without
 * them the defaults below describe this project's build.
 *
 * Registry environment: one record per product (server, cluster manager)
 * with its home directory, instance name and a "read" flag that only that
 * product's successful initialisation sets, so reading one product never
 * hides the other's settings; a product's home directory and instance name
 * are published together, only when its home directory was read. Every text
 * is written with snprintf into its fixed buffer; an instance name or a
 * registry value that does not fit is a failure and leaves the buffers as
 * they were.
 */
#include "common/sys/zr_product.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/registry.h"

#ifndef ZRGW_BUILD_SYSTEM
#define ZRGW_BUILD_SYSTEM "Linux x86_64"
#endif
#ifndef ZRGW_BUILD_REVISION
#define ZRGW_BUILD_REVISION "0"
#endif
// The project's language level and warning set, as its CMakeLists.txt gives them.
#ifndef ZRGW_BUILD_FLAGS
#define ZRGW_BUILD_FLAGS "-std=c++20 -Wall -Wextra -Werror"
#endif

namespace {

struct Product {
    const char* prefix;
    const char* name;
    const char* version_banner;
    const char* version_str;
    int32_t version;
    int32_t minor_version;
    const char* suffix;
};

constexpr Product kFirstProduct = {"zr", "Zorvan", "Zorvan 6  ", "6", 6, 0, " "};
constexpr Product kSecondProduct = {"zr", "Kestrova RIRORO", "Kestrova RIRORO 2  ", "2", 2, 2, " "};

bool is_set_(const char* name) { return std::getenv(name) != nullptr; }

const Product& product_(int32_t kind) {
    if (kind == ZR_PRODUCT_SERVER || kind == ZR_PRODUCT_CLUSTER_MANAGER || is_set_("ZR_HOME"))
        return kFirstProduct;
    return kSecondProduct;
}

// ---- Registry environment ---------------------------------------------------

// Keys live under the machine-wide root, named in failure reports.
constexpr const char* kRootKey = "HKEY_LOCAL_MACHINE";
constexpr const char* kProductKey = "SOFTWARE/Pelvorin/Zorvan";
constexpr uint32_t kScratchSize = 64;
constexpr int kSubkeySize = 256;

struct ProductSettings {
    int32_t kind;
    const char* sid_env;
    const char* home_value;
    char home[ZR_HOME_SIZE];
    char sid[ZR_SID_SIZE];
    bool read;
};

ProductSettings server_ = {ZR_PRODUCT_SERVER, "ZR_SID", "ZR_HOME", "", "", false};
ProductSettings cluster_manager_ = {ZR_PRODUCT_CLUSTER_MANAGER, "CM_SID", "CM_HOME", "", "", false};
char instance_id_[ZR_INSTANCE_ID_SIZE];  // the first product read names it
int32_t debug_svr_ = 0;
int32_t debug_lsnr_ = 0;
int32_t debug_zrcm_ = 0;

// Sets *flag to 1 when the key holds a value of that name (whatever its size).
void read_flag_(zr_reg_key_t* key, const char* name, const char* subkey, int32_t* flag) {
    char scratch[kScratchSize];
    uint32_t size = sizeof scratch;
    const int32_t rc = zr_reg_query_value(key, name, scratch, &size, subkey, 0);
    if (rc == ZR_REG_OK || rc == ZR_REG_MORE_DATA) *flag = 1;
}

// Reads one product's settings; each named debug flag is set to 1 when the key
// holds that value.
int32_t registry_init_(ProductSettings& settings, const char* instance,
                       std::initializer_list<std::pair<const char*, int32_t*>> flags) {
    if (settings.read) return 0;
    if (instance == nullptr) instance = std::getenv(settings.sid_env);
    if (instance == nullptr) return ZR_ENV_NO_INSTANCE;

    // A name too long for its buffer is refused, not cut: a cut name would
    // read, and publish the settings of, another instance's key.
    char sid[ZR_SID_SIZE];
    const int sid_length = std::snprintf(sid, sizeof sid, "%s", instance);
    if (sid_length < 0 || static_cast<size_t>(sid_length) >= sizeof sid) return ZR_ENV_BAD_INSTANCE;
    char subkey[kSubkeySize];
    const int subkey_length = std::snprintf(subkey, sizeof subkey, "%s/%s", kProductKey, sid);
    if (subkey_length < 0 || static_cast<size_t>(subkey_length) >= sizeof subkey)
        return ZR_ENV_BAD_INSTANCE;

    zr_reg_key_t* key = nullptr;
    int32_t rc = zr_reg_open_key(subkey, &key, 0);
    if (rc != ZR_REG_OK) return rc;
    uint32_t size = sizeof settings.home;
    rc = zr_reg_query_value(key, settings.home_value, settings.home, &size, subkey, 0);
    if (rc == ZR_REG_OK) {
        for (const auto& [name, flag] : flags)
            read_flag_(key, name, subkey, flag);
        std::memcpy(settings.sid, sid, sizeof sid);
        if (instance_id_[0] == '\0') {
            const std::string id = std::string(zr_get_product_name(settings.kind)) + "_" + sid;
            std::snprintf(instance_id_, sizeof instance_id_, "%s", id.c_str());
        }
        settings.read = true;
    }
    zr_registry_close_key(key);
    return rc;
}

// The three lines of a failed registry step on standard error; the middle one
// says what the step was after.
template <typename... Args>
void report_failure_(const char* call, int32_t rc, const char* detail_format, Args... args) {
    std::fprintf(stderr, "%s failed: rc = %d, errmsg = %s\n", call, rc, zr_registry_strerror(rc));
    std::fprintf(stderr, detail_format, args...);
    std::fprintf(stderr, "Previously %s server or client was not installed successfully.\n",
                 zr_get_product_name(ZR_PRODUCT_SERVER));
}

}  // namespace

extern "C" {

// ---- Build information ------------------------------------------------------

const char* zr_get_build_system(void) { return ZRGW_BUILD_SYSTEM; }

const char* zr_get_build_endian(void) {
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "little-endian" : "big-endian";
}

const char* zr_get_build_date(void) { return __DATE__; }
const char* zr_get_build_time(void) { return __TIME__; }
const char* zr_get_build_revision(void) { return ZRGW_BUILD_REVISION; }
const char* zr_get_build_label(void) { return "zrgw"; }
const char* zr_get_build_extra(void) { return ""; }
const char* zr_get_build_option(void) { return "none"; }

const char* zr_get_build_compiler(void) {
#if defined(__clang__)
    return "clang++ " __clang_version__;
#elif defined(__GNUC__)
    return "g++ " __VERSION__;
#else
#error "unknown compiler"
#endif
}

const char* zr_get_build_flags(void) { return ZRGW_BUILD_FLAGS; }
const char* zr_get_platform_name(void) { return "LINUX_64"; }

const char* zr_get_platform_cpu(void) {
#if defined(__x86_64__)
    return "X86_64";
#elif defined(__aarch64__)
    return "AARCH64";
#else
#error "unknown processor"
#endif
}

// ---- Product names by kind --------------------------------------------------

const char* zr_get_product_prefix(int32_t kind) { return product_(kind).prefix; }
const char* zr_get_product_name(int32_t kind) { return product_(kind).name; }
const char* zr_get_product_version_banner(int32_t kind) { return product_(kind).version_banner; }
const char* zr_get_product_version_str(int32_t kind) { return product_(kind).version_str; }
int32_t zr_get_product_version(int32_t kind) { return product_(kind).version; }
int32_t zr_get_product_minor_version(int32_t kind) { return product_(kind).minor_version; }
const char* zr_get_product_suffix(int32_t kind) { return product_(kind).suffix; }

const char* zr_env_name_by_kind(int32_t kind, const char* first, const char* second,
                                const char* third) {
    if (kind == ZR_PRODUCT_SERVER) return first;
    if (kind == ZR_PRODUCT_CLUSTER_MANAGER) return third;
    return is_set_(first) ? first : second;
}

const char* zr_home_env_name(int32_t kind) {
    return zr_env_name_by_kind(kind, "ZR_HOME", "KQ_HOME", "CM_HOME");
}

const char* zr_sid_env_name(int32_t kind) {
    return zr_env_name_by_kind(kind, "ZR_SID", "KQ_SID", "CM_SID");
}

const char* zr_getenv_by_kind(int32_t kind, const char* first, const char* second,
                              const char* third) {
    if (kind == ZR_PRODUCT_SERVER) return std::getenv(first);
    if (kind == ZR_PRODUCT_CLUSTER_MANAGER) return std::getenv(third);
    const char* value = std::getenv(first);
    if (value == nullptr && second != nullptr) value = std::getenv(second);
    return value;
}

// ---- Registry environment ---------------------------------------------------

int32_t env_registry_init(const char* instance) {
    return registry_init_(server_, instance, {{"DEBUG_SVR", &debug_svr_}, {"DEBUG_LSNR", &debug_lsnr_}});
}

int32_t env_registry_init_cm(const char* instance) {
    return registry_init_(cluster_manager_, instance, {{"DEBUG_ZRCM", &debug_zrcm_}});
}

const char* zr_get_home(int32_t kind) {
    if (kind == ZR_PRODUCT_CLUSTER_MANAGER) {
        env_registry_init_cm(nullptr);
        return cluster_manager_.home;
    }
    env_registry_init(nullptr);
    return server_.home;
}

const char* zr_get_sid(int32_t kind) {
    if (kind == ZR_PRODUCT_CLUSTER_MANAGER) {
        env_registry_init_cm(nullptr);
        return cluster_manager_.sid;
    }
    env_registry_init(nullptr);
    return server_.sid;
}

const char* zr_get_env_instance_name(void) { return instance_id_; }
int32_t zr_get_debug_svr(void) { return debug_svr_; }
int32_t zr_get_debug_lsnr(void) { return debug_lsnr_; }
int32_t zr_get_debug_cm(void) { return debug_zrcm_; }

int32_t zr_reg_open_key(const char* subkey, zr_reg_key_t** key, int report) {
    const int32_t rc = zr_registry_open_key(subkey, key);
    if (rc != ZR_REG_OK && report != 0) {
        report_failure_("RegOpenKeyEx", rc,
                        "env_registry_init failed: can't open the registry key [%s\\%s]. Check "
                        "the registry key. \n",
                        kRootKey, subkey);
    }
    return rc;
}

int32_t zr_reg_query_value(zr_reg_key_t* key, const char* name, char* buffer, uint32_t* size,
                           const char* subkey, int report) {
    const int32_t rc = zr_registry_query_value(key, name, buffer, size);
    if (rc != ZR_REG_OK && report != 0) {
        report_failure_("RegQueryValueEx", rc,
                        "env_registry_init failed: can't retrieve the value data for the value "
                        "name [%s] associated with an open registry key [%s\\%s]. Check the "
                        "values for the registry key. \n",
                        name, kRootKey, subkey);
    }
    return rc;
}

}  // extern "C"
