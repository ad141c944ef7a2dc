// The pickers of the save, system and Transfer Pak pages, each with its
// title, patterns and filter label, and the media operation its completion
// hands the chosen path to. A cancel changes nothing.
#pragma once

struct LauncherContext;

// The battery-save import: the chosen file replaces the game's battery save,
// whose old contents are kept as a backup.
void launcher_pick_sram_import(LauncherContext* ctx);
// A memory card image for the slot (0 or 1), or the name of a new blank one.
void launcher_pick_memcard(LauncherContext* ctx, int slot);
void launcher_pick_memcard_new(LauncherContext* ctx, int slot);
// A player's Transfer Pak cartridge and its battery save.
void launcher_pick_pak_cart(LauncherContext* ctx, int player);
void launcher_pick_pak_save(LauncherContext* ctx, int player);
// A BIOS file, checked before it is taken; an empty or missing title reads
// "Select BIOS file". option goes to the in-launcher browser.
void launcher_pick_bios(LauncherContext* ctx, const char* title, int option);
