// The state-model operations on the game's media and devices: discs, the
// BIOS choice and its verification, the quick-mods gate, memory cards and
// Transfer Paks, the battery-save file operations and the verdict texts of
// the chosen game file. Like every state-model operation they take the
// context first and do nothing (or return the neutral value) without one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/panels/common/launcher_context.h"

// True when path names a regular file that opens for reading.
bool launcher_file_opens(const char* path);

// Discs. The context keeps per-disc texts for the first kLauncherDiscs
// discs, so the list counts at most that many.
int launcher_disc_count(const LauncherContext* ctx);
// The row's label, else "Disc %d" written into the disc's label buffer; an
// empty text outside the list.
const char* launcher_disc_label(LauncherContext* ctx, int index);
// The row's number, its position + 1 when below 1; 0 outside the list.
int launcher_disc_number(const LauncherContext* ctx, int index);
// The override when non-empty, else the row's path; an empty text outside
// the list or without a path.
const char* launcher_disc_path(const LauncherContext* ctx, int index);
// -1 without discs, else the chosen index clamped into the list.
int launcher_chosen_disc(const LauncherContext* ctx);
// How many discs have a file that opens for reading.
int launcher_discs_present(const LauncherContext* ctx);
// Chooses another disc and hands its path to the game-file selection.
void launcher_choose_disc(LauncherContext* ctx, int index);

// BIOS.
// Whether the build carries a BIOS for the system shown (OpenBIOS), used
// while the player chooses none; a "gba" game needs the player's retail one.
bool launcher_bios_bundled(const LauncherContext* ctx);
void launcher_bios_refresh(LauncherContext* ctx);
void launcher_set_bios_path(LauncherContext* ctx, const char* path);
// The pickers' and the Clear / OpenBIOS buttons' way to choose a BIOS: the
// candidate is checked first and may be rejected or left pending a rebuild.
void launcher_bios_verify(LauncherContext* ctx, const char* path);
bool launcher_bios_page_visible(const LauncherContext* ctx);
bool launcher_bios_missing(const LauncherContext* ctx);
void launcher_request_fmv_optimize(LauncherContext* ctx);

// Quick mods may change only while nothing freezes them and, on a disc
// system, a verified disc is chosen.
bool launcher_mods_editable(const LauncherContext* ctx);

// Memory cards, slots 0 and 1.
int launcher_memcard_blocks(const LauncherContext* ctx, int slot);
void launcher_memcard_refresh(LauncherContext* ctx, int slot);
void launcher_set_memcard_path(LauncherContext* ctx, int slot, const char* path);
// Creates a blank card at path and uses it; false (nothing changed) when the
// file exists or cannot be written.
bool launcher_memcard_new(LauncherContext* ctx, int slot, const char* path);
void launcher_toggle_memcard(LauncherContext* ctx, int slot);

// Transfer Paks, one per active player (at most four).
int launcher_pak_kind(const LauncherContext* ctx, int player);
void launcher_toggle_pak(LauncherContext* ctx, int player);
void launcher_set_pak_cart(LauncherContext* ctx, int player, const char* path);
void launcher_set_pak_save(LauncherContext* ctx, int player, const char* path);
void launcher_remove_pak_cart(LauncherContext* ctx, int player);
void launcher_pak_refresh(LauncherContext* ctx, int player);

// The battery-save file. Both keep the old file as the next free numbered
// backup ("%s.bak", "%s.bak1", ...) before changing it, write through a
// temporary file and leave everything as it was when a step fails.
bool launcher_backup_replace(LauncherContext* ctx, const char* target, const char* new_file);
bool launcher_clear_battery_save(LauncherContext* ctx);
void launcher_skip_msu1_patch(LauncherContext* ctx);

// Verdict texts of the chosen game file.
void launcher_file_verdict_text(const LauncherContext* ctx, char* out, size_t capacity);
// The checksums and the required dump as lines for the clipboard; returns
// the length written.
int launcher_file_verdict_details(const LauncherContext* ctx, char* out, size_t capacity);
bool launcher_game_verified(const LauncherContext* ctx);
