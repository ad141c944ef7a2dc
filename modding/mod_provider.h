/* The table of plain functions that launcher pages call to list, install
 * and configure mod packages, and the fixed-size records it fills. Plain C,
 * so that launcher code in either language shares one layout; the asserts
 * at the end pin it.
 *
 * Every slot takes the table's context word first. A slot returns 1 on
 * success and 0 on failure (counts return the count); a NULL text or
 * record, a negative index or an unknown id gives 0. A slot that fills a
 * record zeroes it first; one that fails leaves it untouched. Texts are
 * cut to the field's width minus one byte and always end in a zero byte.
 * Word 0 is NULL; empty words (24, 28-30) are slots this system does not
 * provide, so a caller tests a slot for NULL before calling it. */
#ifndef TESSERA_MOD_PROVIDER_H
#define TESSERA_MOD_PROVIDER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ModPackageInfo {
    char id[96];
    char version[32]; /* the active version */
    char name[128];
    char author[96];
    char reserved_a[2564];
    char description[512];
    char license[64];
    char reserved_b[384];
    char status[256]; /* "Needs attention", "Enabled" or "Installed" */
    int32_t enabled;  /* any feature enabled */
    int32_t option_count;
    int32_t removable; /* 0 for the engine's own package */
    int32_t needs_attention;
} ModPackageInfo;

typedef struct ModVersionInfo {
    char version[32];
    int32_t active;
    int32_t removable; /* 0 for the active version while a feature is on */
} ModVersionInfo;

typedef struct ModFeatureInfo {
    char feature_id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char label[128];
    char author[96];
    char reserved_a[2564];
    char description[512];
    char reserved_b[384];
    char group[96];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    int32_t camera_controls; /* left zero by this provider */
    int32_t unavailable;     /* the coverage feature while not exposed */
    int32_t reserved_c;
    int32_t quick_list;   /* left zero by this provider */
    int32_t forces_vsync; /* left zero by this provider */
} ModFeatureInfo;

typedef struct ModOptionInfo {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128]; /* the effective value */
    char default_value[128];
    int32_t type; /* 0 boolean, 1 choice, 2 integer */
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
} ModOptionInfo;

typedef struct ModChoiceInfo {
    char value[128];
    char label[128];
} ModChoiceInfo;

typedef struct ModDiagnosticInfo {
    int32_t severity; /* always 2: every finding blocks Play */
    char key[192];    /* "target:", "resource:", "plugin:" or "variant:" and an id */
    char message[512];
    char other_package_id[96];
    char other_feature_id[96];
} ModDiagnosticInfo;

typedef struct ModResourceInfo {
    char id[96];
    char label[128];
    char description[512];
    char path[1024]; /* the effective path */
    char status[256];
    char file_patterns[128];
    char file_description[128];
    int32_t required;
    int32_t ready;
    char format[64];
} ModResourceInfo;

