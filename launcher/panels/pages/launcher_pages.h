// The page bodies the panels draw.
#pragma once

struct LauncherContext;
struct LauncherStyle;

// Display page, in its long layout when the host has the longer display
// offers, and the sections it draws.
void launcher_page_display(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_aspect_ratio(LauncherContext* ctx, const LauncherStyle* style);
void launcher_row_fullscreen(LauncherContext* ctx, const LauncherStyle* style);
void launcher_row_run_ahead(LauncherContext* ctx, const LauncherStyle* style);
// The VSync row while a mod feature holds VSync off; true when it drew it.
bool launcher_page_vsync_override(LauncherContext* ctx, const LauncherStyle* style);
float launcher_vsync_combo_width(const LauncherStyle* style);
// Audio and hotkeys pages.
void launcher_page_audio(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_hotkeys(LauncherContext* ctx, const LauncherStyle* style);
// Controller tab, input page and one player's pak row of the given width.
void launcher_page_controller(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_input(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_pak_row(LauncherContext* ctx, const LauncherStyle* style, int player, float width);
// Controller configuration page.
void launcher_page_controller_config(LauncherContext* ctx, const LauncherStyle* style);
// Game files page inside its own child "game"; fixed gives it a fixed height.
void launcher_page_game_files(LauncherContext* ctx, const LauncherStyle* style, bool fixed);
// Save, system, solar sensor and Transfer Pak bodies.
void launcher_page_memory_cards(LauncherContext* ctx, const LauncherStyle* style, int slot);
void launcher_page_password_sram(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_system(LauncherContext* ctx, const LauncherStyle* style);
// The BIOS rows of a system whose descriptor names its BIOS.
void launcher_page_bios(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_solar_sensor(LauncherContext* ctx, const LauncherStyle* style);
void launcher_tpak_pick_cartridge(LauncherContext* ctx, const LauncherStyle* style, int player);
// The quick mods card.
void launcher_page_quick_mods(LauncherContext* ctx);
