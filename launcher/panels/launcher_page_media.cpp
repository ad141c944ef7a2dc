/*
 * Draws the memory card, saves, system, solar sensor and Transfer Pak pages as titled
 * placeholders. None reads its arguments, so the index given to the memory card page changes
 * nothing.
 */
#include "launcher/panels/launcher_pages.h"

void launcher_page_memory_cards(LauncherContext*, const LauncherStyle*, int) {
    launcher_page_placeholder("MEMORY CARD");
}

void launcher_page_password_sram(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("SAVES"); }

void launcher_page_system(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("SYSTEM"); }

void launcher_page_solar_sensor(LauncherContext*, const LauncherStyle*) { launcher_page_placeholder("SOLAR SENSOR"); }

void launcher_tpak_pick_cartridge(LauncherContext*, const LauncherStyle*, int) {
    launcher_page_placeholder("TRANSFER PAK");
}
