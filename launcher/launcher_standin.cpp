/*
 * Do-nothing versions of the launcher's entry points: settings and profile come back as default
 * values, and a run empties the ROM path and reports kLauncherNoWindow at once.
 */
#include "launcher/launcher.h"

void host_build_launcher_descriptor(LauncherSettings* settings, LauncherProfile* profile, const char*, int32_t) {
    *settings = LauncherSettings{};
    *profile = LauncherProfile{};
}
LauncherAction launcher_run(const char*, LauncherSettings*, const LauncherProfile*, const char*, const char*,
                            char* rom_out, size_t rom_capacity) {
    if (rom_out && rom_capacity) rom_out[0] = 0;
    return kLauncherNoWindow;
}
void host_apply_launcher_settings(const LauncherSettings*, const char*) {}
void codegen_relaunch_at_exit(const char*) {}
