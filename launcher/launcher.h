// What the host asks of the title launcher: the settings snapshot, the
// platform profile, and the modal launcher run.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherSettings {
    int32_t netplay_match;
};

struct LauncherProfile {
    void (*exit_callback)(int32_t code);
};

// 0 launch, 1 the player quit, 2 no launcher window, 3 deferred rebuild.
typedef int32_t LauncherAction;
constexpr LauncherAction kLauncherLaunch = 0;
constexpr LauncherAction kLauncherQuit = 1;
constexpr LauncherAction kLauncherNoWindow = 2;
constexpr LauncherAction kLauncherRebuild = 3;

void host_build_launcher_descriptor(LauncherSettings* settings, LauncherProfile* profile, const char* config_path,
                                    int32_t in_game);
LauncherAction launcher_run(const char* window_title, LauncherSettings* settings, const LauncherProfile* profile,
                            const char* base_dir, const char* rom_hint, char* rom_out, size_t rom_capacity);
void host_apply_launcher_settings(const LauncherSettings* settings, const char* config_path);
void codegen_relaunch_at_exit(const char* rom_path);
