/*
 * Keeps a fixed-size list of generated program trees, looked up by their id. Registration checks
 * the id, refuses duplicates and a full list, and hands the tables of the module called "main" to
 * the AOT dispatcher. The list holds the callers' pointers, so a module must live as long as the
 * registry.
 */
#include "runtime/exec/program_module.h"

#include <cstdio>
#include <cstring>

#include "runtime/exec/aot_dispatch.h"

// Zeroed before any dynamic initialiser runs, so modules that register from static initialisers
// find a count of 0 whatever their order.
ModuleRegistry g_module_registry;

int module_register(const ProgramModule* module) {
    if (!module || !module->id || !module->id[0]) {
        fprintf(stderr, "[program-module] refusing a module with no id\n");
        return 0;
    }
    // Checked before the capacity, so a duplicate is reported as such even when the list is full.
    // The first registration stays.
    if (module_find(module->id)) {
        fprintf(stderr,
                "[program-module] duplicate module id '%s' -- two generated trees claim the same identity; "
                "the second is ignored\n",
                module->id);
        return 0;
    }
    if (g_module_registry.count >= kModuleRegistryCapacity) {
        fprintf(stderr, "[program-module] registry full (%u); module '%s' dropped\n", kModuleRegistryCapacity,
                module->id);
        return 0;
    }
    g_module_registry.modules[g_module_registry.count++] = module;
    // The title's own tree is the one the dispatcher searches.
    if (strcmp(module->id, "main") == 0)
        aot_use_tables(module->entries, module->entry_count, module->guards, module->guard_count);
    return 1;
}

const ProgramModule* module_find(const char* id) {
    if (!id) return nullptr;
    for (uint32_t i = 0; i < g_module_registry.count; i++)
        if (strcmp(g_module_registry.modules[i]->id, id) == 0) return g_module_registry.modules[i];
    return nullptr;
}

// Nothing selects another module at run time; the slot stays empty.
const ProgramModule* module_current() { return nullptr; }
