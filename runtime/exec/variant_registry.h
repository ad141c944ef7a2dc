// Game variants of installed packages (and of the title), as the mods
// system records them.
#pragma once
#include <cstdint>

struct VariantBootPoke {
    uint32_t address;
    uint8_t value;
};

// The leading part of a registry entry, filled by the mods system.
struct ModuleVariantDescription {
    char id[64];
    char display_name[64];
    char module[64];
    char save_namespace[64];
    char selector_group[64];
    int32_t selector_order;
    int32_t has_selector;
    uint32_t selector_address;
    uint8_t selector_value;
    char package_id[64];
    char feature[64];
    char source_rom[64];
    uint8_t source_rom_digest[32];
    int32_t has_source_rom_digest;
    char patch_path[1024];
    uint8_t patch_digest[32];
    int32_t has_patch_digest;
    VariantBootPoke boot_pokes[8];
    uint32_t boot_poke_count;
    uint32_t boot_entry;
};

struct ModuleVariant {
    ModuleVariantDescription desc;
    uint32_t builtin;  // nonzero for the title's own variants
    char status[160];
    uint64_t result;
};

constexpr uint32_t kVariantRegistryCapacity = 32;

struct VariantRegistry {
    ModuleVariant entries[kVariantRegistryCapacity];
    uint32_t count;
    ModuleVariant* current;
};

extern VariantRegistry g_variant_registry;

void module_variant_clear_packages();
ModuleVariant* module_variant_add_package(const ModuleVariantDescription* desc);
ModuleVariant* module_variant_acquire(const char* id);
