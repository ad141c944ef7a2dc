/* The C entry points through which the host and the machine reach the mods
 * runtime. No exception leaves any of them: a failure prints
 * "mods: <entry> failed: <message>" and leaves the last error. Plain C, so
 * that a C caller can drive the runtime too. */
#ifndef TESSERA_MODS_ENTRY_H
#define TESSERA_MODS_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#include "modding/mod_provider.h"

struct KnownDump;

#ifdef __cplusplus
extern "C" {
#endif

/* The table must stay valid for the whole run; a count below 1 stores none. */
void snes_mod_runtime_set_rom_catalog_c(const struct KnownDump* rows, int32_t count);
/* 1 when the runtime is ready, 0 on failure (see the last error). A NULL
 * root means "mods" in the working folder. */
int32_t snes_mod_runtime_initialize_c(const char* mods_root, const char* game_id, const char* target_sha256_hex);
const char* snes_mod_runtime_last_error_c(void);
/* 0 means the plan was refused. An accepted plan writes state.toml and sets
 * or clears TESSERA_MSU1 for the MSU-1 unit. */
int32_t snes_mod_runtime_commit_c(const char* rom_path);
/* After a refused commit: what stops the plan, for a player without the
 * launcher (see mods_describe_findings); "" when nothing in the plan does. */
const char* snes_mod_runtime_plan_findings_c(void);
void snes_mod_runtime_activate_plugins_c(void);
/* Save-RAM size requested for a cartridge whose header declares none. */
uint32_t snes_mod_runtime_synthetic_sram_size_c(void);
void snes_mod_runtime_frame_tick_c(void);
/* Non-zero when a mod consumed the CPU-to-APU port write. */
int32_t snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);

/* How the host explains a ROM file that is not the expected dump: a verdict
 * (0 for the expected dump) and a text for the player in text. */
typedef int32_t (*ModsRomExplainer)(const char* path, const struct KnownDump* rows, int32_t count,
                                    const char* expected_sha256, char* text, size_t capacity);
void mods_set_rom_explainer(ModsRomExplainer explainer);

void mods_vram_write_hook(uint32_t word_index);

#ifdef __cplusplus
}
#endif

#endif
