// The title launcher: the modal page before play, the platform profiles,
// and the entry points the title hands to the host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/launcher_contract.h"

// Runs the title launcher page modally; every argument is passed through.
LauncherAction launcher_run(const char* window_title, LauncherSettings* settings, const LauncherProfile* profile,
                            const char* base_dir, const char* rom_hint, char* rom_out, size_t rom_capacity);
// The page itself (its only caller is launcher_run). Any argument may be
// missing; the ROM path is handed back only with a buffer of non-zero size.
LauncherAction launcher_main(const char* window_title, LauncherSettings* settings, const LauncherProfile* profile,
                             const char* base_dir, const char* rom_hint, char* rom_out, size_t rom_capacity);

// Whether the launcher is opened from a running game (1) or before play.
void launcher_set_in_game(int32_t in_game);
// 1 with the recorded relaunch path; 0 when none is recorded or it does
// not fit the buffer.
int32_t launcher_get_relaunch_path(char* out, size_t capacity);
// Records the path action 3 starts (the rebuild helper, or the rebuilt
// program); 0, recording nothing, for a path that does not fit.
int32_t launcher_set_relaunch_path(const char* path);

// Fills a zero-filled profile with the row of the platform the id names
// (whole words, ASCII case ignored); 0 when no platform matches.
int32_t launcher_profile_for_platform(LauncherProfile* profile, const char* platform_id);

// The code-generation action (launcher/codegen.h): attached to the
// start-up launcher's profile, and the relaunch of action 3.
void codegen_attach_to_launcher(LauncherProfile* profile, const char* display_name);
int codegen_relaunch_at_exit(const char* rom_path);

// The table the title gives the host (host_set_launcher_ops).
const HostLauncherOps* launcher_host_ops();
