// The hook registries, built on first use and kept to the end of the run.
#include "modding/mods_hooks.h"

// Each accessor returns a reference to a function-local static, so callers share one container
// that exists before its first use, whatever order the program's files are initialised in.
int32_t g_mods_synthetic_sram_size = 0;

std::vector<ModApuWriteFilter>& mods_apu_write_filters() {
    static std::vector<ModApuWriteFilter> filters;
    return filters;
}

std::vector<ModFrameHook>& mods_frame_tick_hooks() {
    static std::vector<ModFrameHook> hooks;
    return hooks;
}

std::vector<ModFrameHook>& mods_activation_hooks() {
    static std::vector<ModFrameHook> hooks;
    return hooks;
}

std::map<std::string, ModPluginEntry>& mods_trusted_plugins() {
    static std::map<std::string, ModPluginEntry> plugins;
    return plugins;
}

ModPluginEntry mods_trusted_plugin(const std::string& id) {
    auto& plugins = mods_trusted_plugins();
    auto found = plugins.find(id);
    // An unknown id gives null and, unlike operator[], adds no entry.
    return found == plugins.end() ? nullptr : found->second;
}