typedef struct ModProvider {
    void* context; /* NULL; passed back as every slot's first argument */
    int32_t (*provider_package_count)(void* context);
    int32_t (*provider_package_get)(void* context, int32_t index, ModPackageInfo* out);
    /* Package-level options do not exist: these two always return 0. */
    int32_t (*provider_option_get)(void* context, const char* package_id, int32_t index, ModOptionInfo* out);
    int32_t (*provider_choice_get)(void* context, const char* package_id, const char* option_id, int32_t index,
                                   ModChoiceInfo* out);
    int32_t (*provider_version_count)(void* context, const char* package_id);
    int32_t (*provider_version_get)(void* context, const char* package_id, int32_t index, ModVersionInfo* out);
    int32_t (*provider_install)(void* context, const char* archive_path);
    int32_t (*provider_remove)(void* context, const char* package_id, const char* version);
    int32_t (*provider_enable)(void* context, const char* package_id, int32_t enable);
    int32_t (*provider_select)(void* context, const char* package_id, const char* version);
    int32_t (*provider_set_option)(void* context, const char* package_id, const char* option_id, const char* value);
    /* The plan check; 1 writes state.toml and sets the MSU-1 pack. */
    int32_t (*provider_commit)(void* context, const char* rom_path);
    const char* (*provider_error)(void* context);
    int32_t (*provider_feature_count)(void* context);
    int32_t (*provider_feature_get)(void* context, int32_t index, ModFeatureInfo* out);
    int32_t (*provider_feature_option_get)(void* context, const char* package_id, const char* feature_id,
                                           int32_t index, ModOptionInfo* out);
    int32_t (*provider_feature_choice_get)(void* context, const char* package_id, const char* feature_id,
                                           const char* option_id, int32_t index, ModChoiceInfo* out);
    int32_t (*provider_feature_enable)(void* context, const char* package_id, const char* feature_id, int32_t enable);
    int32_t (*provider_feature_set_option)(void* context, const char* package_id, const char* feature_id,
                                           const char* option_id, const char* value);
    int32_t (*provider_diagnostic_count)(void* context, const char* package_id, const char* feature_id);
    int32_t (*provider_diagnostic_get)(void* context, const char* package_id, const char* feature_id, int32_t index,
                                       ModDiagnosticInfo* out);
    const char* archive_extension; /* ".snesmod" */
    const char* archive_label;     /* the file dialog's filter label */
    void* reserved_24;
    int32_t (*provider_feature_resource_count)(void* context, const char* package_id, const char* feature_id);
    int32_t (*provider_feature_resource_get)(void* context, const char* package_id, const char* feature_id,
                                             int32_t index, ModResourceInfo* out);
    int32_t (*provider_feature_resource_set_path)(void* context, const char* package_id, const char* feature_id,
                                                  const char* resource_id, const char* path);
    void* reserved_28;
    void* reserved_29;
    void* reserved_30;
} ModProvider;

/* The table while the mods runtime is initialised, else NULL. */
const ModProvider* snes_mod_runtime_launcher_provider_c(void);

#ifdef __cplusplus
}
#define TESSERA_MOD_PROVIDER_ASSERT static_assert
#else
#define TESSERA_MOD_PROVIDER_ASSERT _Static_assert
#endif

TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModPackageInfo) == 4148, "ModPackageInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModPackageInfo, description) == 2916, "ModPackageInfo description");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModPackageInfo, status) == 3876, "ModPackageInfo status");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModPackageInfo, needs_attention) == 4144, "ModPackageInfo flags");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModVersionInfo) == 40, "ModVersionInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModFeatureInfo) == 4420, "ModFeatureInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModFeatureInfo, description) == 3140, "ModFeatureInfo description");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModFeatureInfo, group) == 4036, "ModFeatureInfo group");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModFeatureInfo, enabled) == 4388, "ModFeatureInfo flags");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModFeatureInfo, forces_vsync) == 4416, "ModFeatureInfo last flag");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModOptionInfo, type) == 1088, "ModOptionInfo type");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModOptionInfo, min) == 1096, "ModOptionInfo range");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModOptionInfo, choice_count) == 1120, "ModOptionInfo choice count");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModOptionInfo) == 1128, "ModOptionInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModChoiceInfo) == 256, "ModChoiceInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModDiagnosticInfo, message) == 196, "ModDiagnosticInfo message");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModDiagnosticInfo) == 900, "ModDiagnosticInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModResourceInfo, required) == 2272, "ModResourceInfo flags");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModResourceInfo) == 2344, "ModResourceInfo layout");
TESSERA_MOD_PROVIDER_ASSERT(sizeof(ModProvider) == 31 * sizeof(void*), "ModProvider is 31 words");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModProvider, archive_extension) == 22 * sizeof(void*), "ModProvider word 22");
TESSERA_MOD_PROVIDER_ASSERT(offsetof(ModProvider, provider_feature_resource_count) == 25 * sizeof(void*),
                            "ModProvider word 25");

#undef TESSERA_MOD_PROVIDER_ASSERT

#endif
