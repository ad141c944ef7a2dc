// The mods entry points as they behave while no package can be installed:
// no mod requests save RAM, installs a frame hook, filters APU writes or
// watches VRAM, no enabled feature provides an MSU-1 pack, and launcher
// pages get no provider table.
#include "modding/mods_entry.h"

#include <cstdlib>

namespace {
const KnownDump* g_rom_catalog = nullptr;
int32_t g_rom_catalog_count = 0;
uint32_t g_mods_generation = 0;
const char* g_mods_last_error = "";
}  // namespace

extern "C" {

void snes_mod_runtime_set_rom_catalog_c(const KnownDump* rows, int32_t count) {
    g_rom_catalog = count < 1 ? nullptr : rows;
    g_rom_catalog_count = count < 1 ? 0 : count;
    g_mods_generation += 1;
}

int32_t snes_mod_runtime_initialize_c(const char*, const char*, const char*) {
    g_mods_last_error = "";
    return 1;
}

const char* snes_mod_runtime_last_error_c() { return g_mods_last_error; }

int32_t snes_mod_runtime_commit_c(const char*) {
    // No enabled feature provides an MSU-1 pack: the variable is set empty.
    if (setenv("TESSERA_MSU1", "", 1) != 0) {
        g_mods_last_error = "cannot clear MSU-1 resource environment";
        return 0;
    }
    g_mods_last_error = "";
    return 1;
}

void snes_mod_runtime_activate_plugins_c() {}

const ModProvider* snes_mod_runtime_launcher_provider_c() { return nullptr; }

uint32_t snes_mod_runtime_synthetic_sram_size_c() { return 0; }

void snes_mod_runtime_frame_tick_c() {}

int32_t snes_mod_runtime_filter_apu_write_c(uint16_t, uint8_t) { return 0; }
}

void mods_vram_write_hook(uint32_t) {}
