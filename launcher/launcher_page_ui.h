// What the launcher page draws with: fonts, style, poster, and one frame
// of the page over the page state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_catalogue.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_page_state.h"

struct ImFont;
struct SDL_Window;

struct LauncherFonts {
    ImFont* bold40;
    ImFont* bold28;
    ImFont* bold22;
    ImFont* regular19;
    ImFont* regular15;
    std::vector<uint8_t> bold_file, regular_file, symbol_file;  // the atlas reads them until it is built
};

struct LauncherUi {
    SDL_Window* window;
    float s;  // UI scale
    float width, height;
    int desktop_refresh;
    LauncherFonts fonts;
    LauncherTexture poster;
    const char* title_text;
    const char* caption;
    LauncherControlRow controls[kLauncherControlRows];
    const LauncherProfile* profile;
    bool pointer_wanted;  // an item is hovered or active: the hand cursor
};

void launcher_ui_load_fonts(LauncherFonts* fonts, float s);
void launcher_ui_apply_style(float s);
// The first poster candidate that gives a texture (then extra, when set).
LauncherTexture launcher_ui_load_poster(const char* extra);

// Draws the whole page for one frame; may change the page state, open the
// file dialog and end the page.
void launcher_ui_draw(LauncherUi* ui, LauncherPage* page);
// The selected tab's content.
void launcher_ui_play_tab(LauncherUi* ui, LauncherPage* page);
void launcher_ui_picture_tab(LauncherUi* ui, LauncherPage* page);
void launcher_ui_controls_tab(LauncherUi* ui);
void launcher_ui_audio_tab(LauncherUi* ui, LauncherPage* page);
// The file dialog; a chosen existing file becomes the ROM path (true).
bool launcher_ui_pick_rom(LauncherUi* ui, LauncherPage* page);
// Return or keypad Enter: starts the game with a ROM, else opens the picker.
void launcher_ui_confirm(LauncherUi* ui, LauncherPage* page);
