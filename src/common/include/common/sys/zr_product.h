/*
 * Product and build information.
 *
 * Build getters return constant strings fixed when this program was built and
 * describe this build as it is (compiler, platform LINUX_64, cpu X86_64).
 *
 * Product getters select by a product kind: 1 the server, 2 the cluster
 * manager; any other kind (the gateway passes 3) is the first product
 * ("Zorvan") when the environment variable ZR_HOME is set, else the second
 * ("Kestrova RIRORO"). The environment is read with getenv at each call.
 *
 * The registry environment holds the installation settings of the server and
 * of the cluster manager (home directory, instance name, debug flags), read
 * from the registry at most once per product on first use. Each product is
 * marked read only by its own successful initialisation. The initialisations
 * write process-wide buffers without a lock: they run at start-up, before
 * threads share them. Returned strings live for the whole process.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZR_PRODUCT_SERVER = 1,
    ZR_PRODUCT_CLUSTER_MANAGER = 2,
    ZR_PRODUCT_GATEWAY = 3,
    ZR_HOME_SIZE = 256,
    ZR_SID_SIZE = 64,
    ZR_INSTANCE_ID_SIZE = 64,
    /* env_registry_init without an instance name and with ZR_SID unset. */
    ZR_ENV_NO_INSTANCE = -5,
    /* An instance name of ZR_SID_SIZE characters or more. */
    ZR_ENV_BAD_INSTANCE = -6,
};

/* Build information. */
const char* zr_get_build_system(void);
const char* zr_get_build_endian(void);
const char* zr_get_build_date(void);
const char* zr_get_build_time(void);
const char* zr_get_build_revision(void);
const char* zr_get_build_label(void);
const char* zr_get_build_extra(void);
const char* zr_get_build_option(void);
const char* zr_get_build_compiler(void);
const char* zr_get_build_flags(void);
const char* zr_get_platform_name(void);
const char* zr_get_platform_cpu(void);

/* Product names by kind. */
const char* zr_get_product_prefix(int32_t kind);
const char* zr_get_product_name(int32_t kind);
const char* zr_get_product_version_banner(int32_t kind);
const char* zr_get_product_version_str(int32_t kind);
int32_t zr_get_product_version(int32_t kind);
int32_t zr_get_product_minor_version(int32_t kind);
const char* zr_get_product_suffix(int32_t kind);

/* Kind 1: first; kind 2: third; another kind: first when that variable is
 * set, else second. */
const char* zr_env_name_by_kind(int32_t kind, const char* first, const char* second,
                                const char* third);
/* ZR_HOME / KQ_HOME / CM_HOME and ZR_SID / KQ_SID / CM_SID by kind. */
const char* zr_home_env_name(int32_t kind);
const char* zr_sid_env_name(int32_t kind);
/* Kind 1: the first variable's value; kind 2: the third's; another kind: the
 * first's, else (unset, and `second` given) the second's. NULL when unset. */
const char* zr_getenv_by_kind(int32_t kind, const char* first, const char* second,
                              const char* third);

/* Reads the server's settings for `instance` (NULL: ZR_SID) from the registry
 * key "SOFTWARE/Pelvorin/Zorvan/<instance>": ZR_HOME, DEBUG_SVR, DEBUG_LSNR.
 * 0 (also when already read), ZR_ENV_NO_INSTANCE, ZR_ENV_BAD_INSTANCE (the
 * name is longer than ZR_SID_SIZE - 1 characters; nothing is read), or the
 * registry's code. */
int32_t env_registry_init(const char* instance);
/* The same for the cluster manager: CM_SID, CM_HOME, DEBUG_ZRCM. */
int32_t env_registry_init_cm(const char* instance);

/* The home directory / instance name of the cluster manager (kind 2) or of
 * the server (any other kind), read first when needed; "" when unread. */
const char* zr_get_home(int32_t kind);
const char* zr_get_sid(int32_t kind);
/* "<product name>_<instance name>" of the first product read; "" before. */
const char* zr_get_env_instance_name(void);
int32_t zr_get_debug_svr(void);
int32_t zr_get_debug_lsnr(void);
int32_t zr_get_debug_cm(void);

/* Registry access with optional failure reports (report != 0) to standard
 * error. The results are the registry's codes (0 success). The key is
 * released with zr_registry_close_key (platform/registry.h). */
typedef struct zr_reg_key zr_reg_key_t;
int32_t zr_reg_open_key(const char* subkey, zr_reg_key_t** key, int report);
int32_t zr_reg_query_value(zr_reg_key_t* key, const char* name, char* buffer, uint32_t* size,
                           const char* subkey, int report);

#ifdef __cplusplus
}
#endif
