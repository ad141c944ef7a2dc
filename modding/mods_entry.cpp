// The ten entry points of the mods runtime, each behind the error
// convention.
#include "modding/mods_entry.h"

#include <cstdio>

#include "modding/mods_commit.h"
#include "modding/mods_diagnostics.h"
#include "modding/mods_guard.h"
#include "modding/mods_hooks.h"

// Forms the C boundary of the mods runtime. Most entries run their body inside a guard that takes
// the entry's name and, where there is a result, a fallback value; null arguments are replaced by
// defaults first. The expected order is catalogue and explainer, initialise, commit, activate
// plug-ins, then the calls made while the game runs. State lives in the runtime object, the ROM
// catalogue and the hook lists, which these functions share with the plan code.
extern const ModProvider g_mods_provider;

namespace {

// Nothing switches watching on; the hook stays a flag test.
struct VramWatchState {
    bool enabled = false;
    bool dirty = true;
};

VramWatchState& mods_vram_watch() {
    static VramWatchState watch;
    return watch;
}

}  // namespace

// Prints before it builds the message, so the failure is reported even if the string cannot be
// allocated.
void mods_report_failure(const char* entry, const char* message) {
    fprintf(stderr, "mods: %s failed: %s\n", entry, message);
    try {
        mods_runtime().last_error = std::string("Mods are unavailable: ") + message;
    } catch (...) {
        // No memory left even for the message: the entry's result says enough.
    }
}

extern "C" {

void snes_mod_runtime_set_rom_catalog_c(const KnownDump* rows, int32_t count) {
    // A null table or a count below 1 is stored as a null pointer and 0, so the two fields agree.
    bool stored = rows && count >= 1;
    g_mods_rom_catalog.rows = stored ? rows : nullptr;
    g_mods_rom_catalog.count = stored ? count : 0;
    // Makes cached ROM explanations stale, even when the same table address is set again.
    g_mods_rom_catalog.generation += 1;
}

void mods_set_rom_explainer(ModsRomExplainer explainer) { g_mods_rom_catalog.explain = explainer; }

int32_t snes_mod_runtime_initialize_c(const char* mods_root, const char* game_id, const char* target_sha256_hex) {
    // A null game id or digest becomes an empty string, which mods_initialize refuses.
    return mods_guarded("snes_mod_runtime_initialize_c", 0, [&] {
        return mods_initialize(mods_root ? mods_root : "mods", game_id ? game_id : "",
                               target_sha256_hex ? target_sha256_hex : "", nullptr)
                   ? 1
                   : 0;
    });
}

const char* snes_mod_runtime_last_error_c(void) {
    // The pointer leads into the runtime's own string, so a caller that needs the text later must
    // copy it before another call changes it.
    return mods_guarded("snes_mod_runtime_last_error_c", (const char*)nullptr,
                        [] { return mods_runtime().last_error.c_str(); });
}

int32_t snes_mod_runtime_commit_c(const char* rom_path) {
    // A null path becomes an empty one, and the plan is then checked without the ROM identity
    // test.
    return mods_guarded("snes_mod_runtime_commit_c", 0,
                        [&] { return mods_commit(rom_path ? rom_path : "", nullptr) ? 1 : 0; });
}

const char* snes_mod_runtime_plan_findings_c(void) {
    return mods_guarded("snes_mod_runtime_plan_findings_c", "", [] {
        // Static so that the text outlives the call; the next call overwrites it.
        static std::string findings;
        ModRuntime& runtime = mods_runtime();
        // The last error's text decides which description is given, so ask before another entry
        // replaces it.
        findings = runtime.last_error == kModsFindingsRefusal   ? mods_describe_findings(runtime)
                   : runtime.last_error == kModsWrongRomRefusal ? mods_describe_wrong_rom(runtime)
                                                                : "";
        return findings.c_str();
    });
}

const ModProvider* snes_mod_runtime_launcher_provider_c(void) {
    // Null until initialisation has succeeded.
    return mods_guarded("snes_mod_runtime_launcher_provider_c", (const ModProvider*)nullptr,
                        [] { return mods_runtime().initialised ? &g_mods_provider : nullptr; });
}

void snes_mod_runtime_activate_plugins_c(void) {
    mods_guarded_void("snes_mod_runtime_activate_plugins_c", [] {
        ModRuntime& runtime = mods_runtime();
        if (!runtime.initialised) return;
        // The lists are emptied before anything is activated, so a second activation does not
        // leave earlier hooks to run twice.
        mods_frame_tick_hooks().clear();
        mods_apu_write_filters().clear();
        g_mods_synthetic_sram_size = 0;
        for (ModFrameHook hook : mods_activation_hooks()) {
            if (hook) hook();
        }
        // Uses the committed bindings, so a choice changed after the commit does not take effect
        // here.
        for (const ModPluginBinding& binding : runtime.committed_diagnostics.bindings) {
            if (binding.entry) binding.entry();
        }
    });
}

uint32_t snes_mod_runtime_synthetic_sram_size_c(void) {
    // Zero and negative sizes both read as no request.
    return g_mods_synthetic_sram_size > 0 ? (uint32_t)g_mods_synthetic_sram_size : 0;
}

void snes_mod_runtime_frame_tick_c(void) {
    mods_guarded_void("snes_mod_runtime_frame_tick_c", [] {
        for (ModFrameHook hook : mods_frame_tick_hooks()) {
            if (hook) hook();
        }
    });
}

int32_t snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value) {
    // The fallback is 0, so a filter that throws leaves the write unconsumed.
    return mods_guarded("snes_mod_runtime_filter_apu_write_c", 0, [&] {
        for (ModApuWriteFilter filter : mods_apu_write_filters()) {
            // The first filter that accepts the write ends the search; later ones do not see it.
            if (filter && filter(address, value)) return 1;
        }
        return 0;
    });
}

void mods_vram_write_hook(uint32_t) {
    VramWatchState& watch = mods_vram_watch();
    if (watch.enabled) watch.dirty = true;
}
}
