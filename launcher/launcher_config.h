// The title launcher's configuration file: the settings its page shows and
// the lines of them it writes back, both through the game's settings table.
#pragma once
#include <cstddef>
#include <string>

struct HostConfig;

// The page's settings that live in config.ini.
struct LauncherPageConfig {
    int window_scale;
    int fullscreen;   // 0/1
    int widescreen;   // 0/1
    int aspect;       // 0 4:3, 1 16:9, 2 16:10, 3 stretched
    int filter;       // 0 sharp, 1 smooth, 2 CRT
    int vsync;        // 0 off, 1 on, 2 adaptive (kept while the player leaves it)
    int volume;       // 0..100
    int sound;        // 0/1: the game opens a sound device (EnableAudio)
};

// The page's view of the game's settings, and the settings it stands for
// (only the fields the page shows change); shader may be null.
void launcher_page_config_from(const HostConfig& c, LauncherPageConfig* config);
void launcher_page_config_to(const LauncherPageConfig& config, const char* shader, HostConfig* c);

// Reads the page's settings from a file's text as the game reads them:
// each key in its section, through the game's rows; keys that are absent
// leave their values as they are.
void launcher_read_page_config(const char* text, size_t length, LauncherPageConfig* config);

constexpr const char* kLauncherCrtPreset = "assets/shaders/crt-soft.glslp";

// The page's settings as groups of config.ini lines: a group is written
// only when the player changed its setting.
enum LauncherConfigGroup : unsigned {
    kLauncherSetFullscreen = 1u << 0,   // Fullscreen
    kLauncherSetWindowScale = 1u << 1,  // WindowScale
    kLauncherSetAspect = 1u << 2,       // DisplayAspect, Widescreen, IgnoreAspectRatio
    kLauncherSetFilter = 1u << 3,       // LinearFiltering, Shader (and OpenGL for a shader)
    kLauncherSetVsync = 1u << 4,        // VSync
    kLauncherSetVolume = 1u << 5,       // Volume
    kLauncherSetSound = 1u << 6,        // EnableAudio
    kLauncherSetAll = (1u << 7) - 1,
};
// The groups whose settings differ between the two.
unsigned launcher_config_changes(const LauncherPageConfig& before, const LauncherPageConfig& after);

// A file's text with the page's keys of the groups set in place, each
// written as the game writes it (and OutputMethod = OpenGL when a shader
// is set); shader may be null.
std::string launcher_config_update(const std::string& text, const LauncherPageConfig& config, const char* shader,
                                   unsigned groups = kLauncherSetAll);
// Writes the configuration (null or empty path: "config.ini") through a
// temporary file: the program's generated config.ini with every page key
// set in it when the file is missing or empty, else the page's keys of the
// groups in place (no group: the file is not touched). A file that cannot
// be read or written (or another copy holds the saves) is left alone, said
// and counted for the run's last line. Widescreen is taken from the aspect.
void launcher_write_config(const char* path, const LauncherPageConfig& config, const char* shader,
                           unsigned groups = kLauncherSetAll);
