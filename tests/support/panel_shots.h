// The panel screenshot driver: a fixture context per system, a window that
// draws one panel at a time and reads the picture back, and the names and
// colours the driver and its test agree on.
#pragma once
#include <cstdint>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "tests/support/picture_compare.h"

// Never part of the launcher's look: a picture of only this shows nothing drawn.
constexpr uint8_t kShotClearColour[3] = {255, 0, 255};

// "snes_tab1_video.png"
inline std::string panel_shot_name(const char* system, int tab, const char* panel) {
    return std::string(system) + "_tab" + std::to_string(tab) + "_" + panel + ".png";
}

// Fills a zeroed context as a host would for the system: every offer a
// panel of it can show, the host's lists, a chosen game whose files (and
// BIOS, memory cards, Transfer Pak cartridge) are made in folder. False
// with the reason when a file cannot be made.
bool panel_shots_fill_context(LauncherContext* ctx, const PlatformDescriptor* descriptor, const std::string& folder,
                              std::string* why);
// The connected pads the controller tab lists and the pad pictures it
// shows (textures: the window's OpenGL context must be current).
void panel_shots_fill_pads();
void panel_shots_release_pads();

struct PanelShotWindow;
// An SDL2 window with an OpenGL 3.3 context and Dear ImGui on it, the
// launcher's fonts and colours; none with the reason.
PanelShotWindow* panel_shot_window_open(int width, int height, std::string* why);
void panel_shot_window_close(PanelShotWindow* window);
// Draws the panel alone in a host window `width` wide for a few frames and
// reads the last frame back, cut below the panel's content.
bool panel_shot_take(PanelShotWindow* window, LauncherContext* ctx, const LauncherPanel* panel, const char* scope,
                     float width, RgbPicture* out, std::string* why);
