// The sections of the controller configuration page, one file each, and
// what they share: the style fallback, the page's own state, the muted and
// coloured texts.
#pragma once
#include <imgui.h>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"

enum ConfigRename { kRenameSnes, kRenameN64, kRenamePsx, kRenameCount };
enum ConfigSaved { kSavedN64, kSavedPsxPad, kSavedPsxKeys, kSavedCount };

// Lives for the process: the rename dialogs and the "saved" deadlines (in
// seconds of Dear ImGui time).
struct ConfigPageState {
    char rename_text[kRenameCount][64];
    bool rename_open[kRenameCount];
    double saved_until[kSavedCount];
};
extern ConfigPageState g_config_page;

// "Input Profile Saved!" while the deadline has not passed.
void config_saved_note(const LauncherStyle& s, ConfigSaved which);
void config_mark_saved(ConfigSaved which);
// p has a gamepad source with a device id.
bool config_player_has_pad(const LauncherContext* ctx, int p);
// A cell's label in the muted colour, then the cursor max(6, column - label) on.
void config_cell_label(const char* label, const LauncherStyle& s, float column);
// A button whose text is drawn in the accent colour (a capture cell) or the
// warning colour when asked.
bool config_button(const char* text, ImVec2 size, const LauncherColour* text_colour);

void config_source_section(LauncherContext* ctx, const LauncherStyle& s, int p);
void config_motion_section(LauncherContext* ctx, const LauncherStyle& s);
void config_camera_section(LauncherContext* ctx, const LauncherStyle& s);
void config_psx_bindings(LauncherContext* ctx, const LauncherStyle& s, int p);
void config_generic_bindings(LauncherContext* ctx, const LauncherStyle& s, int p);
