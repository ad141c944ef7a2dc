/*
 * Gathers the title's names, ROM identity, launcher choices and hook functions into two constant
 * tables, with the descriptor pointing to the game info.
 */
#include "title/title_info.h"

#include "title/title_hooks.h"
#include "title_rom_identity.h"

const GameInfo g_title_game_info = {
    .title_id = "lumen",
    .run_frame = title_run_frame,
    .render_lines = title_render_frame,
    .save_prefix = "save",
    .frame_reset = title_reset_frame,
};

// The order follows the display_aspect values used by the hooks: 0, 1 and 2 are 4:3, 16:9 and
// 16:10, and 3 falls to the stretched default.
static const char* const kAspectOptions[] = {
    "4:3 (Original Cl\xC3\xA1sico)",
    "16:9 Panor\xC3\xA1mico (Hack FOV)",
    "16:10 Panor\xC3\xA1mico (Steam Deck)",
    "Pantalla Completa (Estirado)",
};

// The options array decays to a bare pointer, so aspect_option_count must change whenever
// kAspectOptions does.
const TitleDescriptor g_title = {
    .display_name = "Lumen Drift",
    .window_title = "Lumen Drift",
    .region = "USA",
    .rom_file_name = "lumen_drift.sfc",
    .expected_sha256 = TITLE_ROM_SHA256_HEX,
    .expected_crc32 = TITLE_ROM_CRC32_HEX,
    .mods_game_id = TITLE_MODS_GAME_ID,
    .title_version = "1.0.0",
    .sram_path = "saves/save.srm",
    .game_info = &g_title_game_info,
    .max_players = 1,
    .launcher_switch_1 = 1,
    .launcher_switch_2 = 0,
    .widescreen_output = 1,
    .launcher_aspect_choice = 1,
    .launcher_shader_choice = 1,
    .output_size_hook = title_output_size,
    .host_frame_end_hook = title_widescreen_margin,
    .viewport_hook = title_viewport,
    .aspect_options = kAspectOptions,
    .aspect_option_count = 4,
    .aspect_option_label = "Modo de Pantalla",
    .aspect_option_help =
        "4:3 clasico original, 16:9 Panoramico, 16:10 Steam Deck o Pantalla Completa estirada.",
};
