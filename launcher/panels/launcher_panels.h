// The panels a driver walks: one draw function per row of the panel table,
// the visibility tests, and the layout maths of the save and pak panels
// (pure, so they are tested without a window).
#pragma once

#include "launcher/panels/common/platform_descriptor.h"

struct LauncherContext;

// The table row with this id; none for an unknown id.
const LauncherPanel* launcher_panel_find(const char* panel_id);

void launcher_panel_game_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_controller_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_identity_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_save_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_tpak_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_video_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_audio_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_input_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_system_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_solar_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_hotkeys_draw(LauncherContext* ctx, const LauncherStyle* style);
void launcher_panel_controller_config_draw(LauncherContext* ctx, const LauncherStyle* style);

bool launcher_panel_identity_visible(const LauncherContext* ctx);
bool launcher_panel_save_visible(const LauncherContext* ctx);
bool launcher_panel_tpak_visible(const LauncherContext* ctx);
bool launcher_panel_input_visible(const LauncherContext* ctx);
bool launcher_panel_system_visible(const LauncherContext* ctx);
bool launcher_panel_solar_visible(const LauncherContext* ctx);

// Whether the video and audio panels grow with their content (else they
// keep a fixed height without scrolling).
bool launcher_video_panel_grows(const LauncherContext* ctx);
bool launcher_audio_panel_grows(const LauncherContext* ctx);

// Memory cards (and the quick-mods card) side by side in the available width.
struct LauncherCardLayout {
    int cards;
    float card_width;  // at least 1: 0 would mean "fill" to the toolkit
    int columns;
};
LauncherCardLayout launcher_save_card_layout(const LauncherContext* ctx, float avail_width, float spacing);

// The players (at most four) whose pak kind draws a row, and the row grid.
struct LauncherPakLayout {
    int rows;
    int players[4];
    int columns;
    float row_width;  // at least 1
};
LauncherPakLayout launcher_pak_layout(const LauncherContext* ctx, float avail_width, float gap);
