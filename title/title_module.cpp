/*
 * Describes the title's generated functions and ROM identity in one program module, which a static
 * initialiser fills in and registers.
 */
#include "title/title_module.h"

#include <cstring>

#include "title/vector_functions.h"
#include "title_rom_identity.h"

// Variants are ordered so that the index is M * 2 + X: M1X0 sits at 2.
const AotEntry g_title_aot_entries[] = {
    {0x00FF10, {I_NMI_M0X0, I_NMI_M0X1, I_NMI_M1X0, I_NMI_M1X1}, 0},
    {0x00FF14, {I_IRQ_M0X0, I_IRQ_M0X1, I_IRQ_M1X0, I_IRQ_M1X1}, 0},
};
// Must change with the table, since the module receives the count separately.
const uint32_t g_title_aot_entry_count = 2;

// No generated function of this title comes from work RAM.
const RamGuard g_title_ram_guards[] = {{kRamGuardNone, 0, 0}};
const uint32_t g_title_ram_guard_count = 1;

// Defined above s_registered because objects in one file are initialised in order, and
// registration writes to this one.
ProgramModule g_title_module;

void title_register_module() {
    static const uint8_t rom_sha256[32] = TITLE_ROM_SHA256_BYTES;
    g_title_module.id = "main";
    g_title_module.description = "";
    g_title_module.entries = g_title_aot_entries;
    g_title_module.entry_count = g_title_aot_entry_count;
    g_title_module.guards = g_title_ram_guards;
    g_title_module.guard_count = g_title_ram_guard_count;
    g_title_module.rom_size = TITLE_ROM_SIZE;
    memcpy(g_title_module.rom_sha256, rom_sha256, sizeof rom_sha256);
    g_title_module.program_digest = TITLE_PROGRAM_DIGEST;
    g_title_module.generation_digest = TITLE_GENERATION_DIGEST;
    module_register(&g_title_module);
}

// Registered before main runs, so the machine finds "main" at start-up.
static const bool s_registered = (title_register_module(), true);
