// The title launcher page's state: settings, presets, the ROM and the
// verdict on it, and what the page hands back when it closes. No window.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/launcher_contract.h"
#include "launcher/launcher_config.h"

struct LauncherPreset {
    const char* badge;  // null: none
    const char* name;
    const char* aspect_label;  // the resolution line: the screen or window, then this
    const char* detail;
    bool sets;  // false: the custom card, chosen by any manual change
    int window_scale, fullscreen, widescreen, aspect, filter, vsync;
};
constexpr int kLauncherPresetCount = 4;
// The game's window at a window scale ("960 x 720").
std::string launcher_window_size_text(int window_scale);
// A card's resolution line: the screen, or the window the game opens when
// the screen takes that window (largest_scale: the largest that fits).
std::string launcher_card_resolution(const LauncherPreset& preset, int largest_scale);
constexpr int kLauncherCustomPreset = 3;
extern const LauncherPreset kLauncherPresets[kLauncherPresetCount];

struct LauncherPage {
    LauncherPageConfig config;
    int preset;
    int tab;  // 0 Play, 1 Picture, 2 Controls, 3 Audio
    char rom[PATH_MAX];
    // The verdict on rom: 0 accepted, otherwise the checker's code and message.
    int32_t rom_verdict;
    char rom_message[1024];
    char verified_rom[PATH_MAX];  // the path the verdict is for
    bool rom_refused;             // the machine would not load it: never played
    int sample_rate;              // the rate the audio device is opened at
    bool sound_device;            // the default playback device opens here
    char sound_problem[256];      // why it does not
    bool settings_given;          // started from the game's settings record
    int largest_scale;            // the largest window scale that fits the screen, 1 to kLargestWindowScale
    bool no_dialog;               // the file dialog was asked for and none is installed
    LauncherPageConfig start_config;  // as read: only what differs from it is written back
    bool vsync_touched;               // the incoming adaptive VSync stands until then
    LauncherAction result;
    bool running;
};

// Sizes scale with the window height: 1 at 1080 lines, within 0.8 .. 2.5,
// and less where the page would not fit the window otherwise.
float launcher_ui_scale(int width, int height);

// Start values from the settings record (null: the built-in ones).
void launcher_page_start(LauncherPage* page, const LauncherSettings* settings);
// Without a settings record, reads the configuration file (null or empty
// path: "config.ini") and config.local.ini as the game does; then derives
// the preset for the screen probed. A missing file leaves the start values.
void launcher_page_read_config(LauncherPage* page, const char* path);
// What this machine offers the game, once the video is up and before the
// file is read: whether its sound device opens (and why not), and the
// window sizes its screen takes.
void launcher_page_probe_machine(LauncherPage* page);
// The card the settings open the game as, on a screen whose largest window
// is largest_scale (kLargestWindowScale when not known).
int launcher_derive_preset(const LauncherPageConfig& config, int largest_scale);
void launcher_apply_preset(LauncherPage* page, int index);

// The ROM before the window opens: the hint (kept when no file is there),
// else rom.cfg, else the catalogue's names for the title.
void launcher_page_choose_rom(LauncherPage* page, const char* hint, const char* title);
bool launcher_rom_exists(const char* path);
// A ROM that exists and that the machine would load: Play starts it.
bool launcher_rom_ready(const LauncherPage* page);
// Checks the ROM with the profile's checker when the path changed since
// the last check.
void launcher_page_verify_rom(LauncherPage* page, const LauncherProfile* profile);

// Leaving the page: the configuration file, rom.cfg, the settings record
// and the ROM buffer, each when given.
void launcher_page_finish(const LauncherPage* page, const char* config_path, LauncherSettings* settings,
                          char* rom_out, size_t rom_capacity);
