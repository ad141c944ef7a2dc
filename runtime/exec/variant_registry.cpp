/*
 * Keeps variants in a fixed array searched linearly by id. Adding a package reuses the slot of a
 * matching id or takes the next one, then copies the description, terminates its main text fields
 * and fills in empty ones. Clearing packs the builtin entries to the front, so slot pointers
 * obtained earlier may then name another variant.
 */
#include "runtime/exec/variant_registry.h"

#include <cstdio>
#include <cstring>

VariantRegistry g_variant_registry;

static ModuleVariant* find_variant(const char* id) {
    for (uint32_t i = 0; i < g_variant_registry.count; i++)
        if (strcmp(g_variant_registry.entries[i].desc.id, id) == 0) return &g_variant_registry.entries[i];
    return nullptr;
}

// An existing entry comes back untouched. A new one is zeroed and its id left for the caller to
// fill, since lookups match on desc.id; a null id skips the search.
ModuleVariant* module_variant_acquire(const char* id) {
    if (id) {
        if (ModuleVariant* existing = find_variant(id)) return existing;
    }
    VariantRegistry& r = g_variant_registry;
    if (r.count >= kVariantRegistryCapacity) {
        fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n", kVariantRegistryCapacity, id ? id : "");
        return nullptr;
    }
    ModuleVariant* entry = &r.entries[r.count++];
    memset(entry, 0, sizeof *entry);
    return entry;
}

static void default_text(char* field, size_t size, const char* fallback) {
    if (!field[0]) snprintf(field, size, "%s", fallback);
}

ModuleVariant* module_variant_add_package(const ModuleVariantDescription* desc) {
    if (!desc || !desc->id[0]) return nullptr;
    // The id field may fill its whole width; compare a terminated copy.
    char id[sizeof desc->id];
    snprintf(id, sizeof id, "%s", desc->id);
    ModuleVariant* existing = find_variant(id);
    if (existing && existing->builtin) {
        fprintf(stderr, "[variant] package variant '%s' collides with the title's builtin variant; ignored\n", id);
        return nullptr;
    }
    // Adding the same package id again overwrites its slot and resets its status and result.
    ModuleVariant* entry = module_variant_acquire(id);
    if (!entry) return nullptr;
    entry->desc = *desc;
    memcpy(entry->desc.id, id, sizeof id);
    entry->desc.display_name[sizeof entry->desc.display_name - 1] = 0;
    entry->desc.save_namespace[sizeof entry->desc.save_namespace - 1] = 0;
    entry->desc.selector_group[sizeof entry->desc.selector_group - 1] = 0;
    default_text(entry->desc.display_name, sizeof entry->desc.display_name, id);
    default_text(entry->desc.save_namespace, sizeof entry->desc.save_namespace, id);
    default_text(entry->desc.selector_group, sizeof entry->desc.selector_group, "default");
    // boot_pokes has eight elements, so a larger count would index past it.
    if (entry->desc.boot_poke_count > 8) entry->desc.boot_poke_count = 8;
    entry->builtin = 0;
    snprintf(entry->status, sizeof entry->status, "%s", "not yet checked");
    entry->result = 0;
    return entry;
}

void module_variant_clear_packages() {
    VariantRegistry& r = g_variant_registry;
    uint32_t kept = 0;
    bool current_kept = false;
    ModuleVariant* new_current = nullptr;
    for (uint32_t i = 0; i < r.count; i++) {
        if (!r.entries[i].builtin) continue;
        if (&r.entries[i] == r.current) {
            current_kept = true;
            new_current = &r.entries[kept];
        }
        // kept never exceeds i, so no unvisited entry is overwritten. With package, builtin,
        // builtin and the last one current, both builtins move down one and current becomes slot
        // 1.
        if (kept != i) r.entries[kept] = r.entries[i];
        kept++;
    }
    r.count = kept;
    r.current = current_kept ? new_current : nullptr;
    if (!r.current && kept > 0) r.current = &r.entries[0];
}
