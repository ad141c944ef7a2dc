// The launcher's entry points for the host: the modal run, the in-game
// flag, the relaunch path, and the table the title hands to the host.
#include "launcher/launcher.h"

#include <cstdio>
#include <cstring>

namespace {

// 1 stand-alone, 0 opened from a running game.
uint8_t g_launcher_standalone = 1;
// Recorded by a launcher that schedules a rebuild.
char g_relaunch_path[4096] = "";

const HostLauncherOps kLauncherOps = {launcher_run, launcher_profile_for_platform, codegen_attach_to_launcher,
                                      codegen_relaunch_at_exit, launcher_set_in_game};

}  // namespace

LauncherAction launcher_run(const char* window_title, LauncherSettings* settings, const LauncherProfile* profile,
                            const char* base_dir, const char* rom_hint, char* rom_out, size_t rom_capacity) {
    return launcher_main(window_title, settings, profile, base_dir, rom_hint, rom_out, rom_capacity);
}

void launcher_set_in_game(int32_t in_game) { g_launcher_standalone = in_game ? 0 : 1; }

int32_t launcher_get_relaunch_path(char* out, size_t capacity) {
    size_t n = std::strlen(g_relaunch_path);
    if (!out || capacity == 0 || n == 0 || n >= capacity) return 0;
    std::memcpy(out, g_relaunch_path, n + 1);
    return 1;
}

int32_t launcher_set_relaunch_path(const char* path) {
    size_t n = path ? std::strlen(path) : 0;
    if (n >= sizeof g_relaunch_path) return 0;
    std::memcpy(g_relaunch_path, path ? path : "", n + 1);
    return 1;
}

const HostLauncherOps* launcher_host_ops() { return &kLauncherOps; }
