// The C entry points through which the host and the machine reach the mods
// runtime.
#pragma once
#include <cstdint>

struct KnownDump;
struct ModProvider;

extern "C" {
// The table must stay valid for the whole run; a count below 1 stores none.
void snes_mod_runtime_set_rom_catalog_c(const KnownDump* rows, int32_t count);
// 1 when the runtime is ready, 0 on failure (see the last error).
int32_t snes_mod_runtime_initialize_c(const char* mods_root, const char* game_id,
                                      const char* target_sha256_hex);
const char* snes_mod_runtime_last_error_c();
// 0 means the plan was refused. Sets TESSERA_MSU1 for the MSU-1 unit.
int32_t snes_mod_runtime_commit_c(const char* rom_path);
void snes_mod_runtime_activate_plugins_c();
// The table that launcher pages call; none while no package can be installed.
const ModProvider* snes_mod_runtime_launcher_provider_c();
// Save-RAM size requested for a cartridge whose header declares none.
uint32_t snes_mod_runtime_synthetic_sram_size_c();
void snes_mod_runtime_frame_tick_c();
// Non-zero when a mod consumed the CPU-to-APU port write.
int32_t snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
}

void mods_vram_write_hook(uint32_t word_index);
