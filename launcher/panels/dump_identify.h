// Stand-ins until dump identification lands; revert this commit then.
#pragma once
#include <cstddef>
struct LauncherContext;
void launcher_set_game_file(LauncherContext* ctx, const char* path);
void launcher_remember_paths(LauncherContext* ctx);
void launcher_required_dump_text(const LauncherContext* ctx, char* out, size_t capacity);
