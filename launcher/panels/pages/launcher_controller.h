// The controller tab's pieces: the host's connected-pad list, the pad
// pictures, the input-source list and the tab's layout.
#pragma once
#include <cstdint>

#include "launcher/launcher_image.h"
#include "launcher/panels/common/launcher_context.h"

struct LauncherPadInfo {
    int32_t pad_id;  // instance id, 0 = none
    char pad_name[64];
    char device_key[40];
    int32_t has_gyro;
    float gyro_rate;  // radians per second
};

constexpr int kLauncherPadListMax = 16;
constexpr int kLauncherSourceEntriesMax = 32;

// Filled by the driver between frames.
extern LauncherPadInfo g_launcher_pad_list[kLauncherPadListMax];
extern int g_launcher_pad_count;
extern LauncherTexture g_launcher_pad_texture;
extern LauncherTexture g_launcher_pad_analog_texture;
extern LauncherTexture g_launcher_pad_digital_texture;
// The player tab the controller tab shows.
extern int g_launcher_player_tab;

// One gamepad row of a player's input-source list.
struct LauncherSourceEntry {
    char device_key[40];
    char label[64];
    int32_t pad_id;
    bool connected;
    bool marked;    // the player's current source
    bool disabled;  // another seat has it
};

// The gamepad rows offered to player (not "nes"), at most max.
int launcher_source_entries(const LauncherContext* ctx, int player, LauncherSourceEntry* out, int max);

// The seat shown on player 1's card in a netplay session (0-based); asks the
// session to refresh its members when it cannot tell.
int launcher_netplay_seat(const LauncherContext* ctx);

struct LauncherControllerLayout {
    float card_width;
    bool pak_row;     // the pak row is drawn
    bool pak_beside;  // beside the card, else below it
};
LauncherControllerLayout launcher_controller_layout(const LauncherContext* ctx, int player, float available,
                                                    float column_gap);

// The picture a player's card shows: digital, analog or the plain one.
const LauncherTexture* launcher_player_pad_picture(const LauncherContext* ctx, int player);

void launcher_page_player_tabs(LauncherContext* ctx, const LauncherStyle* style, int seats);
void launcher_page_player_card(LauncherContext* ctx, const LauncherStyle* style, int player, float width);
void launcher_pad_mode_buttons(LauncherContext* ctx, const LauncherStyle* style, int player, float width);
// The rows of an open input-source combo.
void launcher_page_controller_source(LauncherContext* ctx, int player);
void launcher_pak_row_header(int player, const char* kind_label);
void launcher_pak_kind_combo(LauncherContext* ctx, int player, float width);
